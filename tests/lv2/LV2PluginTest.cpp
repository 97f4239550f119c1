// The LV2 build through lilv, as an LV2 host drives it: its description against the parameter table,
// bad input, the state (the VST3 build's chunk), user cabinets through the worker and path mapping.
#include "tests/lv2/LV2TestHost.h"
#include "tests/lv2/LV2TestSettings.h"

#include "lv2/LV2Ports.h"
#include "parameters/PluginParameter.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"
#include "tests/support/ImpulseFiles.h"
#include "tests/support/Process.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using lv2test::Instance;
using lv2test::StateStore;
using lv2test::World;

// The 48 kHz that every instance and riff here runs at; the latency rows below (127 frames for
// "Norm") hold only at this rate.
constexpr double rate = 48000.0;
// Full state key of the chunk: the property prefix joined to the chunk key; save() stores the
// chunk under it and the state tests read and cut it there.
const std::string chunkKey = std::string(lv2ports::propertyPrefix) + lv2ports::chunkKey;
// First of the user cabinet keys with the prefix: the same string is the path property sent to an
// instance and the key its path is saved under.
const std::string leftCabinetKey = std::string(lv2ports::propertyPrefix) + lv2ports::userCabinetKeys[0];

/// Two seconds of a riff on the left and a quieter, later one on the right.
void riff(std::vector<float>& left, std::vector<float>& right) {
    // Both riffs are made at the test rate and copied into float vectors, because the instance's
    // buffers are float.
    const auto a = signals::guitarRiff(rate, 2.0, 0.5, 1);
    const auto b = signals::guitarRiff(rate, 2.0, 0.3, 2);
    left.assign(a.begin(), a.end());
    right.assign(b.begin(), b.end());
}

// False at the first NaN or infinity; an empty vector passes, which the zero-frame bad-input row
// relies on.
bool allFinite(const std::vector<float>& samples) {
    for (const float sample : samples)
        if (!std::isfinite(sample)) return false;
    return true;
}

// For each control port that lv2ports derives from the core, checks what lilv reads from the
// bundle: index by symbol, direction, name, range, default and list labels.
TEST(LV2Description, PortsFollowTheParameterTable) {
    World world;
    ASSERT_NE(world.plugin(), nullptr);
    const std::unique_ptr<PluginBase> core = createPluginCore();
    const std::vector<lv2ports::ControlPort> ports = lv2ports::controlPorts(*core);
    ASSERT_FALSE(ports.empty());
    const LilvPlugin* plugin = world.plugin();
    LilvNode* outputClass = lilv_new_uri(world.world(), LV2_CORE__OutputPort);
    for (const lv2ports::ControlPort& port : ports) {
        const PluginParameter& parameter = *port.parameter;
        SCOPED_TRACE(parameter.getName());
        // The description's index for the symbol must match the index lv2ports gives, or hosts
        // would write values to the wrong control.
        ASSERT_EQ(world.portIndex(port.symbol), static_cast<int>(port.index));
        const LilvPort* lilvPort = lilv_plugin_get_port_by_index(plugin, port.index);
        EXPECT_EQ(lilv_port_is_a(plugin, lilvPort, outputClass), port.output);
        LilvNode* name = lilv_port_get_name(plugin, lilvPort);
        EXPECT_EQ(lilv_node_as_string(name), parameter.getName());
        lilv_node_free(name);
        LilvNode *defaultValue = nullptr, *minimum = nullptr, *maximum = nullptr;
        lilv_port_get_range(plugin, lilvPort, &defaultValue, &minimum, &maximum);
        ASSERT_TRUE(defaultValue && minimum && maximum);
        // A parameter may have its minimum above its maximum, so the LV2 minimum is the smaller of
        // the two and the maximum the larger; both are compared as the floats lilv returns.
        EXPECT_EQ(lilv_node_as_float(minimum), static_cast<float>(std::min(parameter.getMin(), parameter.getMax())));
        EXPECT_EQ(lilv_node_as_float(maximum), static_cast<float>(std::max(parameter.getMin(), parameter.getMax())));
        EXPECT_EQ(lilv_node_as_float(defaultValue), static_cast<float>(parameter.getDefault()));
        lilv_node_free(defaultValue);
        lilv_node_free(minimum);
        lilv_node_free(maximum);
        // Lists: the entry texts of the VST3 build, at their indices.
        std::vector<std::string> labels(parameter.getListEntryCount());
        LilvScalePoints* points = lilv_port_get_scale_points(plugin, lilvPort);
        std::size_t pointCount = 0;
        LILV_FOREACH(scale_points, i, points) {
            const LilvScalePoint* point = lilv_scale_points_get(points, i);
            const auto index = static_cast<std::size_t>(lilv_node_as_int(lilv_scale_point_get_value(point)));
            // Guards the write to labels; a negative value cast to size_t becomes huge and fails
            // here too.
            ASSERT_LT(index, labels.size());
            labels[index] = lilv_node_as_string(lilv_scale_point_get_label(point));
            ++pointCount;
        }
        lilv_scale_points_free(points);
        // With the label comparison, the count catches duplicate points: a repeated index
        // overwrites one slot and leaves another empty.
        EXPECT_EQ(pointCount, parameter.getListEntryCount());
        EXPECT_EQ(labels, parameter.getListEntries());
    }
    lilv_node_free(outputClass);
    // After the controls: the messages to the user interface, the meters and the clip light.
    EXPECT_EQ(lv2ports::firstTailPort(*core), lv2ports::firstControlPort + ports.size());
    for (std::uint32_t offset = 0; offset < lv2ports::tailPortCount; ++offset)
        EXPECT_EQ(world.portIndex(lv2ports::tailPortSymbols[offset]),
                  static_cast<int>(lv2ports::firstTailPort(*core) + offset));
    // Fixed ports, controls and tail together must make up every port, so the description declares
    // no extra ones.
    EXPECT_EQ(lilv_plugin_get_num_ports(plugin), lv2ports::firstControlPort + ports.size() + lv2ports::tailPortCount);
}

