// The cabinet stage: each mode's combined response against a naive convolution of the table the
// host rate gets (the library's own at the band rates, a resampled one elsewhere, longer above
// 96 kHz), the latency and tail it reports, and the choice and level of the resampled tables.
#include "cabinet/Cabinet.h"
#include "cabinet/ResampledImpulses.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace {

/// The standard third-octave centres from 80 Hz up to `highest`.
std::vector<double> spectrumCentres(double highest) {
    std::vector<double> centres;
    for (int k = 19; std::pow(10.0, k / 10.0) <= highest * 1.01; ++k) centres.push_back(std::pow(10.0, k / 10.0));
    return centres;
}

constexpr int length = ImpulseLibrary::impulseLength;

/// y(t) = sum over i < count of x(t - lag - i) h(i).
std::vector<double> naiveConvolution(const std::vector<double>& x, const std::vector<double>& h, int count, int lag) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t)
        for (int i = 0; i < count && i < static_cast<int>(h.size()); ++i) {
            const long source = static_cast<long>(t) - lag - i;
            if (source >= 0) y[t] += x[static_cast<std::size_t>(source)] * h[static_cast<std::size_t>(i)];
        }
    return y;
}

/// The table a model plays at a rate, level correction included, as `count` samples.
std::vector<double> tableAt(int model, int rate, int count) {
    ResampledImpulses resampled(count);
    resampled.prepare(rate, count);
    ImpulseBuffer buffer(length);
    selectImpulse(&resampled, buffer, model, rate);
    std::vector<double> table(static_cast<std::size_t>(count), 0.0);
    for (int i = 0; i < count && i < buffer.length; ++i) table[static_cast<std::size_t>(i)] = buffer[i] * buffer.gain;
    return table;
}

/// The table "ZLCrude" plays at a rate: its taps, the last one weighted.
std::vector<double> crudeTableAt(int model, int rate) {
    std::vector<double> table = tableAt(model, rate, Cabinet::crudeTaps(rate));
    table.back() *= Cabinet::crudeLastTapWeight(rate);
    return table;
}

struct Output {
    std::vector<double> left, right;
};

Output run(Cabinet& cabinet, int mode, const std::vector<double>& left, const std::vector<double>& right) {
    Output out;
    for (std::size_t i = 0; i < left.size(); ++i) {
        double l = left[i], r = right[i];
        cabinet.process(mode, l, r);
        out.left.push_back(l);
        out.right.push_back(r);
    }
    return out;
}

double maxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

// "ZLNorm" puts every impulse sample at its own lag: the whole impulse at lag 0. "Norm" is its first
// 2048 (times the scale) samples at the block latency, "ZLCrude" its first 128 at a band rate and
// as many as cover the same time at its band elsewhere.
TEST(Cabinet, EveryModeIsANaiveConvolutionOfTheTableAtItsRate) {
    struct Row {
        int rate, scale;
    };
    const Row rows[] = {{44100, 1}, {96000, 1}, {22050, 1}, {192000, 2}, {384000, 4}};
    for (const Row& row : rows) {
        Cabinet cabinet(5, 5, 44100);
        ASSERT_TRUE(cabinet.reset(7, 36, row.rate));
        ASSERT_EQ(cabinet.scale(), row.scale);
        const int impulse = length * row.scale;
        const auto left = signals::noise(static_cast<std::size_t>(impulse + 1500), 3, 0.8);
        const auto right = signals::noise(left.size(), 4, 0.8);
        const auto leftTable = tableAt(7, row.rate, impulse);
        const auto rightTable = tableAt(36, row.rate, impulse);
        const auto leftCrude = crudeTableAt(7, row.rate);
        const auto rightCrude = crudeTableAt(36, row.rate);
        struct Mode {
            int mode, count, lag;
        };
        const Mode modes[] = {{Cabinet::zeroLatencyCrude, Cabinet::crudeTaps(row.rate), 0},
                              {Cabinet::normal, 2048 * row.scale, 128 * row.scale - 1},
                              {Cabinet::zeroLatencyNormal, impulse, 0}};
        for (const Mode& mode : modes) {
            SCOPED_TRACE(testing::Message() << row.rate << " Hz, mode " << mode.mode);
            cabinet.clear();
            const Output out = run(cabinet, mode.mode, left, right);
            const bool crude = mode.mode == Cabinet::zeroLatencyCrude;
            EXPECT_LT(
                maxDifference(out.left, naiveConvolution(left, crude ? leftCrude : leftTable, mode.count, mode.lag)),
                1e-9);
            EXPECT_LT(maxDifference(out.right,
                                    naiveConvolution(right, crude ? rightCrude : rightTable, mode.count, mode.lag)),
                      1e-9);
            EXPECT_EQ(cabinet.latency(mode.mode), mode.lag);
            EXPECT_EQ(cabinet.tail(mode.mode), mode.lag + mode.count);
        }
    }
}

