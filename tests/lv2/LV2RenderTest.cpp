// The LV2 build sounds as the VST3 build does: a table of stored settings rendered by lv2apply
// (lilv's command-line host) and by `cobalt-host render` from the same input, sample for sample,
// the latency included (both hosts write what the plug-in outputs, from the first frame on).
//
// lv2apply gives the port values before it activates the plug-in, so they are stored settings; the
// VST3 render gets the same settings as a restored project (--state-in, loaded before processing
// starts; the state is the one `render --set ... --state-out` saves). `--set` alone would reach the
// VST3 build after activation, where a change of Oversampling fades the sides in.
#include "tests/lv2/LV2TestSettings.h"

#include "tests/support/ImpulseFiles.h"
#include "tests/support/Process.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>

namespace {

constexpr int rate = 48000;

struct RenderRow {
    const char* name;
    std::vector<std::pair<std::string, std::string>> settings;  ///< title, value as --set takes it
};

/// Interleaved samples and channel count of a file.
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

class LV2Render : public testing::TestWithParam<RenderRow> {};

TEST_P(LV2Render, BitForBitTheVst3Render) {
    if (!COBALT_LV2_FOREIGN_HOSTS) GTEST_SKIP() << "a sanitizer build's module loads only into hosts built with it";
    const RenderRow& row = GetParam();
    const auto scratch = impulsefiles::scratchFolder(std::string("lv2-render-") + row.name);
    // A riff on the left, another on the right; lv2apply feeds a file's channels to the audio inputs
    // in order, so its file carries the second input pair too (silent).
    const auto a = signals::guitarRiff(rate, 1.5, 0.5, 1);
    const auto b = signals::guitarRiff(rate, 1.5, 0.3, 2);
    const std::vector<double> silence(a.size(), 0.0);
    ASSERT_TRUE(impulsefiles::write(scratch / "in2.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, {a, b}));
    ASSERT_TRUE(
        impulsefiles::write(scratch / "in4.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, rate, {a, b, silence, silence}));

    std::vector<std::string> lv2Arguments = {
        "LV2_PATH=" COBALT_LV2_PATH,    "lv2apply", "-i",
        (scratch / "in4.wav").string(), "-o",       (scratch / "lv2.wav").string()};
    const std::string state = (scratch / "state.bin").string();
    std::vector<std::string> stateArguments = {"render", COBALT_VST3_BUNDLE, "--in",    (scratch / "in2.wav").string(),
                                               "--out",  "/dev/null",        "--quiet", "--state-out",
                                               state};
    for (const auto& [title, value] : row.settings) {
        const lv2test::Setting setting = lv2test::settingFor(title, value);
        char number[32];
        std::snprintf(number, sizeof number, "%.9g", static_cast<double>(setting.lv2Value));
        lv2Arguments.insert(lv2Arguments.end(), {"-c", setting.symbol, number});
        stateArguments.insert(stateArguments.end(), {"--set", title + "=" + value});
    }
    lv2Arguments.push_back(COBALT_LV2_URI);

    const testprocess::Outcome lv2 = testprocess::run("/usr/bin/env", lv2Arguments, scratch);
    ASSERT_EQ(lv2.status, 0) << lv2.err;
    const testprocess::Outcome saved = testprocess::run(COBALT_HOST, stateArguments, scratch);
    ASSERT_EQ(saved.status, 0) << saved.err;
    const testprocess::Outcome host =
        testprocess::run(COBALT_HOST,
                         {"render", COBALT_VST3_BUNDLE, "--in", (scratch / "in2.wav").string(), "--out",
                          (scratch / "vst3.wav").string(), "--quiet", "--state-in", state},
                         scratch);
    ASSERT_EQ(host.status, 0) << host.err;

    int lv2Channels = 0, hostChannels = 0;
    const std::vector<float> lv2Samples = readFile(scratch / "lv2.wav", lv2Channels);
    const std::vector<float> hostSamples = readFile(scratch / "vst3.wav", hostChannels);
    ASSERT_EQ(lv2Channels, 2);
    ASSERT_EQ(hostChannels, 2);
    ASSERT_EQ(lv2Samples.size(), 2 * a.size());
    ASSERT_EQ(lv2Samples.size(), hostSamples.size());
    std::size_t differing = 0, first = lv2Samples.size();
    for (std::size_t i = 0; i < lv2Samples.size(); ++i)
        if (lv2Samples[i] != hostSamples[i]) {
            ++differing;
            first = std::min(first, i);
        }
    EXPECT_EQ(differing, 0u) << "first at frame " << first / 2;
    std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, LV2Render,
    testing::Values(
        RenderRow{"defaults", {}},
        RenderRow{"driven", {{"Gain", "0.8"}, {"Bass", "0.8"}, {"ToneL", "BR70"}, {"ToneR", "BB9540"}}},
        RenderRow{"bassModernCrude", {{"ToneMode", "ZLCrude"}, {"VintMod", "Modern"}, {"GuitarType", "BASS"}}},
        RenderRow{"oversampled", {{"Oversampling", "2x"}, {"Gain", "0.3"}, {"Volume", "0.7"}}},
        RenderRow{"gateAndLimit", {{"Gate", "On"}, {"Gate Threshold", "-40"}, {"Output Limit", "0 dBFS"}}},
        RenderRow{"routing", {{"InputChannel", "Swap"}, {"OutputChannel", "Mono"}, {"CabsONOFF", "SWITCH OFF"}}}),
    [](const testing::TestParamInfo<RenderRow>& rowInfo) { return rowInfo.param.name; });

}  // namespace