// Every factory preset must appear as an LV2 preset of the plug-in, matched by label.
TEST(LV2Description, TheFactoryLibraryAsPresets) {
    World world;
    ASSERT_NE(world.plugin(), nullptr);
    const std::unique_ptr<PluginBase> core = createPluginCore();
    LilvNode* presetClass = lilv_new_uri(world.world(), "http://lv2plug.in/ns/ext/presets#Preset");
    LilvNode* label = lilv_new_uri(world.world(), "http://www.w3.org/2000/01/rdf-schema#label");
    LilvNodes* presets = lilv_plugin_get_related(world.plugin(), presetClass);
    std::vector<std::string> names;
    LILV_FOREACH(nodes, i, presets) {
        const LilvNode* preset = lilv_nodes_get(presets, i);
        // Preset data is loaded on request in lilv, so the label is only found after loading the
        // resource.
        lilv_world_load_resource(world.world(), preset);
        LilvNodes* labels = lilv_world_find_nodes(world.world(), preset, label, nullptr);
        // A preset with no label or several is left out, which makes the name lists differ.
        if (labels && lilv_nodes_size(labels) == 1)
            names.emplace_back(lilv_node_as_string(lilv_nodes_get_first(labels)));
        lilv_nodes_free(labels);
    }
    lilv_nodes_free(presets);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    std::vector<std::string> expected;
    for (std::uint32_t i = 0; i < core->getPresetCount(); ++i) expected.push_back(core->getPresetName(i));
    // Both lists are sorted, as lilv's order need not follow the factory order.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(LV2Plugin, ReportsTheLatencyOfItsSettings) {
    World world;
    struct Row {
        const char* toneMode;
        float expected;
    };
    // "Norm" 127 frames at 48 kHz; the zero-latency modes none.
    for (const Row row : {Row{"Norm", 127.0f}, Row{"ZLCrude", 0.0f}, Row{"ZLNorm", 0.0f}}) {
        SCOPED_TRACE(row.toneMode);
        Instance instance(world, rate);
        ASSERT_TRUE(instance.valid());
        const lv2test::Setting setting = lv2test::settingFor("ToneMode", row.toneMode);
        instance.set(setting.symbol, setting.lv2Value);
        instance.activate();
        std::vector<float> left, right;
        // The latency output port is read after one 64-frame run without audio buffers; LV2 output
        // controls are written by run.
        instance.run(nullptr, nullptr, 64, left, right);
        EXPECT_EQ(instance.get("latency"), row.expected);
    }
}

