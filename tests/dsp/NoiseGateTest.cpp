// The noise gate on its own: opening at once, hysteresis and hold, release, and its gain at rest.
#include "dsp/NoiseGate.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

constexpr double rate = 48000.0;

/// Runs a signal through a gate; counts how often it opened and closed.
struct Gated {
    std::vector<double> out;
    int opened = 0;
    int closed = 0;
};

// The gate is designed and then reset before the first sample. A transition is counted whenever
// isOpen() after a sample differs from its value after the previous one, starting from closed.
Gated gate(const std::vector<double>& in, double thresholdDb = -60.0, double releaseMs = 100.0) {
    NoiseGate g;
    g.design(thresholdDb, releaseMs, rate);
    g.reset();
    Gated run;
    bool wasOpen = false;
    for (double x : in) {
        run.out.push_back(g.processSample(x));
        if (g.isOpen() != wasOpen) (g.isOpen() ? run.opened : run.closed)++;
        wasOpen = g.isOpen();
    }
    return run;
}

// 4800 samples (0.1 s) of exact zero come before the note. The output must be zero there and equal
// to the input bit for bit over the note's first 480 samples (10 ms), so the gate opens with no
// fade-in.
TEST(NoiseGate, PassesANoteFromItsFirstSampleAboveTheThreshold) {
    std::vector<double> in(4800, 0.0);
    const std::vector<double> note = signals::harmonicPluck(110.0, rate, 0.5, 0.1, 1);
    in.insert(in.end(), note.begin(), note.end());
    const Gated run = gate(in);
    EXPECT_EQ(run.opened, 1);
    for (std::size_t n = 4800; n < 4800 + 480; ++n) ASSERT_EQ(run.out[n], in[n]) << n;
    for (std::size_t n = 0; n < 4800; ++n) ASSERT_EQ(run.out[n], 0.0);
}

TEST(NoiseGate, ADecayingNoteOpensOnceAndClosesOnce) {
    // 110 Hz falling from -20 dBFS by 60 dB over 12 s, through the threshold, over a -90 dBFS hiss.
    const std::size_t length = static_cast<std::size_t>(14.0 * rate);
    // An envelope of 0.1 (−20 dBFS) falls 60 dB in 12 s, so −40, −60 and −70 dBFS are reached
    // after 4, 8 and 10 s, all inside the 14 s signal.
    std::vector<double> in = signals::noise(length, 4, 3e-5);
    for (std::size_t n = 0; n < length; ++n)
        in[n] += 0.1 * std::pow(10.0, -3.0 * static_cast<double>(n) / (12.0 * rate)) *
                 std::sin(2.0 * M_PI * 110.0 * static_cast<double>(n) / rate);
    for (const double threshold : {-40.0, -60.0, -70.0}) {
        SCOPED_TRACE(threshold);
        const Gated run = gate(in, threshold);
        EXPECT_EQ(run.opened, 1);
        EXPECT_EQ(run.closed, 1);
    }
}

// 480 samples at 0.5 open the gate. Zeros then follow until it closes, for at most four hold
// times. One release time later the gain must be about −60 dB, and after a second one it must be
// exactly zero.
TEST(NoiseGate, ReleasesBy60DbOverTheReleaseTimeThenFallsSilent) {
    for (const double releaseMs : {5.0, 100.0, 1000.0}) {
        SCOPED_TRACE(releaseMs);
        NoiseGate g;
        g.design(-60.0, releaseMs, rate);
        g.reset();
        for (int n = 0; n < 480; ++n) g.processSample(0.5);
        // Closing waits for the hold, then the gain falls.
        const auto hold = static_cast<int>(NoiseGate::holdMs * 0.001 * rate);
        int n = 0;
        while (g.isOpen() && n < hold * 4) {
            g.processSample(0.0);
            ++n;
        }
        EXPECT_FALSE(g.isOpen());
        EXPECT_GE(n, hold);
        const auto release = static_cast<int>(releaseMs * 0.001 * rate);
        for (int i = 0; i < release; ++i) g.processSample(0.0);
        EXPECT_NEAR(20.0 * std::log10(g.gain()), -60.0, 0.5);
        for (int i = 0; i < release; ++i) g.processSample(0.0);
        EXPECT_EQ(g.gain(), 0.0);
    }
}

