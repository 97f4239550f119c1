#include "dsp/TubeStage.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

/// Construction settings, in constructor order, with defaults that make a plain unity stage.
struct Settings {
    double rate = 44100.0;
    double tubeGain = 1.0;
    double threshold = 0.5;
    double minGainRatio = 0.25;
    double compressionRate = -3.2;
    double offsetBoost = 0.0;
    bool gridConductionOn = true;
    double gridCutoffHz = 5.0;
    double makeupGain = 1.0;
};

template <typename Stage>
Stage make(const Settings& s) {
    return Stage(s.rate, s.tubeGain, s.threshold, s.minGainRatio, s.compressionRate, s.offsetBoost, s.gridConductionOn,
                 s.gridCutoffHz, s.makeupGain);
}

template <typename Stage>
double firstOutput(const Settings& s, double x) {
    Stage stage = make<Stage>(s);
    stage.processSample(x);
    return stage.output();
}

template <typename Stage>
std::vector<double> run(Stage& stage, const std::vector<double>& input) {
    std::vector<double> output;
    for (double x : input) {
        stage.processSample(x);
        output.push_back(stage.output());
    }
    return output;
}

}  // namespace

TEST(TubeStage, BelowThresholdOnlyMakeupGainApplies) {
    Settings s;
    s.tubeGain = 4.0;
    s.threshold = 0.42;
    s.minGainRatio = 0.25;
    s.makeupGain = 1.26;
    EXPECT_NEAR(firstOutput<TubeStage>(s, 0.1), 0.126, 1e-15);
    EXPECT_NEAR(firstOutput<PowerTubeStage>(s, 0.1), 0.126, 1e-15);
}

// Gain factor = output / (x · makeup); no bias shift (offset boost 0). An excursion of 1/3.2 above
// the threshold gives exp(−1), so the factor there is r + (1 − r)/e.
TEST(TubeStage, CompressionTable) {
    const double r = 0.25;
    const double atOneOverE = r + (1.0 - r) / std::exp(1.0);
    struct Row {
        double tubeGain, x, preampFactor, powerFactor;
    };
    const Row rows[] = {
        {1, 0.3, 1, 1},
        {1, 0.5, 1, 1},  // at the threshold
        {1, 0.5 + 1 / 3.2, atOneOverE, atOneOverE},
        {1, 100, r, r},
        {1, -0.3, 1, 1},
        {1, -0.5 - 1 / 3.2, 1, atOneOverE},
        {1, -100, 1, r},
        {4, 0.1, 1, 1},  // drive 0.4 stays below 0.5
        {4, (0.5 + 1 / 3.2) / 4, atOneOverE, atOneOverE},
        {4, -(0.5 + 1 / 3.2) / 4, 1, atOneOverE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "tube gain " << row.tubeGain << ", x " << row.x);
        Settings s;
        s.minGainRatio = r;
        s.tubeGain = row.tubeGain;
        s.makeupGain = 1.5;
        EXPECT_NEAR(firstOutput<TubeStage>(s, row.x) / (row.x * 1.5), row.preampFactor, 1e-12);
        EXPECT_NEAR(firstOutput<PowerTubeStage>(s, row.x) / (row.x * 1.5), row.powerFactor, 1e-12);
    }
}

TEST(TubeStage, PowerStageIsOddSymmetricIncludingItsBiasShift) {
    Settings s;
    s.tubeGain = 5.0;
    s.threshold = 0.75;
    s.minGainRatio = 0.45;
    s.offsetBoost = 1.0;
    s.gridCutoffHz = 40.0;
    s.makeupGain = 1.26;
    PowerTubeStage positive = make<PowerTubeStage>(s);
    PowerTubeStage negative = make<PowerTubeStage>(s);
    for (double x : signals::noise(4096, 41, 2.0)) {
        positive.processSample(x);
        negative.processSample(-x);
        ASSERT_EQ(negative.output(), -positive.output()) << "x = " << x;
    }
}

