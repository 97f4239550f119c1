#include "dsp/BiQuad.h"
#include "dsp/VoicingDesigns.h"

#include "tests/dsp/Response.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using dsptest::impulseResponse;
using dsptest::responseAt;
using dsptest::toDb;

namespace {

constexpr double pi = 3.141592653589793;

BiQuad identitySection() {
    BiQuad section;
    section.setCoefficients(0.0, 0.0, 1.0, 0.0, 0.0, 1.0);
    return section;
}

std::vector<double> run(BiQuad& section, const std::vector<double>& input) {
    std::vector<double> output;
    output.reserve(input.size());
    for (double x : input) output.push_back(section.processSample(x));
    return output;
}

}  // namespace

TEST(BiQuad, UndesignedSectionOutputsZero) {
    BiQuad section;
    for (double x : signals::noise(4096, 11, 10.0)) ASSERT_EQ(section.processSample(x), 0.0) << "input " << x;
}

TEST(BiQuad, DeadZoneZeroesOutputsWithinBoundsOnly) {
    struct Row {
        double x, expected;
    };
    const Row rows[] = {
        {1e-37, 0.0},
        {-1e-37, 0.0},
        {5e-38, 0.0},
        {-9.9e-38, 0.0},
        {1.0000001e-37, 1.0000001e-37},
        {-1.0000001e-37, -1.0000001e-37},
        {1e-30, 1e-30},
        {-0.25, -0.25},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "x = " << row.x);
        BiQuad section = identitySection();
        EXPECT_EQ(section.processSample(row.x), row.expected);
    }
    BiQuad section = identitySection();
    EXPECT_TRUE(std::isnan(section.processSample(std::numeric_limits<double>::quiet_NaN())));
}

TEST(BiQuad, DeadZonedOutputIsStoredAsZero) {
    // y = x + 2·y1: whatever is kept of the previous output shows up doubled in the next one.
    BiQuad accumulator;
    accumulator.setCoefficients(0.0, 0.0, 1.0, 0.0, -2.0, 1.0);
    EXPECT_EQ(accumulator.processSample(6e-38), 0.0);
    EXPECT_EQ(accumulator.processSample(6e-38), 0.0);  // a stored 6e-38 would give 1.8e-37 here
    EXPECT_EQ(accumulator.processSample(1e-36), 1e-36);
    EXPECT_EQ(accumulator.processSample(0.0), 2e-36);
}

TEST(BiQuad, DecayingSecondOrderTailEndsInExactSilence) {
    const double wc = 2.0 * pi * 1000.0;
    BiQuad lowpass;
    lowpass.designAnalog(0.0, 0.0, wc * wc, 1.0, wc / 0.7071, wc * wc, 44100.0);
    run(lowpass, signals::noise(1000, 3));
    // Once two outputs in a row are zeroed the whole history is zero, and silence stays exact.
    std::size_t samples = 0;
    for (int zerosInARow = 0; zerosInARow < 2; ++samples) {
        zerosInARow = lowpass.processSample(0.0) == 0.0 ? zerosInARow + 1 : 0;
        ASSERT_LT(samples, 100000u) << "the tail never reached the dead zone";
    }
    for (double y : run(lowpass, std::vector<double>(1000, 0.0))) ASSERT_EQ(y, 0.0);
}

