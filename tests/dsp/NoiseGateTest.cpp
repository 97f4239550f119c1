// The noise gate on its own: opening at once, hysteresis and hold, release, and its gain at rest.
#include "dsp/NoiseGate.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double rate = 48000.0;

/// Runs a signal through a gate; counts how often it opened and closed.
struct Gated {
    std::vector<double> out;
    int opened = 0;
    int closed = 0;
};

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

TEST(NoiseGate, NoiseBelowTheThresholdNeverOpensIt) {
    const Gated run = gate(signals::noise(static_cast<std::size_t>(rate), 9, 0.0009), -60.0);
    EXPECT_EQ(run.opened, 0);
    for (double y : run.out) ASSERT_EQ(y, 0.0);
}

}  // namespace
