// User cabinet impulses in the built bundle, driven through the VST3 interfaces as a host drives it:
// an impulse file loaded into both sides renders the naive convolution of the cabinet-off output with
// the impulse as prepared for the host rate; a saved project plays the same without the file; the
// slower side sets the latency and the faster side waits for it; a damaged record, a bad file and an
// impulse changed while audio runs each get a defined answer.
#include "tests/plugin/PluginHarness.h"

#include "cabinet/user/ImpulsePreparation.h"
#include "host/HostMessage.h"
#include "tests/support/ImpulseFiles.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <fstream>

namespace cobalt::test {
namespace {

namespace fs = std::filesystem;

constexpr double toneGain = 0.3;  ///< ToneGainL/ToneGainR at their defaults
constexpr int normLatency = 127;
/// The cabinet-off reference switches its cabinet off with a setting; until its fourth block of 512
/// (by which a setting was taken in any version) and for the built-in cabinet's tail after, it is
/// no reference.
constexpr std::size_t referenceFrom = 4 * 512 + 2176;

class UserCabinet : public ::testing::Test {
protected:
    void SetUp() override {
        folder = impulsefiles::scratchFolder("cobalt-user-cabinet-module");
        // 100 ms at 44.1 kHz, as the goal states it; and a second, different one
        ASSERT_TRUE(impulsefiles::write(folder / "cab.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 44100,
                                        {impulsefiles::cabinetLike(4410, 44100, 3)}));
        ASSERT_TRUE(impulsefiles::write(
            folder / "other.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 96000,
            {impulsefiles::cabinetLike(6000, 96000, 9), impulsefiles::cabinetLike(6000, 96000, 4)}));
    }
    void TearDown() override { fs::remove_all(folder); }

    std::string file(const char* name) const { return (folder / name).string(); }
    fs::path folder;
};

/// The guitar riff at `rate` on both inputs, a little apart so the sides differ.
std::vector<std::vector<float>> riff(double rate, double seconds) {
    const std::vector<double> left = signals::guitarRiff(rate, seconds, 0.3, 1);
    const std::vector<double> right = signals::guitarRiff(rate, seconds, 0.2, 2);
    return {std::vector<float>(left.begin(), left.end()), std::vector<float>(right.begin(), right.end())};
}

/// The impulse file as the plug-in plays it at `rate`.
std::vector<double> prepared(const std::string& path, int rate) {
    const UserImpulseResult read = readUserImpulseFile(path);
    EXPECT_TRUE(read.impulse) << read.error;
    return read.impulse ? prepareUserImpulse(*read.impulse, rate).samples : std::vector<double>{};
}

/// toneGain times the convolution of `x` with `h`, `delay` samples late.
std::vector<double> cabinetOf(const std::vector<float>& x, const std::vector<double>& h, int delay = 0) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = static_cast<std::size_t>(delay); t < x.size(); ++t) {
        const std::size_t now = t - static_cast<std::size_t>(delay);
        const std::size_t taps = std::min(h.size(), now + 1);
        double sum = 0.0;
        for (std::size_t n = 0; n < taps; ++n) sum += h[n] * x[now - n];
        y[t] = toneGain * sum;
    }
    return y;
}

/// Largest difference from sample `from` on, as a share of the expected signal's peak.
double relativeDifference(const std::vector<float>& got, const std::vector<double>& expected, std::size_t from = 0) {
    double worst = 0.0, peak = 0.0;
    for (std::size_t t = from; t < got.size(); ++t) {
        worst = std::max(worst, std::fabs(got[t] - expected[t]));
        peak = std::max(peak, std::fabs(expected[t]));
    }
    return worst / peak;
}

void setChoice(LoadedPlugin& plugin, const char* title, double value) {
    plugin.controller()->setParamNormalized(plugin.instance.parameterByTitle(title), value);
}

RenderResult renderAt(LoadedPlugin& plugin, double rate, const std::vector<std::vector<float>>& input,
                      const std::vector<int32>& blocks = {512}) {
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = *std::max_element(blocks.begin(), blocks.end());
    ProcessingSession session(plugin.instance, config);
    return renderBlocks(session, input, blocks);
}

TEST_F(UserCabinet, BothSidesRenderTheConvolutionOfTheCabinetOffOutputWithThePreparedImpulse) {
    const auto input = riff(48000.0, 1.5);
    LoadedPlugin off;
    setChoice(off, "CabsONOFF", 0.0);
    const RenderResult dry = renderAt(off, 48000.0, input);

    LoadedPlugin plugin;
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 0, file("cab.wav")), "");
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 1, file("cab.wav")), "");
    // host block sizes of every kind in one render: 1, 63, 64, 4096 and uneven ones
    const RenderResult wet = renderAt(plugin, 48000.0, input, {1, 63, 64, 4096, 777, 5, 1000});
    EXPECT_EQ(plugin.processor()->getLatencySamples(), 0u);

    const std::vector<double> h = prepared(file("cab.wav"), 48000);
    ASSERT_EQ(h.size(), 4800u);
    for (std::size_t side = 0; side < 2; ++side) {
        SCOPED_TRACE(side == 0 ? "left" : "right");
        EXPECT_LT(relativeDifference(wet.outputs[side], cabinetOf(dry.outputs[side], h), referenceFrom), 1e-4);
    }
}

