/*
 * Checks the voicing filters' analog prototypes and their bilinear BiQuad versions. The tone
 * stack, built as a weighted sum of the mid/bass and treble branches, is checked against quoted
 * levels at noon. Digital sections are checked by taking an impulse response and evaluating it
 * with responseAt, then comparing against the analog curve. The bass type must give the guitar
 * response one octave lower. The gain, input and treble sections are checked for their pass-band
 * levels and first-order corners, with the corners computed from prototype coefficients by the two
 * helpers below.
 */
#include "dsp/BiQuad.h"
#include "dsp/VoicingDesigns.h"

#include "tests/dsp/Response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>

using dsptest::impulseResponse;
using dsptest::responseAt;
using dsptest::toDb;

namespace {

// Used only to turn corner coefficients into hertz, so its precision limits how closely the corner
// rows can match.
constexpr double pi = 3.141592653589793;
// Values passed as the guitarType argument of every prototype function; the tests expect the bass
// value to halve all corners.
constexpr std::int32_t guitar = 0;
constexpr std::int32_t bass = 1;

/// Tone stack settings of one side.
struct ToneSettings {
    double mids, bass, treble, slope;
    std::int32_t guitarType;
};

// Sums the two branches with fixed weights 6 and 9; the digital test below sums its BiQuad
// responses with the same weights, so both curves are built the same way.
std::complex<double> analogToneStack(const ToneSettings& t, double freqHz) {
    return 6.0 * analogResponse(midBassPrototype(t.mids, t.bass, t.slope, t.guitarType), freqHz) +
           9.0 * analogResponse(treblePrototype(t.treble, t.slope, t.guitarType), freqHz);
}

/// Corner of a first-order section: where the denominator's real and imaginary parts meet.
double firstOrderPoleHz(const AnalogPrototype& p) { return p.F / (2.0 * pi * p.E); }
// Same reasoning for the numerator: this returns C/(2π·B), so a ratio C/B of 2π·100 gives 100 Hz.
double firstOrderZeroHz(const AnalogPrototype& p) { return p.C / (2.0 * pi * p.B); }

}  // namespace

TEST(VoicingDesigns, ToneStackAtNoonMatchesQuotedLevels) {
    const ToneSettings noon{0.5, 0.5, 0.5, 1.0, guitar};
    struct Row {
        double freqHz, levelDb;
    };
    const Row rows[] = {{50, 5.8}, {500, -10.5}, {1000, -6.0}, {10000, 2.6}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.freqHz << " Hz");
        // Tolerance 0.06 dB, because the quoted levels are given to one decimal place.
        EXPECT_NEAR(toDb(std::abs(analogToneStack(noon, row.freqHz))), row.levelDb, 0.06);
    }
}

// Bilinear sections without pre-warping follow their prototypes closely well below Nyquist.
TEST(VoicingDesigns, DigitalToneStackFollowsTheAnalogOneBelow5kHz) {
    // Rows cover noon, an extreme bass-type setting with steep slope, and a guitar setting with
    // full bass and shallow slope, each at two sample rates.
    const ToneSettings settings[] = {
        {0.5, 0.5, 0.5, 1.0, guitar}, {0.9, 0.1, 0.8, 2.5, bass}, {0.1, 1.0, 0.2, 0.25, guitar}};
    for (double rate : {44100.0, 96000.0})
        for (const ToneSettings& t : settings) {
            SCOPED_TRACE(testing::Message() << "mids " << t.mids << ", bass " << t.bass << ", treble " << t.treble
                                            << ", slope " << t.slope << ", type " << t.guitarType << " at " << rate);
            BiQuad midBass;
            BiQuad treble;
            midBass.designAnalog(midBassPrototype(t.mids, t.bass, t.slope, t.guitarType), rate);
            treble.designAnalog(treblePrototype(t.treble, t.slope, t.guitarType), rate);
            // 2^18 = 262144 samples, so the low bass-type corner has decayed before the response
            // is read at 30 Hz.
            const std::size_t length = std::size_t{1} << 18;  // the BASS bass corner rings for a while
            const auto midBassResponse = impulseResponse([&](double x) { return midBass.processSample(x); }, length);
            const auto trebleResponse = impulseResponse([&](double x) { return treble.processSample(x); }, length);
            for (double freqHz : {30.0, 100.0, 500.0, 1000.0, 2000.0, 5000.0}) {
                // The digital sections are weighted exactly as in analogToneStack, so any
                // difference comes from the bilinear mapping alone; the allowed gap is 0.1 dB.
                const auto digital =
                    6.0 * responseAt(midBassResponse, freqHz, rate) + 9.0 * responseAt(trebleResponse, freqHz, rate);
                EXPECT_NEAR(toDb(std::abs(digital)), toDb(std::abs(analogToneStack(t, freqHz))), 0.1)
                    << "at " << freqHz << " Hz";
            }
        }
}

