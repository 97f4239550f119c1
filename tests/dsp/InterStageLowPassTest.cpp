/*
 * Checks the inter-stage low-pass as a fixed seven-tap half-band filter. It compares the impulse
 * response tap by tap, the settled gain for cosines from DC to half the rate, and a paired version
 * that runs two lanes at once. The paired output must match two separate filters bit for bit,
 * including the state it stores back.
 */
#include "dsp/InterStageLowPass.h"
#include "dsp/PairedUnits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;

/// The filter's gain for a sine at `cycles` per sample, measured after it settles.
double measuredGain(double cycles) {
    InterStageLowPass filter;
    double peak = 0.0;
    // Only the last 2000 of 4000 samples count, long after the seven taps have filled. A unit
    // cosine's peak output is then the gain.
    for (int n = 0; n < 4000; ++n) {
        const double y = filter.process(std::cos(2.0 * pi * cycles * n));
        if (n >= 2000) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

}  // namespace

TEST(InterStageLowPass, IsTheSevenTapHalfBand) {
    InterStageLowPass filter;
    // The taps sum to 32/32 = 1, so DC passes at unity gain. The two trailing zeros show the
    // response ends after seven samples.
    const double taps[] = {-1.0, 0.0, 9.0, 16.0, 9.0, 0.0, -1.0, 0.0, 0.0};
    for (int n = 0; n < 9; ++n) EXPECT_EQ(filter.process(n == 0 ? 1.0 : 0.0), taps[n] / 32.0) << "tap " << n;
}

TEST(InterStageLowPass, PassesTheAudioBandAndStopsNyquist) {
    struct Row {
        double cycles;  ///< per sample
        double gain, tolerance;
    };
    // With ω = 2π·cycles, the gain is (16 + 18·cos ω − 2·cos 3ω)/32. At ω = π/2 this gives 16/32 =
    // 0.5. At ω = π it gives (16 − 18 + 2)/32 = 0.
    const Row rows[] = {
        {0.0, 1.0, 1e-15},          // DC
        {1.0 / 40.0, 1.0, 1.2e-4},  // 20 kHz at 8x 96 kHz: within 0.001 dB
        {1.0 / 20.0, 1.0, 2.3e-3},  // within 0.02 dB
        {1.0 / 10.0, 0.97, 0.005},  // 0.3 dB
        {0.25, 0.5, 1e-12},         // half-band: half at a quarter of the rate
        {0.5, 0.0, 1e-12},          // nothing at Nyquist
    };
    for (const Row& row : rows) EXPECT_NEAR(measuredGain(row.cycles), row.gain, row.tolerance) << row.cycles;
}

TEST(InterStageLowPass, PairedFiltersGiveEachLaneBitForBit) {
    InterStageLowPass left, right, pairedLeft, pairedRight;
    std::vector<double> in;
    // Every seventh sample is scaled by 1e3, and the right lane takes a shifted, halved, negated
    // copy, so the two lanes never carry the same values.
    for (int n = 0; n < 300; ++n) in.push_back(std::sin(0.37 * n) * (n % 7 == 0 ? 1e3 : 1.0));
    InterStageLowPassPair pair(pairedLeft, pairedRight);
    for (std::size_t n = 0; n < in.size(); ++n) {
        const SamplePair out = pair.process(makePair(in[n], -0.5 * in[(n + 13) % in.size()]));
        ASSERT_EQ(leftOf(out), left.process(in[n])) << n;
        ASSERT_EQ(rightOf(out), right.process(-0.5 * in[(n + 13) % in.size()])) << n;
    }
    // store writes the pair's state back into the two filters, so their next outputs must continue
    // exactly as the separately run filters do.
    pair.store(pairedLeft, pairedRight);
    EXPECT_EQ(pairedLeft.process(0.0), left.process(0.0));
    EXPECT_EQ(pairedRight.process(0.0), right.process(0.0));
}
