// The noise gate and the tuner heard and read from outside, through the loaded bundle: the gate's
// attenuation between notes and its onsets, no chatter on a decaying note, the tuner's readings in
// its output parameters, its mute, the sound at the extensions' defaults and the saved settings.
#include "tests/plugin/PluginHarness.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace cobalt::test {
namespace {

constexpr double rate = 48000.0;
constexpr int32 block = 256;

/// One output parameter change: the frame it came with and its plain value.
struct OutputPoint {
    std::size_t frame;
    double plain;
};

/// A render of a mono signal on both inputs with settings by title, and its output changes by id.
struct Rendered {
    std::vector<std::vector<float>> outputs;
    std::map<ParamID, std::vector<OutputPoint>> changes;
    std::uint32_t latency = 0;
};

Rendered render(const std::vector<double>& signal, const std::vector<std::pair<std::string, double>>& settings) {
    LoadedPlugin plugin;
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = block;
    std::vector<float> input(signal.begin(), signal.end());
    ProcessingSession session(plugin.instance, config);
    for (const auto& [title, plain] : settings) {
        const ParamID id = plugin.instance.parameterByTitle(title);
        const double normalized = plugin.controller()->plainParamToNormalized(id, plain);
        plugin.controller()->setParamNormalized(id, normalized);
        session.nextChanges().add(id, 0, normalized);
    }
    Rendered rendered;
    rendered.latency = plugin.processor()->getLatencySamples();
    rendered.outputs = session.render({input, input}, block, nullptr, [&](std::size_t first) {
        ParameterChanges& changes = session.lastOutputChanges();
        for (int32 q = 0; q < changes.getParameterCount(); ++q) {
            IParamValueQueue* queue = changes.getParameterData(q);
            for (int32 p = 0; p < queue->getPointCount(); ++p) {
                int32 offset = 0;
                ParamValue value = 0.0;
                queue->getPoint(p, offset, value);
                const ParamID id = queue->getParameterId();
                rendered.changes[id].push_back(
                    {first + static_cast<std::size_t>(offset), plugin.controller()->normalizedParamToPlain(id, value)});
            }
        }
    });
    return rendered;
}

/// Mean power of both output channels over frames [from, to).
double power(const Rendered& r, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (const auto& channel : r.outputs)
        for (std::size_t n = from; n < to && n < channel.size(); ++n) sum += double(channel[n]) * channel[n];
    return sum / (2.0 * static_cast<double>(to - from));
}

/// Noise power of both output channels over frames [from, to): the power around each channel's
/// mean (the amplifier's tube bias leaves a constant of about -97 dBFS at its output even in silence).
double noisePower(const Rendered& r, std::size_t from, std::size_t to) {
    double sum = 0.0;
    to = std::min(to, r.outputs[0].size());
    for (const auto& channel : r.outputs) {
        double mean = 0.0;
        for (std::size_t n = from; n < to; ++n) mean += channel[n];
        mean /= static_cast<double>(to - from);
        for (std::size_t n = from; n < to; ++n) sum += (channel[n] - mean) * (channel[n] - mean);
    }
    return sum / (2.0 * static_cast<double>(to - from));
}

/// The value an output had at a frame (its last change at or before it); `rest` before any.
double outputAt(const Rendered& r, ParamID id, std::size_t frame, double rest = 0.0) {
    double value = rest;
    const auto found = r.changes.find(id);
    if (found == r.changes.end()) return value;
    for (const OutputPoint& point : found->second)
        if (point.frame <= frame) value = point.plain;
    return value;
}

ParamID idOf(const char* title) {
    LoadedPlugin plugin;
    return plugin.instance.parameterByTitle(title);
}

std::size_t frames(double seconds) { return static_cast<std::size_t>(seconds * rate); }

TEST(NoiseGate, TakesTheNoiseBetweenNotesDownBy60DbAndKeepsTheOnsets) {
    // Plucked notes at -20 dBFS, 0.8 s each and 1.2 s apart, over noise at -70 dBFS (RMS).
    const double noiseAmplitude = std::pow(10.0, -70.0 / 20.0) * std::sqrt(3.0);
    std::vector<double> signal = signals::noise(frames(6.5), 21, noiseAmplitude);
    const double onsets[] = {0.5, 2.5, 4.5};
    const double pitches[] = {110.0, 146.83, 196.0};
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> note = signals::harmonicPluck(pitches[i], rate, 0.8, 0.1, 30u + i);
        for (std::size_t n = 0; n < note.size(); ++n) signal[frames(onsets[i]) + n] += note[n];
    }
    const Rendered open = render(signal, {{"Gain", 0.6}});
    // The threshold between the noise's peaks (-65 dBFS) and the notes, as a player sets it.
    const Rendered gated = render(signal, {{"Gain", 0.6}, {"Gate", 1.0}, {"Gate Threshold", -50.0}});
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pitches[i]);
        // Between notes, once the gate has released: 0.6 s after the note ends to the next onset.
        const std::size_t from = frames(onsets[i] + 0.8 + 0.6) + open.latency;
        const std::size_t to = frames(onsets[i] + 2.0) - frames(0.1);
        const double noiseOpen = noisePower(open, from, to);
        const double noiseGated = noisePower(gated, from, to);
        ASSERT_GT(noiseOpen, 0.0);
        const double attenuationDb = noiseGated > 0.0 ? 10.0 * std::log10(noiseOpen / noiseGated) : 999.0;
        std::printf("  note %g Hz: noise between notes %.1f dBFS open, attenuation %.1f dB\n", pitches[i],
                    10.0 * std::log10(noiseOpen), attenuationDb);
        EXPECT_GE(attenuationDb, 60.0);

        // The first 5 ms of each note come out as without the gate.
        const std::size_t onset = frames(onsets[i]) + open.latency;
        const double onsetDb =
            10.0 * std::log10(power(gated, onset, onset + frames(0.005)) / power(open, onset, onset + frames(0.005)));
        std::printf("  note %g Hz: first 5 ms %+.4f dB\n", pitches[i], onsetDb);
        EXPECT_NEAR(onsetDb, 0.0, 0.1);
    }
}