TEST(BiQuad, SetCoefficientsTakesNumeratorFirstHighestDelayFirstAndNormalises) {
    struct Row {
        const char* name;
        double b2, b1, b0, a2, a1, a0;
        double expected[3];  // first three samples of the impulse response
    };
    const Row rows[] = {
        {"gain through a0", 0, 0, 2, 0, 0, 2, {1, 0, 0}},
        {"one-sample delay", 0, 3, 0, 0, 0, 3, {0, 1, 0}},
        {"two-sample delay", 4, 0, 0, 0, 0, 4, {0, 0, 1}},
        {"first-order feedback", 0, 0, 1, 0, -0.5, 1, {1, 0.5, 0.25}},
        {"second-order feedback", 0, 0, 2, 0.5, 0, 2, {1, 0, -0.25}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BiQuad section;
        section.setCoefficients(row.b2, row.b1, row.b0, row.a2, row.a1, row.a0);
        const auto response = run(section, signals::impulse(3));
        for (int n = 0; n < 3; ++n) EXPECT_DOUBLE_EQ(response[n], row.expected[n]) << "sample " << n;
    }
}

// The bilinear transform without pre-warping maps the analog frequency 2·rate·tan(π·f/rate) onto f:
// the digital response there equals the prototype's, in magnitude and phase.
TEST(BiQuad, AnalogDesignMatchesPrototypeOnWarpedFrequencyAxis) {
    const double wc = 2.0 * pi * 2000.0;
    struct Row {
        const char* name;
        AnalogPrototype prototype;
    };
    const Row rows[] = {
        {"identity", {0, 0, 1, 0, 0, 1}},
        {"first-order low-pass 1 kHz", {0, 0, 1, 0, 1.0 / (2.0 * pi * 1000.0), 1}},
        {"first-order high-pass 300 Hz", {0, 1.0 / (2.0 * pi * 300.0), 0, 0, 1.0 / (2.0 * pi * 300.0), 1}},
        {"resonant low-pass 2 kHz Q 4", {0, 0, wc * wc, 1, wc / 4.0, wc * wc}},
        {"notch 2 kHz Q 2", {1, 0, wc * wc, 1, wc / 2.0, wc * wc}},
        {"band-pass 2 kHz Q 1", {0, wc, 0, 1, wc, wc * wc}},
    };
    for (double rate : {44100.0, 96000.0})
        for (const Row& row : rows) {
            SCOPED_TRACE(testing::Message() << row.name << " at " << rate);
            BiQuad section;
            section.designAnalog(row.prototype, rate);
            const auto response = impulseResponse([&](double x) { return section.processSample(x); });
            for (double freqHz : {0.0, 100.0, 1000.0, 2000.0, 5000.0, 15000.0, 0.49 * rate}) {
                const double warpedHz = rate / pi * std::tan(pi * freqHz / rate);
                const auto expected = analogResponse(row.prototype, warpedHz);
                const auto measured = responseAt(response, freqHz, rate);
                EXPECT_NEAR(std::abs(measured - expected), 0.0, 1e-9 * (1.0 + std::abs(expected)))
                    << "at " << freqHz << " Hz";
            }
        }
}

TEST(BiQuad, IdentityPrototypePassesInputUnchanged) {
    BiQuad section;
    section.designAnalog(0, 0, 1, 0, 0, 1, 44100.0);
    for (double x : signals::noise(4096, 5)) ASSERT_NEAR(section.processSample(x), x, 1e-10);
}

TEST(BiQuad, ShelvesAtZeroDbPassEverythingUnchanged) {
    struct Row {
        bool high;
        double freqHz, rate;
    };
    const Row rows[] = {{false, 210, 44100}, {false, 40, 96000}, {true, 410, 44100}, {true, 9000, 48000}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.high ? "high" : "low") << " shelf " << row.freqHz << " Hz at "
                                        << row.rate);
        BiQuad shelf;
        if (row.high) shelf.designHighShelf(row.freqHz, 0.0, row.rate);
        else shelf.designLowShelf(row.freqHz, 0.0, row.rate);
        for (double x : signals::noise(8192, 9, 2.0)) ASSERT_NEAR(shelf.processSample(x), x, 1e-11);
    }
}

