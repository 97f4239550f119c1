// The embedded impulse data: every property the library promises, checked on all 164 tables, and
// the choice of band by sample rate.
#include "cabinet/ImpulseLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// The helpers below scan every one of these samples in each table.
constexpr int length = ImpulseLibrary::impulseLength;
// Band indices as bandForRate returns them: rates up to 44100 give 0, up to 48000 give 1, up to
// 88200 give 2, and up to 96000 give 3.
constexpr int band44 = 0, band48 = 1, band88 = 2, band96 = 3;

// Linear search by exact string match; a missing name records a non-fatal failure and yields model
// 0, so the calling test goes on and reports against that model.
int modelNamed(const char* name) {
    for (int model = 0; model < ImpulseLibrary::modelCount; ++model)
        if (std::strcmp(ImpulseLibrary::modelNames[model], name) == 0) return model;
    ADD_FAILURE() << "no model " << name;
    return 0;
}

int peakIndex(const double* table) {
    int best = 0;
    // Strict comparison keeps the earliest of equal magnitudes, so for samples {0.3, -0.5, 0.5}
    // the result is 1.
    for (int i = 1; i < length; ++i)
        if (std::fabs(table[i]) > std::fabs(table[best])) best = i;
    return best;
}

/// Number of samples up to and including the last non-zero one.
int responseLength(const double* table) {
    // Walks back over trailing exact zeros: a table ending in a non-zero sample gives `length`,
    // and an all-zero table gives 0.
    int end = length;
    while (end > 0 && table[end - 1] == 0.0) --end;
    return end;
}

/// Magnitude of the table's spectrum at one frequency, in dB.
double levelDb(const double* table, double rate, double hz) {
    std::complex<double> sum;
    // Evaluates the spectrum directly at `hz` rather than on an FFT grid, so any frequency can be
    // probed at the cost of one pass over the table per call.
    for (int n = 0; n < length; ++n) sum += table[n] * std::polar(1.0, -2.0 * 3.141592653589793 * hz * n / rate);
    return 20.0 * std::log10(std::abs(sum));
}

/// Mean level over log-spaced points between two frequencies, in dB.
double meanLevelDb(const double* table, double rate, double fromHz, double toHz) {
    double sum = 0.0;
    const int points = 24;
    // Point p lies at fromHz * (toHz / fromHz)^(p / 23), so p = 0 is exactly fromHz and p = 23 is
    // exactly toHz; the result is the mean of the dB values, not the dB of a mean.
    for (int p = 0; p < points; ++p) sum += levelDb(table, rate, fromHz * std::pow(toHz / fromHz, p / (points - 1.0)));
    return sum / points;
}

TEST(ImpulseLibrary, BandForRateSplitsAtTheBandRates) {
    struct Case {
        int rate;
        std::optional<int> band;
    };
    // Each band rate maps to its own band and one hertz above it moves to the next; nothing above
    // 96000 has a band.
    const Case cases[] = {{8000, 0},
                          {22050, 0},
                          {32000, 0},
                          {44100, 0},
                          {44101, 1},
                          {48000, 1},
                          {48001, 2},
                          {88200, 2},
                          {88201, 3},
                          {96000, 3},
                          {96001, std::nullopt},
                          {192000, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(ImpulseLibrary::bandForRate(c.rate), c.band);
    }
}

TEST(ImpulseLibrary, EveryTablePeaksNearHalfScaleWithBothSignsAmongModels) {
    // These two models are held to their own peak levels instead of the common range.
    const int quiet = modelNamed("CV9525"), softer = modelNamed("V9525");
    int positive = 0, negative = 0;
    for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
        for (int band = 0; band < ImpulseLibrary::bandCount; ++band) {
            SCOPED_TRACE(testing::Message() << ImpulseLibrary::modelNames[model] << " band " << band);
            const double* table = ImpulseLibrary::table(model, band);
            const double peak = std::fabs(table[peakIndex(table)]);
            if (model == quiet) {
                EXPECT_NEAR(peak, 0.36, 0.01);
            } else if (model == softer) {
                EXPECT_NEAR(peak, 0.47, 0.01);
            } else {
                EXPECT_GE(peak, 0.490);
                EXPECT_LE(peak, 0.513);
            }
        }
        // The sign tally uses only the 44.1 kHz table of each model, so it counts models rather
        // than tables.
        const double* table = ImpulseLibrary::table(model, band44);
        (table[peakIndex(table)] > 0.0 ? positive : negative) += 1;
    }
    EXPECT_GE(positive, 10);
    EXPECT_GE(negative, 10);
}

TEST(ImpulseLibrary, TablesCarryTheirResponseForTheStatedLengths) {
    for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
        SCOPED_TRACE(ImpulseLibrary::modelNames[model]);
        const int length44 = responseLength(ImpulseLibrary::table(model, band44));
        EXPECT_GE(length44, 1915);
        EXPECT_LE(length44, 2162);
        EXPECT_GE(responseLength(ImpulseLibrary::table(model, band48)), 2085);
        // A non-zero last sample means the response in these two bands fills the whole table.
        EXPECT_NE(ImpulseLibrary::table(model, band88)[length - 1], 0.0);
        EXPECT_NE(ImpulseLibrary::table(model, band96)[length - 1], 0.0);
    }
}

