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
    for (const int factor : factors) {
        SCOPED_TRACE(factor);
        Oversampler whole(256), single(256);
        whole.setFactor(factor);
        single.setFactor(factor);
        const std::vector<double> a = down(whole, up(whole, in, 256), 256);
        const std::vector<double> b = down(single, up(single, in, 1), 1);
        ASSERT_EQ(a, b);
    }
}