TEST(Cabinet, RatesOutsideTheServedRangeAreRefusedAndChangeNothing) {
    Cabinet cabinet(5, 5, 44100);
    ASSERT_TRUE(cabinet.reset(5, 5, 48000));
    for (int rate : {0, 7999, 768001, -48000}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(cabinet.reset(9, 9, rate));
        EXPECT_EQ(cabinet.rate(), 48000);
        EXPECT_EQ(cabinet.latency(Cabinet::normal), 127);
    }
    for (int rate : {8000, 768000}) EXPECT_TRUE(cabinet.reset(5, 5, rate));
    EXPECT_EQ(cabinet.scale(), 8);
    EXPECT_EQ(cabinet.latency(Cabinet::normal), 1023);
    EXPECT_EQ(cabinet.tail(Cabinet::zeroLatencyNormal), 8 * length);
}

TEST(Cabinet, AModelChangeAtAResampledRateTakesTheNewTable) {
    // Both sides may switch on the audio thread; every model is ready at the rate.
    Cabinet cabinet(5, 5, 44100);
    ASSERT_TRUE(cabinet.reset(5, 5, 32000));
    cabinet.selectImpulses(0, 40);
    const auto left = signals::noise(200, 8), right = signals::noise(200, 9);
    const Output out = run(cabinet, Cabinet::zeroLatencyCrude, left, right);
    const int taps = Cabinet::crudeTaps(32000);
    EXPECT_LT(maxDifference(out.left, naiveConvolution(left, crudeTableAt(0, 32000), taps, 0)), 1e-12);
    EXPECT_LT(maxDifference(out.right, naiveConvolution(right, crudeTableAt(40, 32000), taps, 0)), 1e-12);
}

/// Power of a short impulse response averaged over the third-octave band around `centre`, in dB.
double thirdOctaveDb(const std::vector<double>& response, double rate, double centre) {
    const double low = centre / std::pow(2.0, 1.0 / 6.0), high = centre * std::pow(2.0, 1.0 / 6.0);
    constexpr int points = 24;
    double power = 0.0;
    for (int k = 0; k < points; ++k) {
        const double hz = low * std::pow(high / low, (k + 0.5) / points);
        std::complex<double> sum;
        for (std::size_t n = 0; n < response.size(); ++n)
            sum += response[n] * std::polar(1.0, -2.0 * 3.141592653589793 * hz * static_cast<double>(n) / rate);
        power += std::norm(sum);
    }
    return 10.0 * std::log10(power / points);
}

