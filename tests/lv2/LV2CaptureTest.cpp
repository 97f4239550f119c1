// Captures and meters through the LV2 build: a capture file sent as a patch:Set is loaded on the
// worker and plays as `cobalt-host render --capture-left` plays it, the plug-in reports the file it
// holds on its notify port, a saved state plays the same without the file, a bad file changes
// nothing and is reported refused; the meter ports follow the audio and the clip light lights.
#include "tests/lv2/LV2TestHost.h"

#include "lv2/LV2Ports.h"
#include "parameters/ControlIds.h"
#include "parameters/PluginParameter.h"
#include "shell/CaptureAccess.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"
#include "tests/support/ImpulseFiles.h"
#include "tests/support/Process.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

using lv2test::Instance;
using lv2test::StateStore;
using lv2test::World;

constexpr double rate = 48000.0;
const std::string captureLeftKey = std::string(lv2ports::propertyPrefix) + lv2ports::captureKeys[0];
const std::filesystem::path models = COBALT_CAPTURE_MODELS;

/// The symbol of a control's port.
std::string symbolOf(std::uint32_t id) {
    const std::unique_ptr<PluginBase> core = createPluginCore();
    for (const lv2ports::ControlPort& port : lv2ports::controlPorts(*core))
        if (port.parameter->getControlID() == id) return port.symbol;
    return {};
}

/// A riff on the left, a quieter one on the right.
void riff(std::vector<float>& left, std::vector<float>& right, double seconds) {
    const auto a = signals::guitarRiff(rate, seconds, 0.5, 1);
    const auto b = signals::guitarRiff(rate, seconds, 0.3, 2);
    left.assign(a.begin(), a.end());
    right.assign(b.begin(), b.end());
}

/// Loads a capture into the left side through a patch:Set (done on the worker after the block), then
/// starts again from a reset, as a host does when playback starts.
void loadLeftCapture(Instance& instance, const std::string& path) {
    instance.activate();
    instance.sendPath(captureLeftKey, path);
    std::vector<float> ignoredLeft, ignoredRight;
    instance.run(nullptr, nullptr, 64, ignoredLeft, ignoredRight);
    instance.activate();
}

/// Interleaved samples of a file.
std::vector<float> readFile(const std::filesystem::path& path, int& channels) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return {};
    std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    channels = info.channels;
    return samples;
}

class LV2Capture : public testing::TestWithParam<const char*> {};