TEST(ImpulseLibrary, DoubleRateTablesHoldTheSameResponseOnTheirEvenSamples) {
    struct Pair {
        int base, doubled;
        double tolerance;
    };
    // Each pair gets its own tolerance, with the 48k/96k pair held far tighter than the
    // 44.1k/88.2k pair.
    for (const Pair pair : {Pair{band44, band88, 5e-4}, Pair{band48, band96, 3e-7}}) {
        for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
            SCOPED_TRACE(testing::Message() << ImpulseLibrary::modelNames[model] << " band " << pair.doubled);
            const double* base = ImpulseLibrary::table(model, pair.base);
            const double* doubled = ImpulseLibrary::table(model, pair.doubled);
            double worst = 0.0;
            // doubled[2m] is compared with base[m] only while 2m stays inside the table, so only
            // the first half of each base table is checked.
            for (int m = 0; 2 * m < length; ++m) worst = std::max(worst, std::fabs(doubled[2 * m] - base[m]));
            EXPECT_LT(worst, pair.tolerance);
        }
    }
}

TEST(ImpulseLibrary, MainPeaksSitEarlyExceptTheDistantMic) {
    const int distant = modelNamed("RAD2540");
    for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
        SCOPED_TRACE(ImpulseLibrary::modelNames[model]);
        if (model == distant) {
            // The distant model is checked only in the 44.1 kHz band, and its peak must sit at
            // exactly index 150.
            EXPECT_EQ(peakIndex(ImpulseLibrary::table(model, band44)), 150);
            continue;
        }
        EXPECT_LT(peakIndex(ImpulseLibrary::table(model, band44)), 128);
        EXPECT_LT(peakIndex(ImpulseLibrary::table(model, band48)), 128);
    }
}

TEST(ImpulseLibrary, DefaultModelBeginsWithItsKnownSamples) {
    const double* table = ImpulseLibrary::table(ImpulseLibrary::defaultModel, band44);
    // The expected samples are given to six decimals, which the 5e-7 tolerance matches.
    const double expected[] = {0, 0, 0, 0, 0.000008, 0.025624, 0.041379, -0.011648, -0.142130};
    for (int n = 0; n < 9; ++n) EXPECT_NEAR(table[n], expected[n], 5e-7) << "sample " << n;
    EXPECT_EQ(peakIndex(table), 19);
    // The peak at index 19 is negative, so this model counts toward the negative tally above.
    EXPECT_NEAR(table[19], -0.502912, 5e-7);
    EXPECT_STREQ(ImpulseLibrary::modelNames[ImpulseLibrary::defaultModel], "BR60");
}

TEST(ImpulseLibrary, ModelsDifferFromEachOtherExceptTheTwinBassCabinet) {
    const int twinA = modelNamed("SSS1"), twinB = modelNamed("SSS2");
    for (int band = 0; band < ImpulseLibrary::bandCount; ++band) {
        const double* a = ImpulseLibrary::table(twinA, band);
        const double* b = ImpulseLibrary::table(twinB, band);
        // ASSERT stops the test at the first differing sample rather than listing every mismatch.
        for (int n = 0; n < length; ++n) ASSERT_NEAR(a[n], b[n], 5e-7) << "band " << band << " sample " << n;
    }
    // Every unordered pair except the twins is compared in the 48 kHz band only, by largest sample
    // difference.
    for (int first = 0; first < ImpulseLibrary::modelCount; ++first)
        for (int second = first + 1; second < ImpulseLibrary::modelCount; ++second) {
            if (first == twinA && second == twinB) continue;
            const double* a = ImpulseLibrary::table(first, band48);
            const double* b = ImpulseLibrary::table(second, band48);
            double difference = 0.0;
            for (int n = 0; n < length; ++n) difference = std::max(difference, std::fabs(a[n] - b[n]));
            EXPECT_GT(difference, 0.05) << ImpulseLibrary::modelNames[first] << " vs "
                                        << ImpulseLibrary::modelNames[second];
        }
}

TEST(ImpulseLibrary, ResponsesHaveACabinetShape) {
    // well below the speaker resonance the level falls far under the low-end bump, and above the
    // cone's range far under the body of the response
    for (int model = 0; model < ImpulseLibrary::modelCount; ++model) {
        SCOPED_TRACE(ImpulseLibrary::modelNames[model]);
        const double* table = ImpulseLibrary::table(model, band48);
        double lowBump = -1e9;
        // The frequency steps up by a factor of 1.05 from 60 Hz, giving about 33 points below 300
        // Hz, and keeps the loudest.
        for (double hz = 60.0; hz <= 300.0; hz *= 1.05) lowBump = std::max(lowBump, levelDb(table, 48000.0, hz));
        EXPECT_LT(levelDb(table, 48000.0, 25.0), lowBump - 12.0);
        // The 11 to 16 kHz mean must sit at least 20 dB under the 150 Hz to 4 kHz mean.
        EXPECT_LT(meanLevelDb(table, 48000.0, 11000.0, 16000.0), meanLevelDb(table, 48000.0, 150.0, 4000.0) - 20.0);
    }
}

}  // namespace