// Two instances play the same whole blocks; only the second gets Volume and VolumeR at 1 before
// block 40, so outputs must agree up to frame 40 × 256 = 10240 and differ exactly there.
TEST(LV2Plugin, AChangedPortTakesEffectAtFrameZeroOfItsBlock) {
    World world;
    std::vector<float> left, right;
    riff(left, right);
    constexpr std::uint32_t block = 256;
    constexpr std::size_t changedBlock = 40;  // well into the riff
    std::vector<float> outputs[2][2];
    for (int changed = 0; changed < 2; ++changed) {
        Instance instance(world, rate);
        // ZLCrude has no latency, so the change is not shifted later in the output.
        const lv2test::Setting crude = lv2test::settingFor("ToneMode", "ZLCrude");  // no latency
        instance.set(crude.symbol, crude.lv2Value);
        instance.activate();
        // Only whole 256-frame blocks are played; a shorter tail of the riff is dropped in both
        // runs alike.
        for (std::size_t first = 0, n = 0; first + block <= left.size(); first += block, ++n) {
            if (changed && n == changedBlock)
                for (const char* volume : {"Volume", "VolumeR"})
                    instance.set(lv2test::settingFor(volume, "1").symbol, 1.0f);
            instance.run(left.data() + first, right.data() + first, block, outputs[changed][0], outputs[changed][1]);
        }
    }
    const std::size_t at = changedBlock * block;
    for (int channel = 0; channel < 2; ++channel) {
        SCOPED_TRACE(channel);
        const auto& still = outputs[0][channel];
        const auto& moved = outputs[1][channel];
        ASSERT_EQ(still.size(), moved.size());
        EXPECT_TRUE(std::equal(still.begin(), still.begin() + static_cast<std::ptrdiff_t>(at), moved.begin()));
        // The first frame of the changed block already differs, so the new value is not delayed
        // into the block.
        EXPECT_NE(still[at], moved[at]);
    }
}

// With the bypass off from the start, output must be the input shifted by the reported latency,
// exactly: for "Norm" frames 0 to 126 are zero and output frame 127 is input frame 0.
TEST(LV2Plugin, BypassedItPlaysTheInputDelayedByItsLatency) {
    World world;
    std::vector<float> left, right;
    riff(left, right);
    struct Row {
        const char* toneMode;
        std::size_t latency;
    };
    for (const Row row : {Row{"Norm", 127}, Row{"ZLCrude", 0}}) {
        SCOPED_TRACE(row.toneMode);
        Instance instance(world, rate);
        const lv2test::Setting mode = lv2test::settingFor("ToneMode", row.toneMode);
        instance.set(mode.symbol, mode.lv2Value);
        instance.set("enabled", 0.0f);  // the host's bypass from the start
        instance.activate();
        std::vector<float> outLeft, outRight;
        instance.render(left, right, 256, outLeft, outRight);
        ASSERT_EQ(outLeft.size(), left.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < left.size(); ++i) {
            const float expectedLeft = i < row.latency ? 0.0f : left[i - row.latency];
            const float expectedRight = i < row.latency ? 0.0f : right[i - row.latency];
            // Adds one for each frame where either channel differs from the expected value.
            differing += outLeft[i] != expectedLeft || outRight[i] != expectedRight;
        }
        EXPECT_EQ(differing, 0u);
    }
}

// ---- bad input ---------------------------------------------------------------------------------

struct BadInputRow {
    // Row name, also used as the test's name suffix.
    const char* name;
    // False leaves the instance's ports unconnected.
    bool connectAll;
    std::uint32_t frames;
    // Whether every input control is set to NaN before each block.
    bool nanControls;
};

class LV2BadInput : public testing::TestWithParam<BadInputRow> {};

// Each row runs three blocks of its size and expects 3 × frames output samples, all finite.
TEST_P(LV2BadInput, DefinedAndFinite) {
    const BadInputRow row = GetParam();
    World world;
    Instance instance(world, rate, true, row.connectAll);
    ASSERT_TRUE(instance.valid());
    instance.activate();
    std::vector<float> left(row.frames), right(row.frames);
    // A sine of amplitude 0.5 stepping 0.05 radians per sample, the same on both channels.
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = right[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
    const std::unique_ptr<PluginBase> core = createPluginCore();
    std::vector<float> outLeft, outRight;
    for (int block = 0; block < 3; ++block) {
        if (row.nanControls)
            for (const lv2ports::ControlPort& port : lv2ports::controlPorts(*core))
                if (!port.output) instance.set(port.symbol, std::nanf(""));
        instance.run(left.data(), right.data(), row.frames, outLeft, outRight);
    }
    // The output vectors grow by each run, so the "empty" row expects 0 samples and passes the
    // finite checks vacuously.
    EXPECT_EQ(outLeft.size(), 3u * row.frames);
    EXPECT_TRUE(allFinite(outLeft));
    EXPECT_TRUE(allFinite(outRight));
    // The latency port is only read on rows that connect every port.
    if (row.connectAll) {
        EXPECT_TRUE(std::isfinite(instance.get("latency")));
    }
}

// Row names become the test names' suffixes through the lambda, so they must be valid identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, LV2BadInput,
    testing::Values(BadInputRow{"unconnected", false, 256, false}, BadInputRow{"unconnectedLong", false, 9000, false},
                    BadInputRow{"empty", true, 0, false}, BadInputRow{"one", true, 1, false},
                    BadInputRow{"maximum", true, 8192, false}, BadInputRow{"beyondSlices", true, 20000, false},
                    BadInputRow{"nanControls", true, 512, true}, BadInputRow{"nanControlsOne", true, 1, true}),
    [](const testing::TestParamInfo<BadInputRow>& rowInfo) { return rowInfo.param.name; });