TEST_F(UserCabinet, ASavedProjectRendersTheSameAfterTheFileIsGone) {
    const auto input = riff(44100.0, 1.0);
    fs::copy_file(folder / "cab.wav", folder / "gone.wav");
    LoadedPlugin first;
    EXPECT_EQ(loadCabinetImpulse(first.instance, 0, file("gone.wav")), "");
    EXPECT_EQ(loadCabinetImpulse(first.instance, 1, file("other.flac")), "");
    first.controller()->setParamNormalized(first.instance.parameterByTitle("Bass"), 0.8);
    const RenderResult before = renderAt(first, 44100.0, input);
    const std::vector<std::uint8_t> project = first.instance.saveState();
    fs::remove(folder / "gone.wav");

    LoadedPlugin second;
    ASSERT_EQ(second.instance.restoreState(project), kResultOk);
    EXPECT_EQ(second.instance.saveState(), project);
    const RenderResult after = renderAt(second, 44100.0, input);
    EXPECT_EQ(after.outputs, before.outputs);

    // a project that uses no impulse is the original chunk alone, and loads the built-in cabinets
    LoadedPlugin fresh;
    EXPECT_EQ(fresh.instance.saveState().size(), chunkSize);
    ASSERT_EQ(second.instance.restoreState(fresh.instance.saveState()), kResultOk);
    EXPECT_EQ(renderAt(second, 44100.0, input).outputs, renderAt(fresh, 44100.0, input).outputs);
}

TEST_F(UserCabinet, TheSlowerSideSetsTheLatencyAndTheFasterSideWaitsForIt) {
    const auto input = riff(48000.0, 1.0);
    LoadedPlugin off;
    setChoice(off, "CabsONOFF", 0.0);
    const RenderResult dry = renderAt(off, 48000.0, input);
    LoadedPlugin builtIn;
    const RenderResult norm = renderAt(builtIn, 48000.0, input);

    // left on the impulse, right on the built-in "Norm" cabinet (127 samples late): the left waits
    LoadedPlugin plugin;
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 0, file("cab.wav")), "");
    EXPECT_EQ(plugin.processor()->getLatencySamples(), static_cast<uint32>(normLatency));
    const RenderResult mixed = renderAt(plugin, 48000.0, input);
    const std::vector<double> h = prepared(file("cab.wav"), 48000);
    EXPECT_LT(relativeDifference(mixed.outputs[0], cabinetOf(dry.outputs[0], h, normLatency), referenceFrom), 1e-4);
    EXPECT_EQ(mixed.outputs[1], norm.outputs[1]);

    struct Row {
        const char* what;
        double left, right;  // CabinetL, CabinetR
        double toneMode;     // normalised: 0 ZLCrude, 0.5 Norm
        uint32 latency;
    };
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 1, file("other.flac")), "");
    const Row rows[] = {{"both on impulses", 1, 1, 0.5, 0},
                        {"right back to built-in Norm", 1, 0, 0.5, normLatency},
                        {"both built-in Norm", 0, 0, 0.5, normLatency},
                        {"ZLCrude beside an impulse", 1, 0, 0.0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        setChoice(plugin, "CabinetL", row.left);
        setChoice(plugin, "CabinetR", row.right);
        setChoice(plugin, "ToneMode", row.toneMode);
        EXPECT_EQ(plugin.processor()->getLatencySamples(), row.latency);
    }
}

TEST_F(UserCabinet, ADamagedRecordLoadsTheBuiltInCabinetForItsSideAndTheRestNormally) {
    const auto input = riff(48000.0, 0.5);
    LoadedPlugin plugin;
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 0, file("cab.wav")), "");
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 1, file("other.flac")), "");
    plugin.controller()->setParamNormalized(plugin.instance.parameterByTitle("Bass"), 0.9);
    std::vector<std::uint8_t> project = plugin.instance.saveState();

    // Walk the block after the chunk ("CBX1", length, then id/length/payload records) to record 2
    // and break its version field.
    ASSERT_GT(project.size(), chunkSize + 8);
    auto word = [&](std::size_t at) {
        return static_cast<std::uint32_t>(project[at]) | project[at + 1] << 8 | project[at + 2] << 16 |
               static_cast<std::uint32_t>(project[at + 3]) << 24;
    };
    std::size_t at = chunkSize + 8;
    while (at + 8 <= project.size() && word(at) != 2) at += 8 + word(at + 4);
    ASSERT_LT(at + 12, project.size());
    project[at + 8] = 0;  // the payload's version: 0 is none

    LoadedPlugin restored;
    restored.instance.restoreState(project);
    const RenderResult got = renderAt(restored, 48000.0, input);
    // left: the built-in cabinet (its Norm latency sets the plug-in's), right: its impulse, waiting
    LoadedPlugin reference;
    reference.controller()->setParamNormalized(reference.instance.parameterByTitle("Bass"), 0.9);
    EXPECT_EQ(loadCabinetImpulse(reference.instance, 1, file("other.flac")), "");
    const RenderResult expected = renderAt(reference, 48000.0, input);
    EXPECT_EQ(got.outputs, expected.outputs);
    EXPECT_EQ(restored.processor()->getLatencySamples(), static_cast<uint32>(normLatency));
}

