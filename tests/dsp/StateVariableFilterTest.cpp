/*
 * Checks a state-variable filter through its four outputs. The tests verify that high-pass,
 * band-pass scaled by 2r and low-pass add back to the input; that the first sample after setup
 * matches the closed-form step from rest; that impulse-response magnitudes at DC, cutoff and
 * Nyquist match the prototype; and that retune keeps state while setup clears it. Every test runs
 * over the Design table, where the helpers make, setup and retune pick the two-argument forms when
 * q is 0. Frequency responses come from Response.h, which transforms an impulse response of 65536
 * samples.
 */
#include "dsp/StateVariableFilter.h"

#include "tests/dsp/Response.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>

using dsptest::impulseResponse;
using dsptest::responseAt;

namespace {

constexpr double pi = 3.141592653589793;

/// A design: cutoff, rate and Q, where Q = 0 stands for the two-argument forms (fixed Q = 1).
struct Design {
    double cutoffHz, rate, q;

    // Damping is r = 1/(2Q); for example, Q 2 gives 0.25 and Q 0.3 gives about 1.667, and the
    // fixed-Q forms give 0.5.
    double damping() const { return q == 0.0 ? 0.5 : 0.5 / q; }
};

StateVariableFilter make(const Design& d) {
    return d.q == 0.0 ? StateVariableFilter(d.cutoffHz, d.rate) : StateVariableFilter(d.cutoffHz, d.rate, d.q);
}

void setup(StateVariableFilter& f, const Design& d) {
    d.q == 0.0 ? f.setup(d.cutoffHz, d.rate) : f.setup(d.cutoffHz, d.rate, d.q);
}

void retune(StateVariableFilter& f, const Design& d) {
    d.q == 0.0 ? f.retune(d.cutoffHz, d.rate) : f.retune(d.cutoffHz, d.rate, d.q);
}

testing::Message describe(const Design& d) {
    return testing::Message() << d.cutoffHz << " Hz at " << d.rate << ", Q " << (d.q == 0.0 ? 1.0 : d.q)
                              << (d.q == 0.0 ? " (fixed)" : "");
}

// The designs span 85 Hz to 12 kHz, Q from 0.3 to 2, and three rates.
const Design designs[] = {
    {3750, 44100, 0}, {85, 48000, 0}, {533, 44100, 1.38}, {12000, 96000, 0.3}, {400, 44100, 2},
};

}  // namespace

TEST(StateVariableFilter, OutputsSplitTheInputExactly) {
    for (const Design& d : designs) {
        SCOPED_TRACE(describe(d));
        StateVariableFilter filter = make(d);
        const double r = d.damping();
        for (double x : signals::noise(4096, 31, 3.0)) {
            const double returned = filter.processSample(x);
            ASSERT_NEAR(filter.highpass() + 2.0 * r * filter.bandpass() + filter.lowpass(), x, 1e-12);
            ASSERT_NEAR(filter.bandreject(), filter.highpass() + filter.lowpass(), 1e-12);
            // processSample must return the scaled band-pass bit for bit, not just within a
            // tolerance.
            ASSERT_EQ(returned, 2.0 * r * filter.bandpass());
        }
    }
}

TEST(StateVariableFilter, FirstUpdateAfterSetupStartsFromRest) {
    for (const Design& d : designs) {
        SCOPED_TRACE(describe(d));
        StateVariableFilter filter = make(d);
        // Noise leaves the state non-zero, so the check below shows that setup cleared it.
        for (double x : signals::noise(500, 32)) filter.processSample(x);
        setup(filter, d);

        const double x = 0.7;
        // From zero state, the high-pass is x·h, the band-pass g times that, and the low-pass g
        // times the band-pass. For 3750 Hz at 44100 Hz, g ≈ 0.2737 and h ≈ 0.7415, so the
        // high-pass is ≈ 0.519.
        const double g = std::tan(pi * d.cutoffHz / d.rate);
        const double h = 1.0 / (1.0 + 2.0 * d.damping() * g + g * g);
        filter.processSample(x);
        EXPECT_NEAR(filter.highpass(), x * h, 1e-9);
        EXPECT_NEAR(filter.bandpass(), g * x * h, 1e-9);
        EXPECT_NEAR(filter.lowpass(), g * g * x * h, 1e-9);
    }
}