// ---- state ---------------------------------------------------------------------------------------

/// Settings that reach the state chunk and the extension block.
const std::vector<std::pair<std::string, std::string>> stateSettings = {
    {"Gain", "0.5"}, {"ToneL", "BR70"}, {"ToneMode", "ZLNorm"}, {"Gate", "On"}, {"Gate Threshold", "-50"}};

// Same settings set on the LV2 instance and passed as --set to cobalt-host render; the saved LV2
// chunk must equal the VST3 state file byte for byte and be typed as an atom Chunk.
TEST(LV2State, SavesTheChunkTheVst3BuildSaves) {
    World world;
    Instance instance(world, rate);
    ASSERT_TRUE(instance.valid());
    std::vector<std::string> hostArguments = {"render", COBALT_VST3_BUNDLE, "--in"};
    const auto scratch = impulsefiles::scratchFolder("lv2-state-chunk");
    const auto input = scratch / "in.wav";
    // 4800 samples, a tenth of a second, of a 220 Hz sine on both channels is enough input for the
    // VST3 render.
    ASSERT_TRUE(impulsefiles::write(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                                    {signals::sine(4800, 220, rate, 0.3), signals::sine(4800, 220, rate, 0.3)}));
    hostArguments.push_back(input.string());
    hostArguments.insert(hostArguments.end(), {"--out", (scratch / "out.wav").string(), "--quiet", "--state-out",
                                               (scratch / "state.bin").string()});
    for (const auto& [title, value] : stateSettings) {
        const lv2test::Setting setting = lv2test::settingFor(title, value);
        instance.set(setting.symbol, setting.lv2Value);
        hostArguments.insert(hostArguments.end(), {"--set", title + "=" + value});
    }
    instance.activate();
    std::vector<float> left, right;
    // One block after activation so the values set on the ports are taken in before the state is
    // saved.
    instance.run(nullptr, nullptr, 256, left, right);
    StateStore store;
    ASSERT_EQ(instance.save(store), LV2_STATE_SUCCESS);
    // Exactly one chunk entry, so the comparison below reads a single value.
    ASSERT_EQ(store.count(chunkKey), 1u);

    const testprocess::Outcome host = testprocess::run(COBALT_HOST, hostArguments, scratch);
    ASSERT_EQ(host.status, 0) << host.err;
    std::ifstream file(scratch / "state.bin", std::ios::binary);
    const std::vector<std::uint8_t> vst3Chunk((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(store[chunkKey].bytes, vst3Chunk);
    EXPECT_EQ(store[chunkKey].type, world.map("http://lv2plug.in/ns/ext/atom#Chunk"));
}

// An instance with settings and a user cabinet saves its state; a fresh instance restores it after
// the impulse file is deleted and must render the same samples and save the same chunk.
TEST(LV2State, RestoresUserCabinetsAndSettingsSoundForSound) {
    World world;
    const auto scratch = impulsefiles::scratchFolder("lv2-state-cabinet");
    const auto impulseFile = scratch / "cab.wav";
    ASSERT_TRUE(impulsefiles::write(impulseFile, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                                    {impulsefiles::cabinetLike(2048, 48000)}));
    std::vector<float> left, right;
    riff(left, right);

    Instance first(world, rate);
    ASSERT_TRUE(first.valid());
    for (const auto& [title, value] : stateSettings) {
        const lv2test::Setting setting = lv2test::settingFor(title, value);
        first.set(setting.symbol, setting.lv2Value);
    }
    first.activate();
    // The file is loaded on the worker; the side plays it from the next block on.
    first.sendPath(leftCabinetKey, impulseFile.string());
    std::vector<float> ignoredLeft, ignoredRight;
    first.run(nullptr, nullptr, 64, ignoredLeft, ignoredRight);
    StateStore store;
    ASSERT_EQ(first.save(store), LV2_STATE_SUCCESS);
    ASSERT_EQ(store.count(leftCabinetKey), 1u);
    // The host's path mapping must have been asked for exactly this file, once.
    EXPECT_EQ(first.mappedPaths(), std::vector<std::string>{impulseFile.string()});
    // Activating again before rendering puts both instances at the start of the same render.
    first.activate();
    std::vector<float> firstLeft, firstRight;
    first.render(left, right, 256, firstLeft, firstRight);

    // A new instance at its defaults takes everything from the state, the impulse from the chunk.
    std::filesystem::remove(impulseFile);
    Instance second(world, rate);
    ASSERT_EQ(second.restore(store), LV2_STATE_SUCCESS);
    second.activate();
    std::vector<float> secondLeft, secondRight;
    second.render(left, right, 256, secondLeft, secondRight);
    EXPECT_EQ(firstLeft, secondLeft);
    EXPECT_EQ(firstRight, secondRight);
    StateStore again;
    ASSERT_EQ(second.save(again), LV2_STATE_SUCCESS);
    // Restored and saved again, the chunk is unchanged, so nothing is lost in the round trip.
    EXPECT_EQ(again[chunkKey].bytes, store[chunkKey].bytes);
}

struct DamagedRow {
    const char* name;
    // A value above the chunk's size keeps the whole chunk, as resize below takes the smaller.
    std::size_t keepBytes;  ///< of the saved chunk (0: no chunk key at all)
    bool valuesKept;        ///< whether the first values of the state reach the instance
};

class LV2DamagedState : public testing::TestWithParam<DamagedRow> {};

TEST_P(LV2DamagedState, LoadsWhatItCan) {
    const DamagedRow row = GetParam();
    World world;
    Instance source(world, rate);
    const lv2test::Setting volume = lv2test::settingFor("Volume", "0.5");
    source.set(volume.symbol, volume.lv2Value);
    source.set(lv2test::settingFor("Gate", "On").symbol, 1.0f);
    source.activate();
    std::vector<float> ignoredLeft, ignoredRight;
    // A short run so Volume and Gate reach the instance before it saves.
    source.run(nullptr, nullptr, 16, ignoredLeft, ignoredRight);
    StateStore store;
    ASSERT_EQ(source.save(store), LV2_STATE_SUCCESS);
    // Zero removes the chunk entry; any other value cuts the chunk to at most that many bytes.
    if (row.keepBytes == 0) store.erase(chunkKey);
    else store[chunkKey].bytes.resize(std::min(row.keepBytes, store[chunkKey].bytes.size()));

    Instance target(world, rate);
    // The result is not checked, since a damaged state may be refused; the test asks only for
    // finite sound and a state that saves again.
    target.restore(store);
    target.activate();
    std::vector<float> left, right, outLeft, outRight;
    riff(left, right);
    target.render(left, right, 512, outLeft, outRight);
    EXPECT_TRUE(allFinite(outLeft));
    EXPECT_TRUE(allFinite(outRight));
    StateStore after;
    ASSERT_EQ(target.save(after), LV2_STATE_SUCCESS);
    // Volume is the chunk's first value: 8 bytes of header, then 8 per value.
    double saved = 0.0;
    // Reads the double at offset 8; with "cutInValues" 100 bytes hold the 8-byte header and 11
    // whole values, so Volume survives, while "headerOnly" holds none.
    std::memcpy(&saved, after[chunkKey].bytes.data() + 8, sizeof saved);
    // Kept values give back 0.5 exactly; otherwise the saved Volume must be 0.26.
    EXPECT_EQ(static_cast<float>(saved), row.valuesKept ? volume.lv2Value : 0.26f);
}

INSTANTIATE_TEST_SUITE_P(Rows, LV2DamagedState,
                         testing::Values(DamagedRow{"missingKey", 0, false}, DamagedRow{"headerOnly", 8, false},
                                         DamagedRow{"cutInValues", 100, true}, DamagedRow{"cutInBlock", 850, true},
                                         DamagedRow{"whole", 1u << 20, true}),
                         [](const testing::TestParamInfo<DamagedRow>& rowInfo) { return rowInfo.param.name; });

}  // namespace
