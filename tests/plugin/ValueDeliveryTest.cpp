// How values reach the sound, through the bundle: stored settings sound from the first frame and
// the same at every host block size, a value the host sends takes effect at its own frame, and the
// controller's values are the saved state's whether or not audio ran.
#include "tests/plugin/PluginHarness.h"

#include "host/HostMessage.h"
#include "tests/support/ImpulseFiles.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace cobalt::test {
namespace {

constexpr double rate = 48000.0;

/// A control by its title and a plain value for it.
struct Setting {
    const char* title;
    double plain;
};

ParamValue normalizedOf(LoadedPlugin& plugin, const Setting& setting) {
    const ParamID id = plugin.instance.parameterByTitle(setting.title);
    return plugin.controller()->plainParamToNormalized(id, setting.plain);
}

void setOnController(LoadedPlugin& plugin, const Setting& setting) {
    const ParamID id = plugin.instance.parameterByTitle(setting.title);
    ASSERT_EQ(plugin.controller()->setParamNormalized(id, normalizedOf(plugin, setting)), kResultOk) << setting.title;
}

/// The guitar riff on both inputs, a little apart so the sides differ.
std::vector<std::vector<float>> riff(double seconds) {
    const std::vector<double> left = signals::guitarRiff(rate, seconds, 0.3, 1);
    const std::vector<double> right = signals::guitarRiff(rate, seconds, 0.2, 2);
    return {std::vector<float>(left.begin(), left.end()), std::vector<float>(right.begin(), right.end())};
}

/// The first frame at which two renders differ in any channel (bit for bit), -1 when none does.
long firstDifference(const std::vector<std::vector<float>>& a, const std::vector<std::vector<float>>& b) {
    long first = -1;
    for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
        for (std::size_t t = 0; t < a[c].size() && t < b[c].size(); ++t)
            if (std::memcmp(&a[c][t], &b[c][t], sizeof(float)) != 0) {
                if (first < 0 || static_cast<long>(t) < first) first = static_cast<long>(t);
                break;
            }
    return first;
}

/// A fresh instance given `state` (component and controller, as a host restores a project), rendered
/// in blocks of `block`.
std::vector<std::vector<float>> renderState(const std::vector<std::uint8_t>& state, int32 block,
                                            const std::vector<std::vector<float>>& input) {
    LoadedPlugin plugin;
    EXPECT_EQ(plugin.instance.restoreState(state), kResultOk);
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = block;
    ProcessingSession session(plugin.instance, config);
    return renderBlocks(session, input, {block}).outputs;
}

class StoredSettings : public ::testing::Test {
protected:
    void SetUp() override {
        folder = impulsefiles::scratchFolder("cobalt-value-delivery");
        ASSERT_TRUE(impulsefiles::write(folder / "cab.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100,
                                        {impulsefiles::cabinetLike(4410, 44100, 3)}));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
};

TEST_F(StoredSettings, RenderBitForBitTheSameAtEveryHostBlockSize) {
    struct Row {
        const char* name;
        std::vector<Setting> settings;
        bool userCabinet = false;
    };
    const Row rows[] = {
        {"Norm, stored cabinet model", {{"ToneL", 13}, {"Volume", 0.52}, {"Bass", 0.9}}},
        {"ZLCrude", {{"ToneMode", 0}, {"ToneR", 13}, {"Treble", 0.2}}},
        {"ZLNorm", {{"ToneMode", 2}, {"ToneL", 2}, {"Gain", 0.8}}},
        {"cabinet off", {{"CabsONOFF", 0}, {"Mids", 0.9}, {"VolumeR", 0.6}}},
        {"2x oversampling", {{"Oversampling", 1}, {"Volume", 0.4}}},
        {"gate on", {{"Gate", 1}, {"Gate Threshold", -30}, {"Gate Release", 20}}},
        {"user cabinet", {{"ToneGainL", 0.5}}, true},
    };
    const std::vector<std::vector<float>> input = riff(0.25);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::uint8_t> state;
        {
            LoadedPlugin plugin;
            for (const Setting& setting : row.settings) setOnController(plugin, setting);
            if (row.userCabinet) {
                ASSERT_EQ(loadCabinetImpulse(plugin.instance, 0, (folder / "cab.wav").string()), "");
            }
            state = plugin.instance.saveState();
        }
        const std::vector<std::vector<float>> reference = renderState(state, 512, input);
        ASSERT_TRUE(allFinite(reference));
        for (const int32 block : {1, 7, 32, 64, 256, 4096}) {
            SCOPED_TRACE("block " + std::to_string(block));
            EXPECT_EQ(firstDifference(renderState(state, block, input), reference), -1);
        }
    }
}

TEST_F(StoredSettings, SoundFromTheFirstFrameWithoutAGlideFromTheDefaults) {
    // Volume scales the output last: a state with twice the default Volume on both sides renders
    // exactly twice the default render; the same values set on the controller before processing
    // (through the controller's taper, so to float precision) render the same.
    const std::vector<std::vector<float>> input = riff(0.1);
    std::vector<std::uint8_t> defaults, doubled;
    {
        LoadedPlugin plugin;
        defaults = plugin.instance.saveState();
        DecodedChunk chunk = decodeChunk(defaults);
        const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
        for (const ParamID volume : {ParamID{0}, ParamID{50}}) {
            const auto at = static_cast<std::size_t>(std::find(ids.begin(), ids.end(), volume) - ids.begin());
            ASSERT_LT(at, chunk.values.size());
            chunk.values[at] *= 2.0;
        }
        doubled = encodeChunk(chunk.values);
    }
    for (const int32 block : {64, 512, 2048}) {
        SCOPED_TRACE("block " + std::to_string(block));
        std::vector<std::vector<float>> twice = renderState(defaults, block, input);
        for (std::vector<float>& channel : twice)
            for (float& sample : channel) sample *= 2.0f;
        EXPECT_EQ(firstDifference(renderState(doubled, block, input), twice), -1);

        LoadedPlugin plugin;
        for (const ParamID volume : {ParamID{0}, ParamID{50}})
            plugin.controller()->setParamNormalized(volume, plugin.controller()->plainParamToNormalized(volume, 0.52));
        SessionConfig config;
        config.sampleRate = rate;
        config.maxBlockSize = block;
        ProcessingSession session(plugin.instance, config);
        const std::vector<std::vector<float>> set = renderBlocks(session, input, {block}).outputs;
        for (std::size_t c = 0; c < set.size(); ++c)
            for (std::size_t t = 0; t < set[c].size(); ++t)
                ASSERT_NEAR(set[c][t], twice[c][t], 1e-5 * std::fabs(twice[c][t]) + 1e-12) << "frame " << t;
    }
}

/// Renders `input` in blocks of the given sizes (the last repeated), the host sending `value` for
/// `id` as a lone point at frame `at` (none when `at` is negative).
std::vector<std::vector<float>> renderWithPoint(LoadedPlugin& plugin, const std::vector<std::vector<float>>& input,
                                                const std::vector<int32>& blocks, ParamID id, ParamValue value,
                                                long at) {
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = *std::max_element(blocks.begin(), blocks.end());
    ProcessingSession session(plugin.instance, config);
    const std::size_t length = input.front().size();
    std::vector<std::vector<float>> output(2, std::vector<float>(length, 0.0f));
    std::vector<std::vector<float>> block(2);
    std::size_t done = 0;
    for (std::size_t b = 0; done < length; ++b) {
        const auto frames =
            std::min<std::size_t>(static_cast<std::size_t>(blocks[std::min(b, blocks.size() - 1)]), length - done);
        if (at >= static_cast<long>(done) && at < static_cast<long>(done + frames))
            session.nextChanges().add(id, static_cast<int32>(at - static_cast<long>(done)), value);
        float* in[2];
        float* out[2];
        for (int c = 0; c < 2; ++c) {
            block[c].assign(input[c].begin() + static_cast<std::ptrdiff_t>(done),
                            input[c].begin() + static_cast<std::ptrdiff_t>(done + frames));
            in[c] = block[c].data();
            out[c] = output[c].data() + done;
        }
        EXPECT_EQ(session.process(in, out, static_cast<int32>(frames)), kResultOk);
        done += frames;
    }
    return output;
}

TEST(HostValues, ALonePointTakesEffectAtItsOwnFrame) {
    // The point falls inside the third block of 512; with blocks of 300 inside the fourth. Both
    // renders are the same bit for bit, the same as a render without it up to its frame, and differ
    // from that render within 64 frames of it (the cabinet in "ZLCrude": no latency in between).
    constexpr long at = 1124;
    struct Row {
        const char* kind;
        Setting setting;
    };
    const Row rows[] = {
        {"switch", {"CabsONOFF", 0}},  {"list", {"ToneMode", 1}},  {"gain", {"Volume", 0.52}},
        {"gain", {"Trim", 2}},         {"design", {"Bass", 0.95}}, {"design", {"SlopeShift", 3}},
        {"list", {"Oversampling", 1}}, {"switch", {"Gate", 1}},
    };
    const std::vector<std::vector<float>> input = riff(0.1);
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " " + row.setting.title);
        LoadedPlugin first, second, third;
        for (LoadedPlugin* plugin : {&first, &second, &third}) {
            setOnController(*plugin, {"ToneMode", 0});
            // the gate closes on the riff's quiet ends only above its default threshold
            setOnController(*plugin, {"Gate Threshold", -20});
        }
        const ParamID id = first.instance.parameterByTitle(row.setting.title);
        const ParamValue value = normalizedOf(first, row.setting);
        const auto inThirdBlock = renderWithPoint(first, input, {512}, id, value, at);
        const auto inFourthBlock = renderWithPoint(second, input, {300}, id, value, at);
        const auto without = renderWithPoint(third, input, {512}, id, value, -1);
        EXPECT_EQ(firstDifference(inThirdBlock, inFourthBlock), -1);
        const long changed = firstDifference(inThirdBlock, without);
        EXPECT_GE(changed, at);
        EXPECT_LT(changed, at + 64);
    }
}

