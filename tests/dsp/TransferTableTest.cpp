#include "dsp/PairedUnits.h"
#include "dsp/TransferTable.h"
#include "dsp/TubeCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

struct Curve {
    const char* name;
    const double* points;
    std::int32_t entries;
    double scale;
};

const Curve stage1{"stage 1", stage1CurvePoints.data(), 101, stage1CurveScale};
const Curve stage2{"stage 2", stage2CurvePoints.data(), 101, stage2CurveScale};
const Curve power{"power", powerCurvePoints.data(), 51, powerCurveScale};

double shape(const Curve& curve, double x) {
    TransferTable table(curve.entries, curve.points, curve.scale);
    table.processSample(x);
    return table.output();
}

}  // namespace

TEST(TransferTable, InterpolatesAndExtrapolatesTheCurves) {
    struct Row {
        const Curve& curve;
        double x, expected, tolerance;
    };
    const Row rows[] = {
        {stage1, -1.0, 0.5894336, 0.0},
        {stage1, 0.0, 2.6067e-07, 1e-15},
        {stage1, 1.0, -1.0, 0.0},  // last segment with fraction 1 lands on the last entry exactly
        {stage1, 0.01, (2.6067e-07 - 0.0386518) / 2.0, 1e-15},  // halfway between entries 50 and 51
        {stage1, 0.5, -0.765945, 1e-15},
        {stage1, 1.02, -1.005454, 1e-12},  // one index past the end, along the last segment
        {stage1, -1.5, 0.5894336, 0.0},    // the first segment is flat
        {stage1, -40.0, 0.5894336, 0.0},
        {stage2, -1.0, 0.8197962, 0.0},
        {stage2, 0.0, 2.084124e-07, 1e-15},
        {stage2, 1.0, -1.0, 0.0},
        {power, -1.0, 1.0, 0.0},
        {power, 0.0, -0.00107028, 1e-15},
        {power, 0.02, (-0.00107028 - 0.0713991) / 2.0, 1e-15},
        {power, 1.0, -1.0, 0.0},
        {power, -1.04, 1.024497, 1e-12},  // the power curve keeps rising below −1
        {power, -1.2, 1.122485, 1e-12},
        {power, 1.04, -1.02449, 1e-12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.curve.name << " curve at " << row.x);
        EXPECT_NEAR(shape(row.curve, row.x), row.expected, row.tolerance);
    }
}

TEST(TransferTable, PassesThroughEveryEntry) {
    for (const Curve& curve : {stage1, stage2, power}) {
        SCOPED_TRACE(curve.name);
        for (std::int32_t i = 0; i < curve.entries; ++i)
            EXPECT_NEAR(shape(curve, i / curve.scale - 1.0), curve.points[i], 1e-12) << "entry " << i;
    }
}

// Inputs far outside ±1 keep following the end segments (no wrap-around to another segment).
TEST(TransferTable, HugeInputsFollowTheEndSegments) {
    struct Row {
        const Curve& curve;
        double x, low, high;
    };
    const Row rows[] = {
        {stage1, 1e10, -3e9, -2.5e9},  // last slope −0.005454 per index, 50 indices per unit
        {stage1, -1e10, 0.5894336, 0.5894336},
        {stage2, 3e9, -4e8, -3e8},
        {power, 1e10, -7e9, -5e9},
        {power, -1e10, 5e9, 7e9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.curve.name << " curve at " << row.x);
        const double y = shape(row.curve, row.x);
        EXPECT_GE(y, row.low);
        EXPECT_LE(y, row.high);
    }
}

namespace {

/// The curve's mean between two inputs by the midpoint rule on a fine grid (the reference); over a
/// span too small for a grid, the curve at its middle (within the span times the curve's slope).
double numericMean(const Curve& curve, double from, double to) {
    if (std::fabs(to - from) < 1e-6) return shape(curve, 0.5 * (from + to));
    constexpr int steps = 200000;
    double sum = 0.0;
    for (int k = 0; k < steps; ++k) sum += shape(curve, from + (to - from) * (k + 0.5) / steps);
    return sum / steps;
}

/// A table taking the mean over each step, its previous input set to `from`, then given `to`.
double stepMean(const Curve& curve, const double* integrals, double from, double to) {
    TransferTable table(curve.entries, curve.points, curve.scale);
    table.setAntialiasing(integrals);
    table.processSample(from);
    table.processSample(to);
    return table.output();
}

constexpr auto stage1Integrals = curveIntegrals(stage1CurvePoints);
constexpr auto stage2Integrals = curveIntegrals(stage2CurvePoints);
constexpr auto powerIntegrals = curveIntegrals(powerCurvePoints);

}  // namespace