// A slope-1 shelf reaches its gain at one band edge (DC or Nyquist), stays at 0 dB at the other,
// and passes half the gain in decibels at its frequency.
TEST(BiQuad, ShelvesReachTheirGain) {
    struct Row {
        bool high;
        double freqHz, gainDb, rate;
    };
    const Row rows[] = {
        {false, 210, 12, 44100}, {false, 410, -9, 48000}, {false, 5000, 6, 96000},
        {true, 210, 12, 44100},  {true, 410, -9, 48000},  {true, 5000, 6, 96000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << (row.high ? "high" : "low") << " shelf " << row.freqHz << " Hz "
                                        << row.gainDb << " dB at " << row.rate);
        BiQuad shelf;
        if (row.high) shelf.designHighShelf(row.freqHz, row.gainDb, row.rate);
        else shelf.designLowShelf(row.freqHz, row.gainDb, row.rate);
        const auto response = impulseResponse([&](double x) { return shelf.processSample(x); });
        const double dcDb = toDb(std::abs(responseAt(response, 0.0, row.rate)));
        const double cornerDb = toDb(std::abs(responseAt(response, row.freqHz, row.rate)));
        const double nyquistDb = toDb(std::abs(responseAt(response, row.rate / 2.0, row.rate)));
        EXPECT_NEAR(dcDb, row.high ? 0.0 : row.gainDb, 1e-6);
        EXPECT_NEAR(cornerDb, row.gainDb / 2.0, 1e-6);
        EXPECT_NEAR(nyquistDb, row.high ? row.gainDb : 0.0, 1e-6);
    }
}

// A section is linear, so after a re-design its output is the free decay of the kept history
// plus the response of a section that starts from rest. A cleared history would lose the first part.
TEST(BiQuad, RedesignContinuesFromTheKeptHistory) {
    const double rate = 44100.0;
    const double wc = 2.0 * pi * 800.0;
    struct Row {
        const char* name;
        std::function<void(BiQuad&)> redesign;
    };
    const Row rows[] = {
        {"designAnalog", [&](BiQuad& s) { s.designAnalog(0, 0, wc * wc, 1, wc / 3.0, wc * wc, rate); }},
        {"setCoefficients", [](BiQuad& s) { s.setCoefficients(0.3, -0.2, 1.0, 0.4, -0.9, 2.0); }},
        {"designLowShelf", [&](BiQuad& s) { s.designLowShelf(300.0, 9.0, rate); }},
        {"designHighShelf", [&](BiQuad& s) { s.designHighShelf(3000.0, -6.0, rate); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BiQuad running;
        running.designAnalog(0, 0, 1, 0, 1.0 / (2.0 * pi * 500.0), 1, rate);
        run(running, signals::noise(500, 21));
        row.redesign(running);

        BiQuad freeDecay = running;
        BiQuad fromRest;
        row.redesign(fromRest);
        const auto probe = signals::noise(300, 22);
        double decayEnergy = 0.0;
        for (double x : probe) {
            const double decay = freeDecay.processSample(0.0);
            decayEnergy += decay * decay;
            ASSERT_NEAR(running.processSample(x), decay + fromRest.processSample(x), 1e-12);
        }
        EXPECT_GT(decayEnergy, 1e-6) << "the history should still be ringing";
    }
}

namespace {

/// The voicing designs whose prototypes have no second-order terms, at settings across their ranges.
struct FirstOrderRow {
    const char* name;
    AnalogPrototype prototype;
};

std::vector<FirstOrderRow> firstOrderVoicings() {
    return {
        {"input network, guitar", inputFilterPrototype(100.0, 0)},
        {"input network, bass", inputFilterPrototype(100.0, 1)},
        {"gain 0", gainFilterPrototype(0.0, 0)},
        {"gain 0.3", gainFilterPrototype(0.3, 0)},
        {"gain 1, bass", gainFilterPrototype(1.0, 1)},
        {"treble 0.1, slope 0.25", treblePrototype(0.1, 0.25, 0)},
        {"treble 1, slope 4, bass", treblePrototype(1.0, 4.0, 1)},
        {"mid/bass with the bass at 0", midBassPrototype(0.5, 0.0, 1.0, 0)},
    };
}

/// The same prototype through the second-order formula (numerator and denominator times (1 + z⁻¹)²),
/// as sections were designed before first-order prototypes got first-order sections.
BiQuad secondOrderFormula(const AnalogPrototype& p, double rate) {
    const double h = 2.0 * rate;
    BiQuad section;
    section.setCoefficients(p.A * h * h - p.B * h + p.C, 2.0 * p.C - 2.0 * p.A * h * h, p.A * h * h + p.B * h + p.C,
                            p.D * h * h - p.E * h + p.F, 2.0 * p.F - 2.0 * p.D * h * h, p.D * h * h + p.E * h + p.F);
    return section;
}

}  // namespace

// The first-order section is the same filter: on ordinary signals it differs from the second-order
// formula by rounding only.
TEST(BiQuad, FirstOrderSectionsMatchTheSecondOrderFormulaOnOrdinarySignals) {
    const std::vector<double> input = signals::guitarRiff(48000.0, 2.0, 1.0, 3);
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0})
        for (const FirstOrderRow& row : firstOrderVoicings()) {
            SCOPED_TRACE(testing::Message() << row.name << " at " << rate);
            BiQuad section;
            section.designAnalog(row.prototype, rate);
            BiQuad reference = secondOrderFormula(row.prototype, rate);
            double largest = 0.0;
            for (double x : input)
                largest = std::max(largest, std::fabs(section.processSample(x) - reference.processSample(x)));
            EXPECT_LT(largest, 1e-9);
        }
}

