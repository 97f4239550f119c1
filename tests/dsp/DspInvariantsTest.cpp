// Invariants every DSP unit keeps: rest in silence, NaN not hidden, reset returns to rest, bounded
// input gives finite output. One loop over all units, so a new unit only needs a row.
#include "dsp/BiQuad.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/TransferTable.h"
#include "dsp/TubeCurves.h"
#include "dsp/TubeStage.h"
#include "dsp/VoicingDesigns.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Every unit runs at this rate except the two rows that pass 8000 to check designs near and above
// half of that rate.
constexpr double rate = 44100.0;

/// One unit under test, driven one sample at a time.
struct Unit {
    // process takes one input sample and returns the unit's output, and reset returns the unit to
    // rest. Wrapping each unit's own calling pattern this way lets the four tests below drive
    // every kind of unit through one loop.
    std::function<double(double)> process;
    std::function<void()> reset;
};

// The section is held by shared_ptr, so both lambdas capture the same object and a copied Unit
// still drives and resets that one section. design runs once, before any sample is processed.
Unit biQuadUnit(std::function<void(BiQuad&)> design) {
    auto section = std::make_shared<BiQuad>();
    design(*section);
    return {[section](double x) { return section->processSample(x); }, [section] { section->reset(); }};
}

// For stage types whose processSample returns nothing and whose result is read back through
// output(). Any type with processSample, output and reset fits.
template <typename Stage>
Unit stageUnit(std::shared_ptr<Stage> stage) {
    return {[stage](double x) {
                stage->processSample(x);
                return stage->output();
            },
            [stage] { stage->reset(); }};
}

// entries is the number of curve points handed to TransferTable along with points and scale.
Unit tableUnit(const double* points, std::int32_t entries, double scale) {
    auto table = std::make_shared<TransferTable>(entries, points, scale);
    return {[table](double x) {
                table->processSample(x);
                return table->output();
            },
            [table] { table->reset(); }};
}

struct Row {
    const char* name;
    std::function<Unit()> make;
    // Zero for the filters and stages, but for a table it is the middle point (index 50 of 101, 25
    // of 51). The test requires a table at rest with silent input to give exactly that point.
    double silentOutput;  ///< output for a silent input from rest
};

// The rows are built once. make builds a new unit on each call, so every test starts each unit
// from rest.
const std::vector<Row>& units() {
    static const std::vector<Row> rows = {
        {"BiQuad resonant low-pass",
         [] { return biQuadUnit([](BiQuad& s) { s.designAnalog(0, 0, 1e8, 1, 1e3, 1e8, rate); }); }, 0.0},
        {"BiQuad input filter",
         [] { return biQuadUnit([](BiQuad& s) { s.designAnalog(inputFilterPrototype(100, 0), rate); }); }, 0.0},
        {"BiQuad low shelf", [] { return biQuadUnit([](BiQuad& s) { s.designLowShelf(210, 9, rate); }); }, 0.0},
        {"BiQuad high shelf", [] { return biQuadUnit([](BiQuad& s) { s.designHighShelf(410, -6, rate); }); }, 0.0},
        {"StateVariableFilter notch",
         [] {
             // All four outputs are summed, so a NaN or runaway in any one of them shows in the
             // unit's output.
             auto filter = std::make_shared<StateVariableFilter>(533.0, rate, 1.38);
             return Unit{[filter](double x) {
                             filter->processSample(x);
                             return filter->lowpass() + filter->bandpass() + filter->highpass() + filter->bandreject();
                         },
                         [filter] { filter->reset(); }};
         },
         0.0},
        // cutoffs above half the rate are designed at the limit below it, and stay stable
        {"StateVariableFilter 7 kHz at 8 kHz",
         [] {
             auto filter = std::make_shared<StateVariableFilter>(7000.0, 8000.0);
             return Unit{[filter](double x) {
                             filter->processSample(x);
                             return filter->lowpass() + filter->highpass();
                         },
                         [filter] { filter->reset(); }};
         },
         0.0},
        {"BiQuad high shelf 5 kHz at 8 kHz",
         [] { return biQuadUnit([](BiQuad& s) { s.designHighShelf(5000, 9, 8000.0); }); }, 0.0},
        {"TubeStage on",
         [] { return stageUnit(std::make_shared<TubeStage>(rate, 10.55, 0.42, 0.25, -3.2, 1.0, true, 5.0, 1.26)); },
         0.0},
        {"TubeStage off",
         [] { return stageUnit(std::make_shared<TubeStage>(rate, 15.68, 0.1, 0.14, -3.2, 1.0, false, 5.0, 1.57)); },
         0.0},
        {"PowerTubeStage on",
         [] { return stageUnit(std::make_shared<PowerTubeStage>(rate, 5.0, 0.75, 0.45, -3.2, 1.0, true, 5.0, 1.26)); },
         0.0},
        {"TransferTable stage 1", [] { return tableUnit(stage1CurvePoints.data(), 101, stage1CurveScale); },
         stage1CurvePoints[50]},
        {"TransferTable stage 2", [] { return tableUnit(stage2CurvePoints.data(), 101, stage2CurveScale); },
         stage2CurvePoints[50]},
        {"TransferTable power", [] { return tableUnit(powerCurvePoints.data(), 51, powerCurveScale); },
         powerCurvePoints[25]},
    };
    return rows;
}

// Feeds the samples in order and keeps every output, so a unit's state carries from one sample to
// the next.
std::vector<double> run(Unit& unit, const std::vector<double>& input) {
    std::vector<double> output;
    output.reserve(input.size());
    for (double x : input) output.push_back(unit.process(x));
    return output;
}

}  // namespace

// Equality is exact over 4096 samples, so even a denormal-sized leak from rest fails.
TEST(DspInvariants, SilenceFromRestStaysAtTheSilentOutput) {
    for (const Row& row : units()) {
        SCOPED_TRACE(row.name);
        Unit unit = row.make();
        for (double y : run(unit, std::vector<double>(4096, 0.0))) ASSERT_EQ(y, row.silentOutput);
    }
}

// The noise first fills the unit's history, so the NaN arrives on top of nonzero state rather than
// from rest.
TEST(DspInvariants, NaNIsPassedOnNotHidden) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Row& row : units()) {
        SCOPED_TRACE(row.name);
        Unit unit = row.make();
        run(unit, signals::noise(256, 51));
        EXPECT_TRUE(std::isnan(unit.process(nan)));
    }
}

// Both units come from the same make. The used one gets loud noise, then a NaN, then more noise so
// the NaN has spread through its state. After reset, its output on the probe must equal the fresh
// unit's exactly, sample for sample.
TEST(DspInvariants, ResetReturnsToRestEvenAfterNaN) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto probe = signals::noise(2048, 53, 0.8);
    for (const Row& row : units()) {
        SCOPED_TRACE(row.name);
        Unit fresh = row.make();
        Unit used = row.make();
        run(used, signals::noise(1000, 52, 3.0));
        used.process(nan);
        run(used, signals::noise(100, 54));
        used.reset();
        EXPECT_EQ(run(used, probe), run(fresh, probe));
    }
}

// One second of noise at amplitude 4.0, well above full scale, must give only finite outputs.
TEST(DspInvariants, BoundedInputGivesFiniteOutput) {
    for (const Row& row : units()) {
        SCOPED_TRACE(row.name);
        Unit unit = row.make();
        for (double y : run(unit, signals::noise(44100, 55, 4.0))) ASSERT_TRUE(std::isfinite(y));
    }
}
