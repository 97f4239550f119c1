// The oversampler on its own: a pure delay of its reported latency in the pass-band, images and
// aliases at least 90 dB down, and the same samples however a stream is split into calls.
#include "dsp/Oversampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr int period = 256;  // test tones have whole numbers of cycles over this many input samples

std::vector<double> sine(double cyclesPerSample, int length) {
    std::vector<double> out(static_cast<std::size_t>(length));
    for (int n = 0; n < length; ++n) out[static_cast<std::size_t>(n)] = std::sin(2.0 * pi * cyclesPerSample * n);
    return out;
}

/// Amplitude of the component at `cycles` per sample over the last `window` samples (whole cycles).
double amplitudeAt(const std::vector<double>& x, double cycles, int window) {
    double re = 0.0, im = 0.0;
    const int start = static_cast<int>(x.size()) - window;
    for (int n = start; n < static_cast<int>(x.size()); ++n) {
        re += x[static_cast<std::size_t>(n)] * std::cos(2.0 * pi * cycles * n);
        im += x[static_cast<std::size_t>(n)] * std::sin(2.0 * pi * cycles * n);
    }
    return 2.0 * std::hypot(re, im) / window;
}

std::vector<double> up(Oversampler& os, const std::vector<double>& in, int chunk) {
    std::vector<double> out(in.size() * static_cast<std::size_t>(os.factor()));
    for (std::size_t first = 0; first < in.size(); first += static_cast<std::size_t>(chunk)) {
        const int count = static_cast<int>(std::min(in.size() - first, static_cast<std::size_t>(chunk)));
        os.upsample(0, in.data() + first, count, out.data() + first * static_cast<std::size_t>(os.factor()));
    }
    return out;
}

std::vector<double> down(Oversampler& os, std::vector<double> in, int chunk) {
    const std::size_t factor = static_cast<std::size_t>(os.factor());
    std::vector<double> out(in.size() / factor);
    for (std::size_t first = 0; first < out.size(); first += static_cast<std::size_t>(chunk)) {
        const int count = static_cast<int>(std::min(out.size() - first, static_cast<std::size_t>(chunk)));
        os.downsample(0, in.data() + first * factor, count, out.data() + first);
    }
    return out;
}

const int factors[] = {2, 4, 8};

}  // namespace

TEST(Oversampler, RoundTripIsADelayOfItsLatencyThroughThePassBand) {
    // 0.45 of the input rate and below: the round trip gives the input back, delayed, within 0.1 dB.
    for (const int factor : factors)
        for (const int cyclesPerPeriod : {1, 12, 48, 100, 115}) {
            const double cycles = static_cast<double>(cyclesPerPeriod) / period;
            SCOPED_TRACE(::testing::Message() << factor << "x, " << cycles << " cycles/sample");
            Oversampler os(256);
            os.setFactor(factor);
            const std::vector<double> in = sine(cycles, 16 * period);
            const std::vector<double> out = down(os, up(os, in, 256), 256);
            const int latency = Oversampler::latencyOf(factor);
            EXPECT_NEAR(20.0 * std::log10(amplitudeAt(out, cycles, 8 * period)), 0.0, 0.1);
            double worst = 0.0;
            for (std::size_t n = 8 * period; n < in.size(); ++n)
                worst = std::max(worst, std::fabs(out[n] - in[n - static_cast<std::size_t>(latency)]));
            EXPECT_LT(worst, 0.012);  // 0.1 dB of the amplitude: no other lag comes close
        }
}

TEST(Oversampler, ImagesOfTheUpsampledSignalAreAtLeast90DbDown) {
    for (const int factor : factors)
        for (const int cyclesPerPeriod : {5, 60, 115}) {
            const double cycles = static_cast<double>(cyclesPerPeriod) / period;
            SCOPED_TRACE(::testing::Message() << factor << "x, " << cycles << " cycles/sample");
            Oversampler os(256);
            os.setFactor(factor);
            const std::vector<double> high = up(os, sine(cycles, 16 * period), 256);
            const int window = 8 * period * factor;
            // The images lie at j ± cycles input rates, j = 1 .. factor/2, in cycles of the high rate.
            for (int j = 1; j <= factor / 2; ++j) {
                for (const double image : {j - cycles, j + cycles}) {
                    if (image >= factor / 2.0) continue;
                    EXPECT_LT(amplitudeAt(high, image / factor, window), std::pow(10.0, -90.0 / 20.0)) << image;
                }
            }
            EXPECT_NEAR(amplitudeAt(high, cycles / factor, window), 1.0, 0.012);
        }
}