// A huge input sample leaves nothing behind: the first-order section decays like the network it models,
// to exact silence, where the second-order formula kept an offset or an undamped Nyquist tone.
TEST(BiQuad, FirstOrderSectionsForgetHugeSpikesAndEndInSilence) {
    const double rate = 48000.0;
    for (double spike : {1e20, 1e30})
        for (const FirstOrderRow& row : firstOrderVoicings()) {
            SCOPED_TRACE(testing::Message() << row.name << ", spike " << spike);
            BiQuad section;
            section.designAnalog(row.prototype, rate);
            for (double x : signals::noise(4800, 7, 0.5)) section.processSample(x);
            section.processSample(spike);
            double last = 1.0;
            for (int n = 0; n < 5 * 48000; ++n) last = section.processSample(0.0);
            EXPECT_EQ(last, 0.0);
            EXPECT_EQ(section.processSample(0.0), 0.0);  // nothing alternating either
        }
}

/// Re-designs `section` from `p` in the middle of its history, as the second-order formula did.
void redesignBySecondOrderFormula(BiQuad& section, const AnalogPrototype& p, double rate) {
    const double h = 2.0 * rate;
    section.setCoefficients(p.A * h * h - p.B * h + p.C, 2.0 * p.C - 2.0 * p.A * h * h, p.A * h * h + p.B * h + p.C,
                            p.D * h * h - p.E * h + p.F, 2.0 * p.F - 2.0 * p.D * h * h, p.D * h * h + p.E * h + p.F);
}

// Moving a control while audio runs re-designs the section in the middle of its history. With the
// second-order formula the pole at z = −1 was then no longer cancelled and rang on at half the rate
// for ever (the gain control at 0.3 left a tone of about −20 dBFS in the output); the first-order
// section settles to silence.
TEST(BiQuad, RedesignWhileRunningLeavesNoToneAtHalfTheRate) {
    const double rate = 44100.0;
    BiQuad section;
    section.designAnalog(gainFilterPrototype(0.5, 0), rate);
    BiQuad formula = secondOrderFormula(gainFilterPrototype(0.5, 0), rate);
    for (double x : signals::noise(2000, 9, 0.5)) {
        section.processSample(x);
        formula.processSample(x);
    }
    section.designAnalog(gainFilterPrototype(0.3, 0), rate);
    redesignBySecondOrderFormula(formula, gainFilterPrototype(0.3, 0), rate);
    double sectionLast = 1.0, formulaLast = 0.0;
    for (int n = 0; n < 44100; ++n) {
        sectionLast = section.processSample(0.0);
        formulaLast = formula.processSample(0.0);
    }
    EXPECT_EQ(sectionLast, 0.0);
    EXPECT_GT(std::fabs(formulaLast), 1e-4);  // the fault this guards against, still there in the old formula
}