TEST(NoiseGate, ASlowlyDecayingNoteOpensAndClosesItOnce) {
    // A 110 Hz note falling 60 dB in 12 s from -20 dBFS, through the -60 dBFS threshold, over hiss.
    std::vector<double> signal = signals::noise(frames(14.0), 5, 3e-5);
    for (std::size_t n = 0; n < signal.size(); ++n)
        signal[n] += 0.1 * std::pow(10.0, -3.0 * static_cast<double>(n) / (12.0 * rate)) *
                     std::sin(2.0 * M_PI * 110.0 * static_cast<double>(n) / rate);
    const Rendered r = render(signal, {{"Gate", 1.0}});
    int openings = 0;
    int closings = 0;
    double previous = 0.0;
    for (const OutputPoint& point : r.changes.at(idOf("Gate State"))) {
        if (point.plain == 2.0 && previous != 2.0) ++openings;
        if (point.plain == 1.0 && previous == 2.0) ++closings;
        previous = point.plain;
    }
    std::printf("  gate transitions on a 12 s decay: %d opening, %d closing\n", openings, closings);
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(closings, 1);
}

TEST(NoiseGate, AtItsDefaultThresholdClosesOnHissAndHoldsAndReleasesAlikeAtEveryNoteLevel) {
    // Notes at -10, -25 and -40 dBFS that stop at once after 0.5 s, 1.2 s apart, over white hiss at
    // -70 dBFS RMS; the gate at its defaults (-60 dBFS RMS, 100 ms release).
    const double hissAmplitude = std::pow(10.0, -70.0 / 20.0) * std::sqrt(3.0);
    std::vector<double> signal = signals::noise(frames(4.2), 31, hissAmplitude);
    const double onsets[] = {0.4, 1.6, 2.8};
    const double levels[] = {-10.0, -25.0, -40.0};
    for (int i = 0; i < 3; ++i) {
        const std::vector<double> note =
            signals::harmonicPluck(110.0, rate, 0.5, std::pow(10.0, levels[i] / 20.0), 32u + i);
        for (std::size_t n = 0; n < note.size(); ++n) signal[frames(onsets[i]) + n] += note[n];
    }
    const Rendered open = render(signal, {{"Gain", 0.6}});
    const Rendered gated = render(signal, {{"Gain", 0.6}, {"Gate", 1.0}});
    const std::vector<OutputPoint>& states = gated.changes.at(idOf("Gate State"));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(levels[i]);
        // The hiss after the release, until the next onset.
        const std::size_t from = frames(onsets[i] + 0.5 + 0.3) + open.latency;
        const std::size_t to = frames(onsets[i] + 1.2) - frames(0.05);
        const double noiseGated = noisePower(gated, from, to);
        const double attenuationDb =
            noiseGated > 0.0 ? 10.0 * std::log10(noisePower(open, from, to) / noiseGated) : 999.0;
        // The first 5 ms of the note as without the gate.
        const std::size_t onset = frames(onsets[i]) + open.latency;
        const double onsetDb =
            10.0 * std::log10(power(gated, onset, onset + frames(0.005)) / power(open, onset, onset + frames(0.005)));
        // The state's change to closed after the note stopped (the state shows per 256-frame block).
        double closedAfterMs = -1.0;
        for (const OutputPoint& point : states)
            if (point.plain == 1.0 && point.frame > frames(onsets[i] + 0.5)) {
                closedAfterMs = 1000.0 * (static_cast<double>(point.frame) / rate - (onsets[i] + 0.5));
                break;
            }
        std::printf("  note at %+.0f dBFS: hiss after it down %.1f dB, onset %+.4f dB, closed %.1f ms after it\n",
                    levels[i], attenuationDb, onsetDb, closedAfterMs);
        EXPECT_GE(attenuationDb, 60.0);
        EXPECT_NEAR(onsetDb, 0.0, 0.1);
        // 10 ms of RMS window and 50 ms of hold, then at most a block until the state shows it.
        EXPECT_GE(closedAfterMs, 60.0 - 10.0);
        EXPECT_LE(closedAfterMs, 60.0 + 10.0);
    }
}