TEST(HostValues, AValueSetOnTheControllerWhileProcessingSoundsFromTheNextBlock) {
    // Two instances hear the same; between two renders one of them gets a value on its controller
    // (no point in any block): the next render differs within 64 frames of its first.
    const std::vector<std::vector<float>> input = riff(0.05);
    const Setting settings[] = {{"CabsONOFF", 0}, {"Volume", 0.52}, {"Bass", 0.95}, {"ToneMode", 1}};
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.title);
        LoadedPlugin changed, unchanged;
        setOnController(changed, {"ToneMode", 0});
        setOnController(unchanged, {"ToneMode", 0});
        SessionConfig config;
        config.sampleRate = rate;
        ProcessingSession changedSession(changed.instance, config);
        ProcessingSession unchangedSession(unchanged.instance, config);
        renderBlocks(changedSession, input, {512});
        renderBlocks(unchangedSession, input, {512});
        setOnController(changed, setting);
        const long first = firstDifference(renderBlocks(changedSession, input, {512}).outputs,
                                           renderBlocks(unchangedSession, input, {512}).outputs);
        EXPECT_GE(first, 0);
        EXPECT_LT(first, 64);
    }
}

/// Every value the controller shows for a control a project keeps (not read-only).
std::vector<std::pair<ParamID, ParamValue>> storedControls(LoadedPlugin& plugin) {
    std::vector<std::pair<ParamID, ParamValue>> values;
    for (const ParameterInfo& info : plugin.instance.parameterInfos())
        if (!(info.flags & ParameterInfo::kIsReadOnly) && !(info.flags & ParameterInfo::kIsProgramChange))
            values.emplace_back(info.id, plugin.controller()->getParamNormalized(info.id));
    return values;
}