// With a steady input the grid filter's low-pass settles at the stage signal u. The preamp stage adds
// |min(l, 0)·boost| (only a negative slow part, always upwards); the power stage adds l·boost.
TEST(TubeStage, BiasShiftSigns) {
    struct Row {
        bool power;
        double x, settled;  // settled output for boost 2: u + 2|u| or u + 2u
    };
    const Row rows[] = {{false, 0.1, 0.1}, {false, -0.1, 0.1}, {true, 0.1, 0.3}, {true, -0.1, -0.3}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.power ? "power" : "preamp") << ", x " << row.x);
        Settings s;
        s.threshold = 10.0;
        s.offsetBoost = 2.0;
        s.gridCutoffHz = 20.0;
        const std::vector<double> steady(44100, row.x);
        std::vector<double> output;
        if (row.power) {
            PowerTubeStage stage = make<PowerTubeStage>(s);
            output = run(stage, steady);
        } else {
            TubeStage stage = make<TubeStage>(s);
            output = run(stage, steady);
        }
        EXPECT_NEAR(output.back(), row.settled, 1e-9);
        if (!row.power && row.x > 0.0) {
            for (double y : output) ASSERT_EQ(y, row.x) << "a positive slow part must add nothing";
        }
    }
}

template <typename Stage>
void checkGridConductionOff() {
    Settings s;
    s.tubeGain = 10.55;
    s.threshold = 0.42;
    s.offsetBoost = 1.0;
    s.gridCutoffHz = 30.0;
    s.makeupGain = 1.26;
    Stage stage = make<Stage>(s);
    run(stage, std::vector<double>(2000, -0.2));  // charge the grid filter
    const Stage frozen = stage;

    stage.setGridConduction(false);
    for (double x : signals::noise(1000, 42, 5.0)) {
        stage.processSample(x);
        ASSERT_EQ(stage.output(), x);
    }
    stage.setGridConduction(true);
    Stage twin = frozen;
    const auto probe = signals::noise(500, 43);
    EXPECT_EQ(run(stage, probe), run(twin, probe)) << "the grid filter must resume where it stopped";
}

TEST(TubeStage, GridConductionOffPassesInputAndFreezesGridFilter) {
    {
        SCOPED_TRACE("TubeStage");
        checkGridConductionOff<TubeStage>();
    }
    {
        SCOPED_TRACE("PowerTubeStage");
        checkGridConductionOff<PowerTubeStage>();
    }
}

// Below the threshold the power stage is linear (u + l·boost), so after a retune its output is the
// free decay of the kept grid state plus the output of a stage built from rest with the new tuning.
TEST(TubeStage, RetuningTheGridFilterKeepsItsState) {
    struct Row {
        double newRate, newCutoffHz;  // 0 leaves that setting alone
    };
    const Row rows[] = {{88200, 0}, {0, 50}, {96000, 200}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "rate " << row.newRate << ", cutoff " << row.newCutoffHz);
        Settings s;
        s.threshold = 100.0;
        s.offsetBoost = 1.5;
        s.makeupGain = 2.0;
        s.gridCutoffHz = 5.0;
        PowerTubeStage running = make<PowerTubeStage>(s);
        run(running, signals::noise(3000, 44));
        Settings retuned = s;
        if (row.newRate != 0.0) {
            running.setSampleRate(row.newRate);
            retuned.rate = row.newRate;
        }
        if (row.newCutoffHz != 0.0) {
            running.setGridCutoff(row.newCutoffHz);
            retuned.gridCutoffHz = row.newCutoffHz;
        }
        PowerTubeStage freeDecay = running;
        PowerTubeStage fromRest = make<PowerTubeStage>(retuned);
        for (double x : signals::noise(500, 45)) {
            running.processSample(x);
            freeDecay.processSample(0.0);
            fromRest.processSample(x);
            ASSERT_NE(freeDecay.output(), 0.0) << "the kept state should still be there";
            ASSERT_NEAR(running.output(), freeDecay.output() + fromRest.output(), 1e-12);
        }
    }
}

TEST(TubeStage, SettersTakeEffectOnTheNextSample) {
    Settings s;
    TubeStage stage = make<TubeStage>(s);
    stage.setTubeGain(4.0);
    stage.setThreshold(0.42);
    stage.setMinGainRatio(0.1);
    stage.setCompressionRate(-1.0);
    stage.setMakeupGain(1.26);
    stage.setOffsetBoost(0.0);
    stage.processSample(0.1);
    EXPECT_NEAR(stage.output(), 0.126, 1e-15);  // below the new threshold: makeup only
    stage.processSample(1.0);
    // drive 4, excursion 3.58 above 0.42: factor 0.1 + 0.9·exp(−3.58)
    EXPECT_NEAR(stage.output(), 1.26 * (0.1 + 0.9 * std::exp(-3.58)), 1e-12);
}