TEST(Oversampler, WhatWouldFoldBelowTheBandEdgeIsAtLeast90DbDown) {
    // High-rate tones from 0.55 of the input rate up to the high rate's Nyquist frequency.
    for (const int factor : factors)
        for (const double inputRates : {0.55, 0.7, 1.0, 1.45, 1.9, 2.6, 3.5, 3.99}) {
            if (inputRates >= factor / 2.0) continue;
            SCOPED_TRACE(::testing::Message() << factor << "x, " << inputRates << " input rates");
            Oversampler os(256);
            os.setFactor(factor);
            const std::vector<double> out = down(os, sine(inputRates / factor, 16 * period * factor), 256);
            double peak = 0.0;
            for (std::size_t n = 8 * period; n < out.size(); ++n) peak = std::max(peak, std::fabs(out[n]));
            EXPECT_LT(peak, std::pow(10.0, -90.0 / 20.0));
        }
}

TEST(Oversampler, GivesTheSameSamplesHoweverTheStreamIsSplit) {
    std::vector<double> in = sine(0.013, 1000);
    for (std::size_t n = 0; n < in.size(); n += 97) in[n] += 0.5;
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    for (const bool wide : {false, true}) {
        if (wide && !avx2) continue;
        for (const int factor : factors) {
            SCOPED_TRACE(::testing::Message() << factor << "x" << (wide ? ", wide" : ""));
            Oversampler whole(256, wide), single(256, wide);
            whole.setFactor(factor);
            single.setFactor(factor);
            const std::vector<double> a = down(whole, up(whole, in, 256), 256);
            const std::vector<double> b = down(single, up(single, in, 1), 1);
            ASSERT_EQ(a, b);
        }
    }
}

TEST(Oversampler, ReportsAChainsWholeSampleDelayInItsLatency) {
    // What runs between the up- and the downsampling delays by `chainDelay` high-rate samples: the
    // pad rounds the trip to whole input samples and the latency says how many.
    for (const int factor : factors)
        for (const int chainDelay : {1, 3, 8}) {
            SCOPED_TRACE(::testing::Message() << factor << "x, chain delay " << chainDelay);
            Oversampler os(256);
            os.setFactor(factor, chainDelay);
            const std::vector<double> in = sine(12.0 / period, 16 * period);
            std::vector<double> high = up(os, in, 256);
            high.insert(high.begin(), static_cast<std::size_t>(chainDelay), 0.0);
            high.resize(in.size() * static_cast<std::size_t>(factor));
            const std::vector<double> out = down(os, high, 256);
            const int latency = Oversampler::latencyOf(factor, chainDelay);
            EXPECT_GT(latency, Oversampler::latencyOf(factor) - 1);
            double worst = 0.0;
            for (std::size_t n = 8 * period; n < in.size(); ++n)
                worst = std::max(worst, std::fabs(out[n] - in[n - static_cast<std::size_t>(latency)]));
            EXPECT_LT(worst, 1e-3);
        }
}

TEST(Oversampler, TheWidePathAgreesWithTheBaselineWithin1e12OfPeak) {
    // The AVX2 branches differ from the SSE2 ones only in rounding; on a processor without AVX2
    // there is nothing to compare.
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma")) GTEST_SKIP() << "no AVX2 and FMA here";
    std::vector<double> in = sine(0.0371, 3000);
    for (std::size_t n = 0; n < in.size(); n += 37) in[n] += 0.7;  // edges that reach every tap
    for (const int factor : factors)
        for (const int chunk : {256, 61, 1}) {
            SCOPED_TRACE(::testing::Message() << factor << "x, calls of " << chunk);
            Oversampler baseline(256, false), wide(256, true);
            baseline.setFactor(factor);
            wide.setFactor(factor);
            const std::vector<double> highBaseline = up(baseline, in, chunk);
            const std::vector<double> highWide = up(wide, in, chunk);
            const std::vector<double> outBaseline = down(baseline, highBaseline, chunk);
            const std::vector<double> outWide = down(wide, highWide, chunk);
            double peak = 0.0, worstHigh = 0.0, worstOut = 0.0;
            for (const double x : highBaseline) peak = std::max(peak, std::fabs(x));
            for (std::size_t n = 0; n < highWide.size(); ++n)
                worstHigh = std::max(worstHigh, std::fabs(highWide[n] - highBaseline[n]));
            for (std::size_t n = 0; n < outWide.size(); ++n)
                worstOut = std::max(worstOut, std::fabs(outWide[n] - outBaseline[n]));
            EXPECT_LE(worstHigh, 1e-12 * peak);
            EXPECT_LE(worstOut, 1e-12 * peak);
            EXPECT_GT(worstHigh + worstOut, 0.0) << "the wide path did not run";
        }
}