TEST(NoiseGate, DecayingNotesWithHissRidingOnThemOpenAndCloseItOnce) {
    const double hissAmplitude = std::pow(10.0, -70.0 / 20.0) * std::sqrt(3.0);
    for (const double levelDb : {-10.0, -30.0}) {
        for (const double hz : {41.2, 659.26}) {
            SCOPED_TRACE(std::to_string(levelDb) + " dBFS, " + std::to_string(hz) + " Hz");
            // Falling 60 dB in 3 s through the threshold, hiss all along.
            std::vector<double> signal = signals::noise(frames(4.0), 33, hissAmplitude);
            for (std::size_t n = frames(0.2); n < signal.size(); ++n) {
                const double t = static_cast<double>(n) / rate - 0.2;
                signal[n] += std::pow(10.0, levelDb / 20.0) * std::pow(10.0, -t) * std::sin(2.0 * M_PI * hz * t);
            }
            const Rendered r = render(signal, {{"Gate", 1.0}});
            int openings = 0, closings = 0;
            double previous = 0.0;
            for (const OutputPoint& point : r.changes.at(idOf("Gate State"))) {
                if (point.plain == 2.0 && previous != 2.0) ++openings;
                if (point.plain == 1.0 && previous == 2.0) ++closings;
                previous = point.plain;
            }
            EXPECT_EQ(openings, 1);
            EXPECT_EQ(closings, 1);
        }
    }
}

TEST(Tuner, ReadsPluckedNotesInItsOutputParameters) {
    struct Case {
        double hz;
        double offsetCents;
        const char* note;
    };
    const Case cases[] = {
        {41.20, 0.0, "E1"}, {110.0, 7.0, "A2"}, {110.0, -23.0, "A2"}, {329.63, 12.0, "E4"}, {1318.51, -4.0, "E6"}};
    LoadedPlugin names;
    const ParamID noteID = names.instance.parameterByTitle("Tuner Note");
    const ParamID centsID = names.instance.parameterByTitle("Tuner Cents");
    const ParamID hzID = names.instance.parameterByTitle("Tuner Frequency");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        const double hz = c.hz * std::pow(2.0, c.offsetCents / 1200.0);
        std::vector<double> signal(frames(0.2), 0.0);
        const std::vector<double> note = signals::harmonicPluck(hz, rate, 1.5, 0.2, 4);
        signal.insert(signal.end(), note.begin(), note.end());
        const Rendered r = render(signal, {{"Tuner", 1.0}});
        // From 200 ms after the onset until the note ends.
        for (double t = 0.4; t < 1.6; t += 0.05) {
            const std::size_t at = frames(t);
            String128 shown{};
            names.controller()->getParamStringByValue(
                noteID, names.controller()->plainParamToNormalized(noteID, outputAt(r, noteID, at)), shown);
            ASSERT_EQ(text(shown), c.note) << "at " << t << " s";
            EXPECT_NEAR(outputAt(r, centsID, at), c.offsetCents, 1.0) << "at " << t << " s";
            EXPECT_NEAR(1200.0 * std::log2(outputAt(r, hzID, at) / hz), 0.0, 1.0) << "at " << t << " s";
        }
    }
}