TEST(NoiseGate, ClosesOnHissTenDbUnderItsThresholdWithTheSameHoldAndReleaseAtEveryNoteLevel) {
    // Notes of 0.4 s that stop at once, 0.6 s apart, over white hiss at -70 dBFS RMS; the default
    // threshold (-60 dBFS RMS) and release (100 ms).
    const double hissAmplitude = std::pow(10.0, -70.0 / 20.0) * std::sqrt(3.0);
    // The gate should close this long after the note stops: its measuring window plus its hold,
    // within 10 ms.
    const double expectedCloseMs = NoiseGate::windowMs + NoiseGate::holdMs;
    const double releaseMs = 100.0;
    std::printf("  note peak  opened after (samples)  closed after (ms)  -60 dB after close (ms)\n");
    for (const double levelDb : {-6.0, -20.0, -30.0, -40.0, -48.0}) {
        SCOPED_TRACE(levelDb);
        // At 48 kHz the note starts at sample 28800 and stops at 48000.
        const std::size_t onset = static_cast<std::size_t>(0.6 * rate),
                          stop = onset + static_cast<std::size_t>(0.4 * rate);
        std::vector<double> in = signals::noise(static_cast<std::size_t>(1.6 * rate), 11, hissAmplitude);
        const std::vector<double> note = signals::harmonicPluck(146.83, rate, 0.4, std::pow(10.0, levelDb / 20.0), 12);
        for (std::size_t n = 0; n < note.size(); ++n) in[onset + n] += note[n];

        NoiseGate g;
        g.design(-60.0, releaseMs, rate);
        g.reset();
        // −1 means the event has not happened yet, so each one records only its first sample.
        long opened = -1, closed = -1, silentAt = -1;
        int transitions = 0;
        bool wasOpen = false;
        double attackIn = 0.0, attackOut = 0.0, hissOut = 0.0;
        for (std::size_t n = 0; n < in.size(); ++n) {
            const double y = g.processSample(in[n]);
            if (g.isOpen() != wasOpen) ++transitions;
            wasOpen = g.isOpen();
            if (g.isOpen() && opened < 0) opened = static_cast<long>(n);
            if (!g.isOpen() && opened >= 0 && closed < 0) closed = static_cast<long>(n);
            // A gain of 1e-3 is −60 dB, so silentAt − closed measures the release against
            // releaseMs.
            if (closed >= 0 && silentAt < 0 && g.gain() <= 1e-3) silentAt = static_cast<long>(n);
            // The first 5 ms (240 samples) after onset. Equal input and output energy there means
            // the attack is not faded.
            if (n >= onset && n < onset + static_cast<std::size_t>(0.005 * rate)) {
                attackIn += in[n] * in[n];
                attackOut += y * y;
            }
            // Any nonzero output before the onset means the hiss alone opened the gate.
            if (n < onset) hissOut += y * y;
        }
        ASSERT_GE(opened, 0);
        ASSERT_GE(closed, 0);
        const double closeMs = 1000.0 * static_cast<double>(closed - static_cast<long>(stop)) / rate;
        const double releasedMs = 1000.0 * static_cast<double>(silentAt - closed) / rate;
        std::printf("  %6.0f dB  %6ld  %8.1f  %8.1f\n", levelDb, opened - static_cast<long>(onset), closeMs,
                    releasedMs);
        EXPECT_EQ(hissOut, 0.0) << "the hiss before the note opened the gate";
        EXPECT_EQ(transitions, 2) << "one opening and one closing";
        // A note whose peaks reach the threshold and the peak allowance passes from its first samples.
        if (levelDb >= -40.0) {
            EXPECT_NEAR(10.0 * std::log10(attackOut / attackIn), 0.0, 0.1) << "the attack's first 5 ms";
        }
        EXPECT_NEAR(closeMs, expectedCloseMs, 10.0);
        EXPECT_NEAR(releasedMs, releaseMs, 10.0);
    }
}

// Each note starts at 0.3 s and falls 60 dB over 4 s, so every level passes the −60 dBFS default
// threshold before the 6 s signal ends.
TEST(NoiseGate, DecayingNotesWithHissOnThemOpenAndCloseItOnce) {
    // Notes from -6 to -40 dBFS, each falling 60 dB in 4 s, over white hiss at -70 dBFS RMS.
    const double hissAmplitude = std::pow(10.0, -70.0 / 20.0) * std::sqrt(3.0);
    for (const double levelDb : {-6.0, -20.0, -30.0, -40.0}) {
        for (const double hz : {41.2, 110.0, 659.26}) {
            SCOPED_TRACE(std::to_string(levelDb) + " dBFS, " + std::to_string(hz) + " Hz");
            const std::size_t length = static_cast<std::size_t>(6.0 * rate);
            std::vector<double> in = signals::noise(length, 13, hissAmplitude);
            const double amplitude = std::pow(10.0, levelDb / 20.0);
            for (std::size_t n = static_cast<std::size_t>(0.3 * rate); n < length; ++n) {
                // t runs from the note's onset, so each sine starts at phase zero there.
                const double t = static_cast<double>(n) / rate - 0.3;
                in[n] += amplitude * std::pow(10.0, -3.0 * t / 4.0) * std::sin(2.0 * M_PI * hz * t);
            }
            const Gated run = gate(in);
            EXPECT_EQ(run.opened, 1);
            EXPECT_EQ(run.closed, 1);
        }
    }
}

TEST(NoiseGate, NoiseBelowTheThresholdNeverOpensIt) {
    // An amplitude of 0.0009 is about −60.9 dBFS, just under the −60 dBFS threshold, so the output
    // must stay exactly zero.
    const Gated run = gate(signals::noise(static_cast<std::size_t>(rate), 9, 0.0009), -60.0);
    EXPECT_EQ(run.opened, 0);
    for (double y : run.out) ASSERT_EQ(y, 0.0);
}

}  // namespace
