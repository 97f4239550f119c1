/*
 * Tests the tapers mappings between a normalised travel in [0, 1] and a plain value in [minimum,
 * maximum] for the linear, log, anti-log and volt/octave tapers. Each test is table-driven. The
 * tables cover known forward points and inverse points, round trips over 201 steps that must also
 * rise monotonically, and single-precision variants checked against the core mappings. A last
 * table checks that the single-precision volt/octave inverse limits its result. Each row runs
 * under SCOPED_TRACE, so a failure names its taper, range and input.
 */
#include "parameters/Tapers.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

// Plain bounds of a parameter, passed as the minimum and maximum arguments of every tapers call.
struct Range {
    double minimum;
    double maximum;
};

TEST(Tapers, KnownPointsOfEveryTaper) {
    struct Row {
        ValueTaper taper;
        Range range;
        double normalized;
        double plain;
        // Absolute bound for EXPECT_NEAR; 0.0 demands an exact result, used for endpoints and for
        // clamped or unknown-taper cases.
        double tolerance;
    };
    // Volt/octave at half travel gives the geometric middle: sqrt(300 * 3000) = 300 * sqrt(10) ≈
    // 948.68, and sqrt(0.02 * 2.0) = 0.2.
    const double sqrt10 = std::sqrt(10.0);
    const Row rows[] = {
        {linearTaper, {0.1, 1.0}, 0.0, 0.1, 0.0},
        {linearTaper, {0.1, 1.0}, 0.5, 0.55, 1e-15},
        {linearTaper, {0.1, 1.0}, 1.0, 1.0, 1e-15},
        // log: 87.5377 % of the range at half travel
        {logTaper, {0.0, 1.0}, 0.0, 0.0, 0.0},
        {logTaper, {0.0, 1.0}, 0.5, 0.875377, 5e-7},
        {logTaper, {0.0, 1.0}, 1.0, 1.0, 0.0},
        {logTaper, {100.0, 300.0}, 0.5, 100.0 + 200.0 * 0.875377, 1e-4},
        // anti-log: 12.4624 % at half travel
        {antiLogTaper, {0.0, 1.0}, 0.0, 0.0, 0.0},
        {antiLogTaper, {0.0, 1.0}, 0.5, 0.124624, 5e-7},
        {antiLogTaper, {0.0, 1.0}, 1.0, 1.0, 0.0},
        {antiLogTaper, {-18.0, 18.0}, 0.5, -18.0 + 36.0 * 0.124624, 1e-4},
        // volt/octave: the geometric middle at half travel
        {voltOctaveTaper, {300.0, 3000.0}, 0.0, 300.0, 0.0},
        {voltOctaveTaper, {300.0, 3000.0}, 0.5, 300.0 * sqrt10, 1e-9},
        {voltOctaveTaper, {300.0, 3000.0}, 1.0, 3000.0, 1e-9},
        {voltOctaveTaper, {0.02, 2.0}, 0.5, 0.2, 1e-15},
        // no clamping for linear and volt/octave; clamping for log and anti-log
        {linearTaper, {0.0, 10.0}, 1.5, 15.0, 1e-12},
        {voltOctaveTaper, {1.0, 4.0}, 1.5, 8.0, 1e-12},
        {voltOctaveTaper, {1.0, 4.0}, -0.5, 0.5, 1e-12},
        {logTaper, {0.0, 10.0}, 1.5, 10.0, 0.0},
        {logTaper, {0.0, 10.0}, -0.5, 0.0, 0.0},
        {antiLogTaper, {0.0, 10.0}, 2.0, 10.0, 0.0},
        {antiLogTaper, {0.0, 10.0}, -1.0, 0.0, 0.0},
        {logTaper, {0.0, 10.0}, std::numeric_limits<double>::quiet_NaN(), 0.0, 0.0},
        // a zero minimum at x = 0 must not produce 0 * inf
        {voltOctaveTaper, {0.0, 4.0}, 0.0, 0.0, 0.0},
        // an unknown taper maps everything to 0
        {static_cast<ValueTaper>(7), {1.0, 4.0}, 0.5, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        // SCOPED_TRACE attaches the row's taper, range and input to any failure inside the loop,
        // so one failing row among many is identifiable.
        SCOPED_TRACE(testing::Message() << "taper " << row.taper << " [" << row.range.minimum << ", "
                                        << row.range.maximum << "] at " << row.normalized);
        EXPECT_NEAR(tapers::toPlain(row.taper, row.normalized, row.range.minimum, row.range.maximum), row.plain,
                    row.tolerance);
    }
}

TEST(Tapers, InversesOfTheShapedPoints) {
    struct Row {
        ValueTaper taper;
        Range range;
        double plain;
        double normalized;
        double tolerance;
    };
    // The plain values here are forward images of half travel. The expected normalised values pin
    // the log and anti-log inverses' drift to 1e-9, so any change to either inverse formula shows
    // up.
    const Row rows[] = {
        // the log and anti-log inverses miss the forward maps by about 2.4e-4
        {logTaper, {0.0, 1.0}, 0.875376558980341, 0.500241687, 1e-9},
        {antiLogTaper, {0.0, 1.0}, 0.12462395756436019, 0.499759752, 1e-9},
        {logTaper, {0.0, 1.0}, -0.2, 0.0, 0.0},
        {logTaper, {0.0, 1.0}, 1.2, 1.0, 0.0},
        {antiLogTaper, {0.0, 1.0}, 1.0, 1.0, 0.0},
        {voltOctaveTaper, {300.0, 3000.0}, 948.6832980505138, 0.5, 1e-12},
        {voltOctaveTaper, {300.0, 3000.0}, 30.0, -1.0, 1e-12},  // not clamped
        {voltOctaveTaper, {0.0, 3000.0}, 42.0, 42.0, 0.0},      // zero minimum: the value itself
        {linearTaper, {-18.0, 18.0}, 27.0, 1.25, 1e-12},        // not clamped
        {static_cast<ValueTaper>(-1), {0.0, 1.0}, 0.5, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "taper " << row.taper << " plain " << row.plain);
        EXPECT_NEAR(tapers::toNormalized(row.taper, row.plain, row.range.minimum, row.range.maximum), row.normalized,
                    row.tolerance);
    }
}

TEST(Tapers, RoundTripsOverTheTravel) {
    struct Row {
        ValueTaper taper;
        Range range;
        double tolerance;  // largest normalised drift of plain-and-back
    };
    // The 2.6e-4 bounds for log and anti-log sit just above their inverses' drift of about 2.4e-4;
    // linear and volt/octave invert almost exactly.
    const Row rows[] = {
        {linearTaper, {0.1, 1.0}, 1e-12},
        {voltOctaveTaper, {2.5, 50.0}, 1e-12},
        {logTaper, {0.0, 30.0}, 2.6e-4},
        {antiLogTaper, {35.0, 200.0}, 2.6e-4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "taper " << row.taper);
        // Starting at minus infinity lets step 0 pass the monotonicity check whatever its plain
        // value.
        double previousPlain = -std::numeric_limits<double>::infinity();
        // 201 points, x = 0, 0.005, ..., 1, both ends included.
        for (int step = 0; step <= 200; ++step) {
            const double x = step / 200.0;
            const double plain = tapers::toPlain(row.taper, x, row.range.minimum, row.range.maximum);
            EXPECT_GE(plain, previousPlain) << "mapping must rise monotonically, x " << x;
            previousPlain = plain;
            EXPECT_NEAR(tapers::toNormalized(row.taper, plain, row.range.minimum, row.range.maximum), x, row.tolerance)
                << "x " << x;
        }
    }
}

TEST(Tapers, SinglePrecisionStepsAgreeWithTheCoreMappings) {
    struct Row {
        ValueTaper taper;
        Range range;
        // The single-precision variants take (value, minimum, maximum) with no taper argument, so
        // each row pairs the taper with its own two functions.
        double (*toPlainSingle)(double, double, double);
        double (*toNormalizedSingle)(double, double, double);
    };
    const Row rows[] = {
        {logTaper, {0.0, 10.0}, tapers::logToPlainSingle, tapers::logToNormalizedSingle},
        {antiLogTaper, {-18.0, 18.0}, tapers::antiLogToPlainSingle, tapers::antiLogToNormalizedSingle},
        {voltOctaveTaper, {300.0, 3000.0}, tapers::voltOctaveToPlainSingle, tapers::voltOctaveToNormalizedSingle},
        {voltOctaveTaper, {0.02, 2.0}, tapers::voltOctaveToPlainSingle, tapers::voltOctaveToNormalizedSingle},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "taper " << row.taper << " [" << row.range.minimum << ", "
                                        << row.range.maximum << "]");
        // The plain tolerance scales with the range: for [-18, 18] it is 1e-6 * 36 = 3.6e-5.
        // Normalised values all lie in [0, 1], so their tolerance stays 1e-6.
        const double span = row.range.maximum - row.range.minimum;
        for (int step = 0; step <= 100; ++step) {
            const double x = step / 100.0;
            const double corePlain = tapers::toPlain(row.taper, x, row.range.minimum, row.range.maximum);
            EXPECT_NEAR(row.toPlainSingle(x, row.range.minimum, row.range.maximum), corePlain, 1e-6 * span)
                << "x " << x;
            // Both inverses receive the same corePlain, so the check isolates precision
            // differences from the forward map's own drift.
            const double coreNormalized =
                tapers::toNormalized(row.taper, corePlain, row.range.minimum, row.range.maximum);
            EXPECT_NEAR(row.toNormalizedSingle(corePlain, row.range.minimum, row.range.maximum), coreNormalized, 1e-6)
                << "x " << x;
        }
    }
}

TEST(Tapers, SinglePrecisionVoltOctaveLimitsItsNormalisedValue) {
    struct Row {
        double plain;
        double normalized;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Inputs below 300 and inputs of 0, -5 or NaN must give 0. Inputs above 3000 must give 1. The
    // core toNormalized does not clamp: it maps 30 to -1.
    const Row rows[] = {{100.0, 0.0}, {299.0, 0.0}, {3001.0, 1.0}, {1e9, 1.0}, {0.0, 0.0}, {-5.0, 0.0}, {nan, 0.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "plain " << row.plain);
        // EXPECT_EQ is exact here, because every expected result is an endpoint.
        EXPECT_EQ(tapers::voltOctaveToNormalizedSingle(row.plain, 300.0, 3000.0), row.normalized);
    }
}

}  // namespace