TEST_F(UserCabinet, AFileThatCannotPlayIsRefusedAndChangesNothing) {
    std::ofstream(folder / "notes.wav") << "not audio";
    ASSERT_TRUE(impulsefiles::write(folder / "silent.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                                    {std::vector<double>(100, 0.0)}));
    LoadedPlugin plugin;
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 1, file("cab.wav")), "");
    const std::vector<std::uint8_t> state = plugin.instance.saveState();
    struct Row {
        const char* file;
        const char* message;
    };
    const Row rows[] = {{"missing.wav", "missing.wav: no such file"},
                        {"notes.wav", "notes.wav: not an audio file this plug-in reads"},
                        {"silent.wav", "silent.wav: silent (every sample is 0)"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string answer = loadCabinetImpulse(plugin.instance, 1, file(row.file));
        EXPECT_EQ(answer.substr(0, std::string(row.message).size()), row.message);
        EXPECT_EQ(plugin.instance.saveState(), state);
    }
    EXPECT_NE(loadCabinetImpulse(plugin.instance, 2, file("cab.wav")), "");  // no third side
}

TEST_F(UserCabinet, AnImpulseChangedWhileAudioRunsTakesOverWithoutAGap) {
    const auto input = riff(48000.0, 1.2);
    LoadedPlugin off;
    setChoice(off, "CabsONOFF", 0.0);
    const RenderResult dry = renderAt(off, 48000.0, input);

    LoadedPlugin plugin;
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 0, file("cab.wav")), "");
    EXPECT_EQ(loadCabinetImpulse(plugin.instance, 1, file("cab.wav")), "");
    SessionConfig config;
    ProcessingSession session(plugin.instance, config);
    const std::size_t block = 256, swap = 94 * block;
    std::vector<float> left(input[0].size()), right(input[0].size());
    for (std::size_t at = 0; at < input[0].size(); at += block) {
        if (at == swap) {
            EXPECT_EQ(loadCabinetImpulse(plugin.instance, 0, file("other.flac")), "");
        }
        float* in[] = {const_cast<float*>(input[0].data() + at), const_cast<float*>(input[1].data() + at)};
        float* out[] = {left.data() + at, right.data() + at};
        ASSERT_EQ(session.process(in, out, static_cast<int32>(block)), kResultOk);
    }
    const std::vector<double> oldLeft = cabinetOf(dry.outputs[0], prepared(file("cab.wav"), 48000));
    const std::vector<double> newLeft = cabinetOf(dry.outputs[0], prepared(file("other.flac"), 48000));
    // the old impulse up to the block of the change; the new one once it has heard its own length
    // and the crossfade is over; the right side untouched throughout
    EXPECT_LT(relativeDifference(std::vector<float>(left.begin(), left.begin() + swap), oldLeft, referenceFrom), 1e-4);
    EXPECT_LT(relativeDifference(left, newLeft, swap + block + 6000 / 2 + 240 + 1), 1e-4);
    EXPECT_LT(relativeDifference(right, cabinetOf(dry.outputs[1], prepared(file("cab.wav"), 48000)), referenceFrom),
              1e-4);
    // and no gap or burst: through the change, every 5 ms of output carries a level between those of
    // the old and the new impulse's output (within a factor of two)
    auto energy = [](const auto& signal, std::size_t from) {
        double sum = 0.0;
        for (std::size_t t = from; t < from + 240; ++t) sum += static_cast<double>(signal[t]) * signal[t];
        return sum;
    };
    for (std::size_t at = swap - 2400; at < swap + 4800; at += 240) {
        SCOPED_TRACE("at " + std::to_string(at));
        const double got = energy(left, at), before = energy(oldLeft, at), after = energy(newLeft, at);
        EXPECT_GT(got, 0.25 * std::min(before, after));
        EXPECT_LT(got, 4.0 * std::max(before, after));
    }
}

}  // namespace
}  // namespace cobalt::test