TEST_P(LV2Capture, PlaysAsTheVst3BuildRendersIt) {
    const std::string model = (models / GetParam()).string();
    ASSERT_TRUE(std::filesystem::exists(model)) << model;
    const auto scratch = impulsefiles::scratchFolder(std::string("lv2-capture-") + GetParam());
    std::vector<float> left, right;
    riff(left, right, 1.0);
    const std::vector<double> a(left.begin(), left.end()), b(right.begin(), right.end());
    ASSERT_TRUE(impulsefiles::write(scratch / "in.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, {a, b}));
    const testprocess::Outcome host =
        testprocess::run(COBALT_HOST,
                         {"render", COBALT_VST3_BUNDLE, "--in", (scratch / "in.wav").string(), "--out",
                          (scratch / "vst3.wav").string(), "--quiet", "--capture-left", model},
                         scratch);
    ASSERT_EQ(host.status, 0) << host.err;
    int channels = 0;
    const std::vector<float> expected = readFile(scratch / "vst3.wav", channels);
    ASSERT_EQ(channels, 2);

    World world;
    Instance instance(world, rate);
    ASSERT_TRUE(instance.valid());
    loadLeftCapture(instance, model);
    std::vector<float> outLeft, outRight;
    instance.render(left, right, 512, outLeft, outRight);
    // The plug-in told its user interface which file the side holds now.
    EXPECT_EQ(instance.notifications(), (std::vector<std::pair<std::string, std::string>>{{captureLeftKey, model}}));
    ASSERT_EQ(expected.size(), 2 * outLeft.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < outLeft.size(); ++i)
        differing += (expected[2 * i] != outLeft[i]) + (expected[2 * i + 1] != outRight[i]);
    EXPECT_EQ(differing, 0u);
    std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Models, LV2Capture,
                         testing::Values("wavenet.nam", "lstm.nam", "wavenet_a1_standard.nam",
                                         "slimmable_container.nam"),
                         [](const testing::TestParamInfo<const char*>& row) {
                             std::string name = row.param;
                             return name.substr(0, name.find('.'));
                         });

TEST(LV2CaptureState, AProjectPlaysTheSameWithoutTheFile) {
    const auto scratch = impulsefiles::scratchFolder("lv2-capture-state");
    const auto file = scratch / "amp.nam";
    std::filesystem::copy_file(models / "wavenet.nam", file);
    std::vector<float> left, right;
    riff(left, right, 0.5);

    World world;
    Instance first(world, rate);
    ASSERT_TRUE(first.valid());
    loadLeftCapture(first, file.string());
    StateStore store;
    ASSERT_EQ(first.save(store), LV2_STATE_SUCCESS);
    // The file's path goes through the host's mapping; the model itself is in the chunk.
    EXPECT_EQ(store.count(captureLeftKey), 1u);
    EXPECT_EQ(first.mappedPaths(), std::vector<std::string>{file.string()});
    first.activate();
    std::vector<float> firstLeft, firstRight;
    first.render(left, right, 256, firstLeft, firstRight);

    std::filesystem::remove(file);
    Instance second(world, rate);
    ASSERT_EQ(second.restore(store), LV2_STATE_SUCCESS);
    second.activate();
    std::vector<float> secondLeft, secondRight;
    second.render(left, right, 256, secondLeft, secondRight);
    EXPECT_EQ(firstLeft, secondLeft);
    EXPECT_EQ(firstRight, secondRight);
    // A restored state reports its files too (the user interface loads what it can of them).
    EXPECT_EQ(second.notifications(),
              (std::vector<std::pair<std::string, std::string>>{{captureLeftKey, file.string()}}));
    std::filesystem::remove_all(scratch);
}

TEST(LV2CaptureState, AGetBringsTheWholeStateInPiecesAsSaveWritesIt) {
    World world;
    Instance instance(world, rate);
    ASSERT_TRUE(instance.valid());
    // The large model, so the state takes several pieces.
    loadLeftCapture(instance, (models / "wavenet_a1_standard.nam").string());
    instance.sendGet();
    std::vector<float> left, right;
    for (int block = 0; block < 64; ++block) instance.run(nullptr, nullptr, 64, left, right);
    StateStore store;
    ASSERT_EQ(instance.save(store), LV2_STATE_SUCCESS);
    const std::string chunkKey = std::string(lv2ports::propertyPrefix) + lv2ports::chunkKey;
    EXPECT_EQ(instance.sentState(), store[chunkKey].bytes);
    EXPECT_GT(instance.sentStatePieces(), 1);
}

struct BadFileRow {
    const char* name;
    std::string contents;
};

class LV2BadCapture : public testing::TestWithParam<BadFileRow> {};

TEST_P(LV2BadCapture, ChangesNothing) {
    const auto scratch = impulsefiles::scratchFolder(std::string("lv2-bad-capture-") + GetParam().name);
    const auto bad = scratch / "bad.nam";
    std::ofstream(bad, std::ios::binary) << GetParam().contents;
    std::vector<float> left, right;
    riff(left, right, 0.3);

    // The core's answer names the file and the reason; the user interface shows the same answer.
    const std::unique_ptr<PluginBase> core = createPluginCore();
    ASSERT_NE(core->captureAccess(), nullptr);
    const std::string message = core->captureAccess()->loadCapture(0, bad.string());
    EXPECT_NE(message.find("bad.nam"), std::string::npos) << message;

    World world;
    std::vector<float> rendered[2];
    for (int withBadFile = 0; withBadFile < 2; ++withBadFile) {
        Instance instance(world, rate);
        ASSERT_TRUE(instance.valid());
        const std::string good = (models / "lstm.nam").string();
        loadLeftCapture(instance, good);
        if (withBadFile) loadLeftCapture(instance, bad.string());
        std::vector<float> outRight;
        instance.render(left, right, 256, rendered[withBadFile], outRight);
        // Only the good file was reported held: the refused one changed nothing, and was reported refused.
        using Reports = std::vector<std::pair<std::string, std::string>>;
        EXPECT_EQ(instance.notifications(), (Reports{{captureLeftKey, good}}));
        EXPECT_EQ(instance.refusals(), (withBadFile ? Reports{{captureLeftKey, bad.string()}} : Reports{}));
    }
    EXPECT_EQ(rendered[0], rendered[1]);
    std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Rows, LV2BadCapture,
                         testing::Values(BadFileRow{"notJson", "this is no model"},
                                         BadFileRow{"truncated", "{\"version\": \"0.5.2\", \"architecture\": \"Li"},
                                         BadFileRow{"unknownArchitecture",
                                                    "{\"version\": \"0.5.2\", \"architecture\": \"Nope\", "
                                                    "\"config\": {}, \"weights\": []}"}),
                         [](const testing::TestParamInfo<BadFileRow>& row) { return std::string(row.param.name); });

struct MeterRow {
    const char* name;
    float amplitude;  ///< of the input sine
    bool levelsMove;  ///< the level ports rise above zero
    bool clipLights;  ///< the clip port reads 1
};

class LV2Meters : public testing::TestWithParam<MeterRow> {};

TEST_P(LV2Meters, FollowTheAudio) {
    const MeterRow row = GetParam();
    World world;
    Instance instance(world, rate);
    ASSERT_TRUE(instance.valid());
    // The output level all the way up, so a loud input goes over full scale.
    const std::unique_ptr<PluginBase> core = createPluginCore();
    const PluginParameter* volume = core->findParameter(controlID::m_dVolume);
    ASSERT_NE(volume, nullptr);
    instance.set(symbolOf(controlID::m_dVolume), static_cast<float>(std::max(volume->getMin(), volume->getMax())));
    instance.activate();
    const auto sine = signals::sine(9600, 220, rate, row.amplitude);
    const std::vector<float> input(sine.begin(), sine.end());
    std::vector<float> outLeft, outRight;
    instance.render(input, input, 256, outLeft, outRight);
    const float levels[] = {instance.get("level_in_l"), instance.get("level_in_r"), instance.get("level_out_l"),
                            instance.get("level_out_r")};
    // Silence in leaves the input meters at zero (the amplifier's own noise may still show at the output).
    for (int channel = 0; channel < (row.levelsMove ? 4 : 2); ++channel)
        EXPECT_EQ(levels[channel] > 0.0f, row.levelsMove) << channel;
    EXPECT_NEAR(levels[0], row.amplitude, 1e-3);
    EXPECT_EQ(instance.get("clip"), row.clipLights ? 1.0f : 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Rows, LV2Meters,
                         testing::Values(MeterRow{"silence", 0.0f, false, false}, MeterRow{"quiet", 0.01f, true, false},
                                         MeterRow{"loud", 0.9f, true, true}),
                         [](const testing::TestParamInfo<MeterRow>& row) { return std::string(row.param.name); });

}  // namespace
