// Latency and tail as a host sees them: the values per cabinet mode and rate, the lag measured in a
// render, the restart notice a change sends to the host's component handler (and from which thread),
// and the crossfade when bypass is switched.
#include "tests/plugin/PluginHarness.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace cobalt::test {
namespace {

/// A host's component handler that counts restart requests by flag and notes the calling thread.
class RecordingHandler : public HostObject<IComponentHandler> {
public:
    tresult PLUGIN_API beginEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(ParamID, ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit(ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32 flags) override {
        if (flags & kLatencyChanged) ++latencyNotices;
        if (std::this_thread::get_id() != userInterfaceThread) ++callsFromOtherThreads;
        return kResultOk;
    }
    std::atomic<int> latencyNotices{0};
    std::atomic<int> callsFromOtherThreads{0};
    std::thread::id userInterfaceThread = std::this_thread::get_id();
};

/// Normalised value of a list entry.
ParamValue entry(int index, int entries) { return static_cast<double>(index) / (entries - 1); }

TEST(Latency, LatencyAndTailFollowTheCabinetModeAndRate) {
    struct Row {
        const char* name;
        double rate;
        int toneMode;  ///< 0 ZLCrude, 1 Norm, 2 ZLNorm
        bool cabinetOn;
        uint32 latency;
        uint32 tail;
    };
    const Row rows[] = {
        {"Norm 48k", 48000.0, 1, true, 127, 2175},     {"ZLCrude 48k", 48000.0, 0, true, 0, 128},
        {"ZLNorm 44.1k", 44100.0, 2, true, 0, 2176},   {"cabinet off", 48000.0, 1, false, 0, 0},
        {"Norm 22.05k", 22050.0, 1, true, 127, 2175},  {"Norm 96k", 96000.0, 1, true, 127, 2175},
        {"Norm 192k", 192000.0, 1, true, 255, 4351},   {"ZLNorm 384k", 384000.0, 2, true, 0, 8704},
        {"ZLCrude 176.4k", 176400.0, 0, true, 0, 256}, {"Norm 768k", 768000.0, 1, true, 1023, 17407},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadedPlugin plugin;
        IEditController* controller = plugin.controller();
        controller->setParamNormalized(plugin.instance.parameterByTitle("ToneMode"), entry(row.toneMode, 3));
        controller->setParamNormalized(plugin.instance.parameterByTitle("CabsONOFF"), row.cabinetOn ? 1.0 : 0.0);
        SessionConfig config;
        config.sampleRate = row.rate;
        ProcessingSession session(plugin.instance, config);
        EXPECT_EQ(plugin.processor()->getLatencySamples(), row.latency);
        EXPECT_EQ(plugin.processor()->getTailSamples(), row.tail);
    }
}

/// The lag (0 ... 400 samples) at which `signal` best matches `reference`.
int measuredLag(const std::vector<float>& signal, const std::vector<float>& reference) {
    int best = 0;
    double bestScore = -1.0;
    for (int lag = 0; lag <= 400; ++lag) {
        double score = 0.0;
        for (size_t n = static_cast<size_t>(lag); n < signal.size(); ++n)
            score += static_cast<double>(signal[n]) * reference[n - static_cast<size_t>(lag)];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

// The lag a render shows is the latency reported: each mode against "ZLNorm", which plays the whole
// impulse from lag 0 (the cabinet tests show that against a naive convolution).
TEST(Latency, TheReportedLatencyIsTheLagOfARender) {
    for (double rate : {48000.0, 192000.0}) {
        const auto riff = signals::guitarRiff(rate, 0.5, 0.25, 3);
        const std::vector<std::vector<float>> input(2, std::vector<float>(riff.begin(), riff.end()));
        std::vector<std::vector<float>> outputs;
        std::vector<uint32> reported;
        for (int mode : {2, 1, 0}) {
            LoadedPlugin plugin;
            const ParamID toneMode = plugin.instance.parameterByTitle("ToneMode");
            SessionConfig config;
            config.sampleRate = rate;
            ProcessingSession session(plugin.instance, config);
            plugin.controller()->setParamNormalized(toneMode, entry(mode, 3));
            session.nextChanges().add(toneMode, 0, entry(mode, 3));
            outputs.push_back(session.render(input, 256)[0]);
            reported.push_back(plugin.processor()->getLatencySamples());
        }
        SCOPED_TRACE(rate);
        EXPECT_EQ(reported[0], 0u);
        EXPECT_EQ(measuredLag(outputs[1], outputs[0]), static_cast<int>(reported[1]));  // Norm
        EXPECT_EQ(reported[1], rate > 96000.0 ? 255u : 127u);
        EXPECT_EQ(measuredLag(outputs[2], outputs[0]), static_cast<int>(reported[2]));  // ZLCrude
    }
}

TEST(Latency, EachOversamplingFactorReportsTheLagItAdds) {
    // ZLNorm (no cabinet latency) and a quiet riff, so the amplifier is nearly linear: each factor's
    // render is the 1x render later by the latency the plug-in reports for it.
    const double rate = 48000.0;
    const auto riff = signals::guitarRiff(rate, 0.5, 0.05, 3);
    const std::vector<std::vector<float>> input(2, std::vector<float>(riff.begin(), riff.end()));
    std::vector<std::vector<float>> outputs;
    std::vector<uint32> reported;
    for (int factor = 0; factor < 4; ++factor) {
        LoadedPlugin plugin;
        SessionConfig config;
        config.sampleRate = rate;
        ProcessingSession session(plugin.instance, config);
        for (const auto& [title, value] :
             {std::pair<const char*, ParamValue>{"ToneMode", entry(2, 3)}, {"Oversampling", entry(factor, 4)}}) {
            const ParamID id = plugin.instance.parameterByTitle(title);
            plugin.controller()->setParamNormalized(id, value);
            session.nextChanges().add(id, 0, value);
        }
        outputs.push_back(session.render(input, 256)[0]);
        reported.push_back(plugin.processor()->getLatencySamples());
    }
    EXPECT_EQ(reported[0], 0u);
    for (int factor = 1; factor < 4; ++factor) {
        SCOPED_TRACE(factor);
        EXPECT_GT(reported[static_cast<std::size_t>(factor)], 0u);
        EXPECT_EQ(measuredLag(outputs[static_cast<std::size_t>(factor)], outputs[0]),
                  static_cast<int>(reported[static_cast<std::size_t>(factor)]));
    }
}

// A change of latency reaches the host's component handler as restartComponent(kLatencyChanged),
// always on the user-interface thread: at once for a change made there, and at the next call from
// the host there for a change that arrived with the audio.
TEST(Latency, AChangeIsToldToTheHostFromTheUserInterfaceThread) {
    LoadedPlugin plugin;
    auto* handler = new RecordingHandler;
    IEditController* controller = plugin.controller();
    ASSERT_EQ(controller->setComponentHandler(handler), kResultTrue);
    const ParamID toneMode = plugin.instance.parameterByTitle("ToneMode");
    const ParamID cabinet = plugin.instance.parameterByTitle("CabsONOFF");
    const ParamID bass = plugin.instance.parameterByTitle("Bass");
    SessionConfig config;
    ProcessingSession session(plugin.instance, config);
    IAudioProcessor* processor = plugin.processor();
    ASSERT_EQ(processor->getLatencySamples(), 127u);

    controller->setParamNormalized(toneMode, entry(0, 3));  // ZLCrude
    EXPECT_EQ(handler->latencyNotices, 1);
    EXPECT_EQ(processor->getLatencySamples(), 0u);
    controller->setParamNormalized(bass, 0.7);     // no latency change
    controller->setParamNormalized(cabinet, 0.0);  // off: still 0
    controller->setParamNormalized(toneMode, entry(2, 3));
    EXPECT_EQ(handler->latencyNotices, 1);
    controller->setParamNormalized(cabinet, 1.0);
    controller->setParamNormalized(toneMode, entry(1, 3));  // Norm again
    EXPECT_EQ(handler->latencyNotices, 2);
    EXPECT_EQ(processor->getLatencySamples(), 127u);

    // Automation of the mode arrives with the audio, processed on another thread: the audio thread
    // never calls the handler; the next user-interface call tells the host.
    std::thread audio([&] {
        session.nextChanges().add(toneMode, 0, entry(0, 3));
        session.render(noiseChannels(2, 1024, 3), 256);
    });
    audio.join();
    EXPECT_EQ(handler->latencyNotices, 2);
    controller->setParamNormalized(bass, 0.3);
    EXPECT_EQ(handler->latencyNotices, 3);
    EXPECT_EQ(processor->getLatencySamples(), 0u);

    // A project loaded with another mode.
    DecodedChunk state = decodeChunk(plugin.instance.saveState());
    const std::vector<ParamID> ids = coreParameterIDs(plugin.instance);
    const auto at = static_cast<size_t>(std::find(ids.begin(), ids.end(), toneMode) - ids.begin());
    state.values[at] = 1.0;  // Norm
    ASSERT_EQ(setComponentChunk(plugin.component(), encodeChunk(state.values)), kResultOk);
    EXPECT_EQ(handler->latencyNotices, 4);
    EXPECT_EQ(processor->getLatencySamples(), 127u);
    EXPECT_EQ(handler->callsFromOtherThreads, 0);
    controller->setComponentHandler(nullptr);
    handler->release();
}

/// Largest step between neighbouring samples in n0 ... n1.
double largestStep(const std::vector<float>& signal, size_t n0, size_t n1) {
    double step = 0.0;
    for (size_t n = n0 + 1; n < n1; ++n)
        step = std::max(step, std::fabs(static_cast<double>(signal[n]) - signal[n - 1]));
    return step;
}

// Switching bypass on crossfades from the amplifier to the delayed input over 5 ms: before the switch
// the output is the amplifier's, after the fade the delayed input's, and in between it never leaves
// the span of the two (no click). Switching off fades back just as smoothly.
TEST(Latency, BypassSwitchesCrossfadeWithoutAClick) {
    const double rate = 48000.0;
    const size_t switchAt = 9000, fade = 240, length = 24000;
    std::vector<float> sine(length);
    for (size_t n = 0; n < length; ++n) sine[n] = static_cast<float>(0.5 * std::sin(0.0391 * static_cast<double>(n)));
    const std::vector<std::vector<float>> input(2, sine);
    auto renderWith = [&](int bypassFrom, int bypassUntil) {
        LoadedPlugin plugin;
        SessionConfig config;
        config.sampleRate = rate;
        ProcessingSession session(plugin.instance, config);
        std::vector<float> out;
        for (size_t done = 0; done < length; done += 500) {
            const bool on = done >= static_cast<size_t>(bypassFrom) && done < static_cast<size_t>(bypassUntil);
            session.nextChanges().add(bypassID, 0, on ? 1.0 : 0.0);
            std::vector<std::vector<float>> block(2);
            for (auto& channel : block)
                channel.assign(sine.begin() + static_cast<long>(done), sine.begin() + static_cast<long>(done + 500));
            const auto result = session.render(block, 500);
            out.insert(out.end(), result[0].begin(), result[0].end());
        }
        return out;
    };
    const auto amplifier = renderWith(-1, -1);
    const auto dry = renderWith(0, static_cast<int>(length));
    const auto switched = renderWith(static_cast<int>(switchAt), static_cast<int>(length - 6000));
    for (size_t n = 0; n < switchAt; ++n) ASSERT_EQ(switched[n], amplifier[n]) << n;
    for (size_t n = switchAt + fade; n < length - 6000; ++n) ASSERT_EQ(switched[n], dry[n]) << n;
    for (size_t n = switchAt; n < switchAt + fade; ++n) {
        const double low = std::min(amplifier[n], dry[n]), high = std::max(amplifier[n], dry[n]);
        EXPECT_GE(switched[n], low - 1e-6) << n;
        EXPECT_LE(switched[n], high + 1e-6) << n;
    }
    const double ordinaryStep = std::max(largestStep(amplifier, 1000, length), largestStep(dry, 1000, length));
    EXPECT_LT(largestStep(switched, 1000, length), 1.25 * ordinaryStep);
}

}  // namespace
}  // namespace cobalt::test