// Pre-warping puts the analog prototype's cutoff exactly at the cutoff: there the low-pass and
// high-pass stand at Q, the unity-peak band-pass at 1 and the notch at 0.
TEST(StateVariableFilter, ResponsesAtCutoffAndBandEdges) {
    enum Output { low, band, high, reject };
    struct Row {
        Output output;
        double atDc, atCutoff, qPower, atNyquist;  // magnitudes; the cutoff one is times Q^qPower
    };
    const Row rows[] = {{low, 1, 1, 1, 0}, {high, 0, 1, 1, 1}, {band, 0, 1, 0, 0}, {reject, 1, 0, 0, 1}};
    for (const Design& d : designs)
        for (const Row& row : rows) {
            SCOPED_TRACE(describe(d) << ", output " << row.output);
            StateVariableFilter filter = make(d);
            const double r = d.damping();
            // The 85 Hz design must decay within 65536 samples for the 1e-8 tolerances to hold.
            const auto response = impulseResponse([&](double x) {
                filter.processSample(x);
                switch (row.output) {
                    case low:
                        return filter.lowpass();
                    case band:
                        return 2.0 * r * filter.bandpass();
                    case high:
                        return filter.highpass();
                    case reject:
                        // Breaking out leads to the return after the switch, so every path returns
                        // a value.
                        break;
                }
                return filter.bandreject();
            });
            // 0.5/r equals Q, so low and high expect Q at cutoff (for example 2 for Q 2) and the
            // fixed forms expect 1.
            const double expectedAtCutoff = row.atCutoff * std::pow(0.5 / r, row.qPower);
            EXPECT_NEAR(std::abs(responseAt(response, 0.0, d.rate)), row.atDc, 1e-8);
            EXPECT_NEAR(std::abs(responseAt(response, d.cutoffHz, d.rate)), expectedAtCutoff, 1e-8);
            EXPECT_NEAR(std::abs(responseAt(response, d.rate / 2.0, d.rate)), row.atNyquist, 1e-8);
        }
}

// The filter is linear: after `retune` its output is the free decay of the kept state plus the
// response of a filter set up from rest with the new design. `setup` instead starts from rest.
TEST(StateVariableFilter, RetuneKeepsStateAndSetupClearsIt) {
    struct Row {
        Design from, to;
    };
    const Row rows[] = {
        {{3750, 44100, 0}, {1000, 44100, 0}},
        {{400, 44100, 2}, {533, 44100, 1.38}},
        {{85, 44100, 0}, {85, 96000, 0}},
        {{2000, 48000, 0.7}, {2000, 48000, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(describe(row.from) << " -> " << describe(row.to));
        StateVariableFilter retuned = make(row.from);
        for (double x : signals::noise(700, 33)) retuned.processSample(x);
        // The copy is taken before retuning, so both filters carry identical state into the
        // comparison.
        StateVariableFilter setUp = retuned;
        retune(retuned, row.to);
        setup(setUp, row.to);

        // Copied after retune, this filter fed with zeros gives the kept state's decay under the
        // new coefficients.
        StateVariableFilter freeDecay = retuned;
        StateVariableFilter fromRest = make(row.to);
        double decayEnergy = 0.0;
        for (double x : signals::noise(400, 34)) {
            retuned.processSample(x);
            setUp.processSample(x);
            freeDecay.processSample(0.0);
            fromRest.processSample(x);
            decayEnergy += freeDecay.lowpass() * freeDecay.lowpass() + freeDecay.highpass() * freeDecay.highpass();
            ASSERT_NEAR(retuned.lowpass(), freeDecay.lowpass() + fromRest.lowpass(), 1e-12);
            ASSERT_NEAR(retuned.bandpass(), freeDecay.bandpass() + fromRest.bandpass(), 1e-12);
            ASSERT_NEAR(retuned.highpass(), freeDecay.highpass() + fromRest.highpass(), 1e-12);
            // Exact equality means setup leaves no trace of the earlier state.
            ASSERT_EQ(setUp.lowpass(), fromRest.lowpass());
            ASSERT_EQ(setUp.bandreject(), fromRest.bandreject());
        }
        // Without audible ringing, the sum check would pass even if retune cleared the state.
        EXPECT_GT(decayEnergy, 1e-6) << "the kept state should still be ringing";
    }
}