TEST(Tuner, ShowsNoNoteForSilenceOrNoise) {
    std::vector<double> signal(frames(1.0), 0.0);
    const std::vector<double> noise = signals::noise(frames(2.0), 17, 0.2);
    signal.insert(signal.end(), noise.begin(), noise.end());
    const Rendered r = render(signal, {{"Tuner", 1.0}});
    for (const OutputPoint& point : r.changes.at(idOf("Tuner Note"))) EXPECT_EQ(point.plain, 0.0) << point.frame;
}

TEST(Tuner, MuteSilencesTheOutputOnlyWhileTheTunerIsOn) {
    const std::vector<double> signal = signals::guitarRiff(rate, 1.0, 0.25, 3);
    const Rendered plain = render(signal, {});
    const Rendered mutedOff = render(signal, {{"Tuner Mute", 1.0}});
    EXPECT_EQ(mutedOff.outputs, plain.outputs) << "the mute acts only while the tuner is on";
    const Rendered muted = render(signal, {{"Tuner", 1.0}, {"Tuner Mute", 1.0}});
    // The switches arrive by the fourth block at the latest; the mute fades in over 10 ms.
    const std::size_t silentFrom = 4 * block + frames(0.011);
    for (const auto& channel : muted.outputs)
        for (std::size_t n = silentFrom; n < channel.size(); ++n) ASSERT_EQ(channel[n], 0.0f) << n;
}

TEST(PlayerTools, AtRestOrOnlyListeningTheyLeaveTheSoundBitForBit) {
    const std::vector<double> signal = signals::guitarRiff(rate, 1.0, 0.25, 9);
    const Rendered plain = render(signal, {});
    const std::vector<std::vector<std::pair<std::string, double>>> settings = {
        {{"Gate Threshold", -20.0}, {"Gate Release", 5.0}},  // the gate is off: its knobs do nothing
        {{"Tuner", 1.0}},                                    // the tuner listens, nothing more
        {{"Gate", 1.0}, {"Gate", 0.0}},
    };
    for (const auto& setting : settings) EXPECT_EQ(render(signal, setting).outputs, plain.outputs);
}

TEST(PlayerTools, SettingsRoundTripThroughTheExtensionBlock) {
    LoadedPlugin fresh;
    const std::vector<std::uint8_t> original = fresh.instance.saveState();
    ASSERT_EQ(original.size(), chunkSize);

    LoadedPlugin source;
    const std::vector<std::pair<const char*, double>> settings = {
        {"Gate", 1.0}, {"Gate Threshold", -45.5}, {"Gate Release", 320.0}, {"Tuner", 1.0}, {"Tuner Mute", 1.0}};
    for (const auto& [title, plain] : settings) {
        const ParamID id = source.instance.parameterByTitle(title);
        source.controller()->setParamNormalized(id, source.controller()->plainParamToNormalized(id, plain));
    }
    const std::vector<std::uint8_t> saved = source.instance.saveState();
    ASSERT_GT(saved.size(), chunkSize);
    EXPECT_EQ(std::vector<std::uint8_t>(saved.begin(), saved.begin() + chunkSize), original);

    LoadedPlugin copy;
    ASSERT_EQ(copy.instance.restoreState(saved), kResultOk);
    for (const auto& [title, plain] : settings) {
        SCOPED_TRACE(title);
        const ParamID id = copy.instance.parameterByTitle(title);
        EXPECT_NEAR(copy.controller()->normalizedParamToPlain(id, copy.controller()->getParamNormalized(id)), plain,
                    1e-3 * std::fabs(plain) + 1e-9);
    }
    EXPECT_EQ(copy.instance.saveState(), saved);

    // A project saved before the extensions existed turns them all off again.
    ASSERT_EQ(copy.instance.restoreState(original), kResultOk);
    EXPECT_EQ(copy.instance.saveState(), original);
    const ParamID gate = copy.instance.parameterByTitle("Gate");
    EXPECT_EQ(copy.controller()->getParamNormalized(gate), 0.0);
}

}  // namespace
}  // namespace cobalt::test