// "ZLCrude" off the band rates keeps the response it has at the band its table comes from: the
// same stretch of time of the same continuous response, within 1 dB in every third-octave band from
// 80 Hz to 5 kHz (or a quarter of the rate). At the band rates it stays the first 128 samples.
TEST(Cabinet, ZeroLatencyCrudeKeepsItsBandsResponseAtEveryRate) {
    for (const int rate : {44100, 48000, 88200, 96000}) {
        EXPECT_EQ(Cabinet::crudeTaps(rate), 128) << rate;
        EXPECT_EQ(Cabinet::crudeLastTapWeight(rate), 1.0) << rate;
    }
    const int rates[] = {8000,  11025, 16000, 22050,  24000,  32000,  37800,  46000,
                         64000, 72000, 92000, 120000, 176400, 192000, 250000, 384000};
    std::printf("  rate     taps  worst third-octave difference (dB)\n");
    for (const int rate : rates) {
        const int bandRate = ImpulseLibrary::bandRates[static_cast<std::size_t>(ResampledImpulses::sourceBand(rate))];
        Cabinet cabinet(0, 0, 44100);
        Cabinet band(0, 0, 44100);
        ASSERT_TRUE(band.reset(0, 0, bandRate));
        ASSERT_TRUE(cabinet.reset(0, 0, rate));
        double worst = 0.0;
        for (const int model : {0, 5, 16, 27, 36, 40}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, model " << model);
            const auto response = [model](Cabinet& c, int count) {
                c.selectImpulses(model, model);
                c.clear();
                std::vector<double> impulse(static_cast<std::size_t>(count), 0.0);
                impulse[0] = 1.0;
                return run(c, Cabinet::zeroLatencyCrude, impulse, impulse).left;
            };
            const auto here = response(cabinet, cabinet.tail(Cabinet::zeroLatencyCrude) + 8);
            const auto there = response(band, 128 + 8);
            double energy = 0.0;
            for (const double v : there) energy += v * v;
            if (energy < 1e-12) continue;  // a cabinet whose sound starts after 128 samples: silent in this mode
            for (const double centre : spectrumCentres(std::min(5000.0, rate / 4.0))) {
                const double difference = thirdOctaveDb(here, rate, centre) - thirdOctaveDb(there, bandRate, centre);
                EXPECT_NEAR(difference, 0.0, 1.0) << centre << " Hz";
                worst = std::max(worst, std::fabs(difference));
            }
        }
        std::printf("  %6d  %4d  %.2f\n", rate, Cabinet::crudeTaps(rate), worst);
    }
}

TEST(ResampledImpulses, TheNearestBandIsResampledAndBandRatesNeedNothing) {
    struct Row {
        int rate, band;
    };
    const Row rows[] = {{8000, 0},  {22050, 0}, {44101, 0}, {46000, 0},  {47000, 1}, {64000, 1},
                        {70000, 2}, {92000, 2}, {93000, 3}, {176400, 3}, {768000, 3}};
    for (const Row& row : rows) EXPECT_EQ(ResampledImpulses::sourceBand(row.rate), row.band) << row.rate;

    ResampledImpulses resampled(length);
    for (int rate : {44100, 48000, 88200, 96000}) {
        EXPECT_TRUE(resampled.prepare(rate, length));
        EXPECT_EQ(resampled.rate(), 0) << rate;
    }
    EXPECT_TRUE(resampled.prepare(32000, length));
    EXPECT_EQ(resampled.rate(), 32000);
    EXPECT_FALSE(resampled.prepare(0, length));
    EXPECT_EQ(resampled.rate(), 0);
}

/// Level of a table (level correction applied) at one frequency, in dB.
double levelDb(const std::vector<double>& table, double rate, double hz) {
    std::complex<double> sum;
    for (std::size_t n = 0; n < table.size(); ++n)
        sum += table[n] * std::polar(1.0, -2.0 * 3.141592653589793 * hz * static_cast<double>(n) / rate);
    return 20.0 * std::log10(std::abs(sum));
}

// A resampled table, with its level correction, has the response of the band it comes from. At the
// lowest rates the resampler's filter rings before an early onset, and what would fall before sample
// 0 is lost: "BR60" (onset 0.1 ms) is 0.25 dB off near 1 kHz at 8 kHz; the rest within 0.05 dB.
TEST(ResampledImpulses, ResampledTablesKeepTheirBandsResponse) {
    struct Row {
        int rate, band;
    };
    const Row rows[] = {{8000, 0}, {16000, 0}, {32000, 0}, {176400, 3}, {384000, 3}};
    for (const Row& row : rows)
        for (int model : {5, 16, 36}) {
            SCOPED_TRACE(testing::Message() << row.rate << " Hz, model " << model);
            const int bandRate = ImpulseLibrary::bandRates[static_cast<std::size_t>(row.band)];
            const int count = static_cast<int>(std::ceil(length * static_cast<double>(row.rate) / bandRate));
            const auto resampled = tableAt(model, row.rate, count);
            const auto band = tableAt(model, bandRate, length);
            for (double hz = 80.0; hz <= std::min(5000.0, row.rate / 4.0); hz *= 1.25)
                EXPECT_NEAR(levelDb(resampled, row.rate, hz), levelDb(band, bandRate, hz),
                            row.rate < 16000 ? 0.3 : 0.05)
                    << hz << " Hz";
        }
}

}  // namespace