// Doubling every capacitor turns H(s) into H(2s): each response reappears one octave lower, so the
// corners halve and the pass-band levels stay.
TEST(VoicingDesigns, BassHalvesEveryCornerAndKeepsLevels) {
    struct Row {
        const char* name;
        std::function<AnalogPrototype(std::int32_t)> design;
    };
    const Row rows[] = {
        {"input k 100", [](std::int32_t type) { return inputFilterPrototype(100.0, type); }},
        {"gain 0.05", [](std::int32_t type) { return gainFilterPrototype(0.05, type); }},
        {"gain 1", [](std::int32_t type) { return gainFilterPrototype(1.0, type); }},
        {"mid/bass noon", [](std::int32_t type) { return midBassPrototype(0.5, 0.5, 1.0, type); }},
        {"mid/bass 0.9 0.1 slope 3", [](std::int32_t type) { return midBassPrototype(0.9, 0.1, 3.0, type); }},
        {"treble 0.5 slope 1", [](std::int32_t type) { return treblePrototype(0.5, 1.0, type); }},
        {"treble 1 slope 0.25", [](std::int32_t type) { return treblePrototype(1.0, 0.25, type); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const AnalogPrototype guitarPrototype = row.design(guitar);
        const AnalogPrototype bassPrototype = row.design(bass);
        // Frequencies run from DC to 10 MHz and include the quoted corners. The tolerance is
        // relative to |expected|, so wherever the guitar response is zero the bass response must
        // also be exactly zero.
        for (double freqHz : {0.0, 5.0, 34.0, 106.0, 204.0, 1000.0, 2294.0, 20000.0, 1e7}) {
            const auto expected = analogResponse(guitarPrototype, freqHz);
            EXPECT_NEAR(std::abs(analogResponse(bassPrototype, freqHz / 2.0) - expected), 0.0,
                        1e-12 * std::abs(expected))
                << "at " << freqHz << " Hz";
        }
    }
}

TEST(VoicingDesigns, GainFilterLevelFollowsGainWithAFixedCorner) {
    struct Row {
        double gain;
        std::int32_t guitarType;
        double passBand, cornerHz;
    };
    // Bass-type corners are half the guitar ones (16.9 = 33.8/2). The pass-band level at gain 0.01
    // is 0.01178 rather than 0.01, so the level does not go all the way down to the gain.
    const Row rows[] = {
        {1.0, guitar, 1.0, 33.8}, {0.05, guitar, 0.0517, 33.8}, {0.01, guitar, 0.01178, 33.8},
        {1.0, bass, 1.0, 16.9},   {0.01, bass, 0.01178, 16.9},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "gain " << row.gain << ", type " << row.guitarType);
        const AnalogPrototype p = gainFilterPrototype(row.gain, row.guitarType);
        EXPECT_NEAR(analogMagnitude(p, 0.0), 0.0, 1e-15);
        EXPECT_NEAR(analogMagnitude(p, 1e7), row.passBand, 1e-5);  // figures quoted to 4 places
        EXPECT_NEAR(firstOrderPoleHz(p), row.cornerHz, 0.05);
        // For a first-order high-pass, the level at the pole frequency is the high-frequency level
        // divided by √2, which checks that the pole found by the helper is the real corner.
        EXPECT_NEAR(analogMagnitude(p, firstOrderPoleHz(p)), analogMagnitude(p, 1e9) / std::sqrt(2.0), 1e-9);
    }
}

TEST(VoicingDesigns, InputFilterLiftsTheHighs) {
    struct Row {
        std::int32_t guitarType;
        double zeroHz, poleHz;
    };
    // Bass-type corners are again half the guitar ones (53.05 = 106.1/2, 102.0 = 204.0/2). The
    // zero sits below the pole, so the level rises from 0.32 toward 0.6154.
    const Row rows[] = {{guitar, 106.1, 204.0}, {bass, 53.05, 102.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.guitarType);
        const AnalogPrototype p = inputFilterPrototype(100.0, row.guitarType);
        EXPECT_NEAR(analogMagnitude(p, 0.0), 0.32, 1e-12);
        EXPECT_NEAR(analogMagnitude(p, 1e9), 0.6154, 1e-4);
        EXPECT_NEAR(firstOrderZeroHz(p), row.zeroHz, 0.05);
        EXPECT_NEAR(firstOrderPoleHz(p), row.poleHz, 0.05);

        // The bilinear transform keeps DC and moves infinity onto Nyquist.
        for (double rate : {44100.0, 48000.0}) {
            BiQuad section;
            section.designAnalog(p, rate);
            const auto response = impulseResponse([&](double x) { return section.processSample(x); });
            EXPECT_NEAR(std::abs(responseAt(response, 0.0, rate)), 0.32, 1e-9);
            // 1000/1625 ≈ 0.6154, the analog level checked at 1e9 Hz, read here exactly at
            // Nyquist.
            EXPECT_NEAR(std::abs(responseAt(response, rate / 2.0, rate)), 1000.0 / 1625.0, 1e-9);
        }
    }
}

// Slope raises the treble branch's level and lowers its corner a little. The levels quoted with the
// design (0.0187, 0.1305, 0.6415) are those at treble 0.5: the level is proportional to treble.
TEST(VoicingDesigns, TrebleBranchLevelsAndCorners) {
    struct Row {
        double slope, treble;
        std::int32_t guitarType;
        double passBand, cornerHz;
    };
    // Level scales with treble: 0.2611 ≈ 2·0.1305 at treble 1, and 0.1283 ≈ 0.6415/5 at treble
    // 0.1. The bass corner 1147 is half of 2294.
    const Row rows[] = {
        {0.25, 0.5, guitar, 0.0187, 2402}, {1.0, 0.5, guitar, 0.1305, 2294}, {4.0, 0.5, guitar, 0.6415, 2236},
        {1.0, 1.0, guitar, 0.2611, 2294},  {4.0, 0.1, guitar, 0.1283, 2236}, {1.0, 0.5, bass, 0.1305, 1147},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "slope " << row.slope << ", treble " << row.treble << ", type "
                                        << row.guitarType);
        const AnalogPrototype p = treblePrototype(row.treble, row.slope, row.guitarType);
        EXPECT_NEAR(analogMagnitude(p, 0.0), 0.0, 1e-15);
        // Tolerance 1e-4 because the quoted levels have four decimals. Corners are allowed 1 Hz.
        EXPECT_NEAR(analogMagnitude(p, 1e9), row.passBand, 1e-4);
        EXPECT_NEAR(firstOrderPoleHz(p), row.cornerHz, 1.0);
    }
}