TEST(ControllerValues, ASavedStateHoldsThemWhetherOrNotAudioRan) {
    const Setting edits[] = {
        {"Volume", 1.5},         {"ToneMode", 2},           {"Bass", 0.2}, {"Gate", 1}, {"Oversampling", 2},
        {"Gate Threshold", -20}, {"OutFHighShelfGaindB", 3}};
    for (const bool processedBefore : {false, true}) {
        SCOPED_TRACE(processedBefore ? "after processing" : "never processed");
        LoadedPlugin edited;
        if (processedBefore) {
            SessionConfig config;
            config.sampleRate = rate;
            ProcessingSession session(edited.instance, config);
            renderBlocks(session, riff(0.05), {512});
        }
        for (const Setting& setting : edits) setOnController(edited, setting);
        const std::vector<std::uint8_t> state = edited.instance.saveState();

        LoadedPlugin restored;
        ASSERT_EQ(setComponentChunk(restored.component(), state), kResultOk);
        EXPECT_EQ(restored.instance.saveState(), state);
        const auto expected = storedControls(edited);
        const auto shown = storedControls(restored);
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            SCOPED_TRACE("parameter " + std::to_string(expected[i].first));
            EXPECT_NEAR(shown[i].second, expected[i].second, 1e-6);
        }
    }
}

}  // namespace
}  // namespace cobalt::test