TEST(TransferTable, WithItsIntegralsItGivesTheCurvesMeanOverEachStep) {
    struct Row {
        const Curve& curve;
        const double* integrals;
        double from, to, tolerance;
    };
    const Row rows[] = {
        {stage1, stage1Integrals.data(), 0.101, 0.109, 1e-12},  // within one segment: the midpoint's value
        {stage1, stage1Integrals.data(), -0.3, 0.7, 1e-9},      // across many segments
        {stage1, stage1Integrals.data(), 0.7, -0.3, 1e-9},      // the same span backwards
        {stage1, stage1Integrals.data(), 0.3, 0.3, 0.0},        // no step: the curve itself
        // tiny steps across a knot: no cancellation, however small the step
        {stage1, stage1Integrals.data(), 0.3 - 1e-15, 0.3 + 1e-15, 1e-14},
        {stage2, stage2Integrals.data(), 0.3 - 1e-9, 0.3 + 3e-9, 1e-8},
        {stage2, stage2Integrals.data(), -0.98, 0.95, 1e-9},
        {stage2, stage2Integrals.data(), 0.9, 1.3, 1e-9},  // beyond +1 along the last segment
        {power, powerIntegrals.data(), -1.4, -0.9, 1e-9},  // below −1 along the first segment
        {power, powerIntegrals.data(), -1.5, 1.5, 1e-9},   // over the whole curve and past both ends
        {power, powerIntegrals.data(), 0.04 + 1e-13, 0.04, 1e-12},
        {power, powerIntegrals.data(), 0.04 + 1e-4, 0.04 - 1e-4, 1e-12},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.curve.name << " curve from " << row.from << " to " << row.to);
        EXPECT_NEAR(stepMean(row.curve, row.integrals, row.from, row.to), numericMean(row.curve, row.from, row.to),
                    row.tolerance);
    }
}

TEST(TransferTable, WithoutItsIntegralsItIsThePlainCurveAgain) {
    // Switched on and off again, the table maps each input through the curve as it always did.
    TransferTable table(101, stage1CurvePoints.data(), stage1CurveScale);
    table.setAntialiasing(stage1Integrals.data());
    table.processSample(0.5);
    table.processSample(-0.25);
    EXPECT_NE(table.output(), shape(stage1, -0.25));
    table.setAntialiasing(nullptr);
    for (const double x : {-0.25, 0.7, -1.3}) {
        table.processSample(x);
        EXPECT_EQ(table.output(), shape(stage1, x)) << x;
    }
}

namespace {

/// A stream of inputs that takes every kind of step: long ones across many segments, steps within
/// one segment, tiny steps across knots, none at all, and inputs far beyond ±1.
std::vector<double> everyKindOfStep(const Curve& curve) {
    std::vector<double> inputs;
    for (int n = 0; n < 400; ++n) inputs.push_back(1.3 * std::sin(0.07 * n) * std::cos(0.011 * n));
    const double knot = 37.0 / curve.scale - 1.0;
    for (const double offset :
         {-1e-15, 1e-15, 0.0, 0.0, -3e-3, 2e-3, 1e-9, -1e-9, 0.2 / curve.scale, -0.3 / curve.scale})
        inputs.push_back(knot + offset);
    for (const double x : {40.0, 41.0, -60.0, -60.5, 0.5, 0.5, 0.5 + 1e-13, -1.0, -1.0 - 1e-12}) inputs.push_back(x);
    for (int n = 0; n < 200; ++n) inputs.push_back(0.9 * std::sin(0.002 * n));
    return inputs;
}

}  // namespace

TEST(TransferTable, OneReadPerStepGivesTheSegmentBySegmentMeanWithin1e12) {
    // Each step's mean from the running integral kept from the previous step, against the mean
    // worked out segment by segment from both ends.
    for (const auto& [curve, integrals] :
         {std::pair{stage1, stage1Integrals.data()}, std::pair{stage2, stage2Integrals.data()},
          std::pair{power, powerIntegrals.data()}}) {
        SCOPED_TRACE(curve.name);
        TransferTable table(curve.entries, curve.points, curve.scale);
        table.setAntialiasing(integrals);
        double previous = 0.0;
        for (const double x : everyKindOfStep(curve)) {
            table.processSample(x);
            const double expected = transfer_curve::meanBetween(
                curve.points, integrals, curve.entries - 2, (previous + 1.0) * curve.scale, (x + 1.0) * curve.scale);
            EXPECT_NEAR(table.output(), expected, 1e-12 * std::max(1.0, std::fabs(expected)))
                << previous << " to " << x;
            previous = x;
        }
    }
}

TEST(TransferTable, PairedTablesTakeEachLanesStepsBitForBit) {
    // Two tables side by side in one register, each lane its own stream (one of them shifted so the
    // lanes' cases differ), give what each table gives on its own, in both modes.
    for (const auto& [curve, integrals] :
         {std::pair{stage1, stage1Integrals.data()}, std::pair{stage2, stage2Integrals.data()},
          std::pair{power, powerIntegrals.data()}})
        for (const bool means : {false, true}) {
            SCOPED_TRACE(testing::Message() << curve.name << (means ? ", means" : ", plain"));
            const std::vector<double> inputs = everyKindOfStep(curve);
            TransferTable left(curve.entries, curve.points, curve.scale), right = left;
            left.setAntialiasing(means ? integrals : nullptr);
            right.setAntialiasing(means ? integrals : nullptr);
            TransferTable pairedLeft = left, pairedRight = right;
            for (std::size_t n = 0; n < inputs.size(); ++n) {
                const double l = inputs[n], r = inputs[(n + 7) % inputs.size()];
                left.processSample(l);
                right.processSample(r);
                SamplePair out;
                if (means) {
                    TransferTablePair<true> pair(pairedLeft, pairedRight);
                    out = pair.process(makePair(l, r));
                    pair.store(pairedLeft, pairedRight);
                } else {
                    TransferTablePair<false> pair(pairedLeft, pairedRight);
                    out = pair.process(makePair(l, r));
                    pair.store(pairedLeft, pairedRight);
                }
                ASSERT_EQ(leftOf(out), left.output()) << "step " << n;
                ASSERT_EQ(rightOf(out), right.output()) << "step " << n;
            }
        }
}
