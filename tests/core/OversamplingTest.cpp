// The amplifier sides oversampled: the delay the core reports is the delay it makes, the folded-back
// distortion of a driven tone drops, and a change of factor while a tone plays neither bursts nor
// leaves anything of the old rate behind.
#include "tests/core/CoreRig.h"
#include "tools/signals/Aliasing.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

using namespace controlID;
constexpr double rate = 48000.0;

/// The lag (0 .. maxLag) at which `delayed` best matches `reference`.
int bestLag(const std::vector<float>& reference, const std::vector<float>& delayed, int maxLag) {
    int best = 0;
    double bestScore = -1.0;
    for (int lag = 0; lag <= maxLag; ++lag) {
        double score = 0.0;
        for (std::size_t n = static_cast<std::size_t>(lag); n < delayed.size(); ++n)
            score += static_cast<double>(reference[n - static_cast<std::size_t>(lag)]) * delayed[n];
        if (score > bestScore) {
            bestScore = score;
            best = lag;
        }
    }
    return best;
}

double peakOf(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double peak = 0.0;
    for (std::size_t n = from; n < to; ++n) peak = std::max(peak, static_cast<double>(std::fabs(x[n])));
    return peak;
}

}  // namespace

TEST(PluginCoreOversampling, ReportsTheLagItMakesAtEveryFactor) {
    // A quiet riff (the amplifier nearly linear) at 1x and at each factor: the oversampled output is
    // the 1x output later by what latencySamples adds, with the cabinet on (its latency included).
    const auto riff = toFloat(signals::guitarRiff(rate, 0.25, 0.05, 5));
    CoreRig plain;
    const std::uint32_t cabinetLatency = plain.core->latencySamples();
    const StereoOutput reference = plain.run(riff);
    for (const int entry : {1, 2, 3}) {
        SCOPED_TRACE(entry);
        CoreRig rig;
        rig.set(m_uOversampling, entry);
        rig.core->reset(ResetRecord{rate, 0});
        const StereoOutput out = rig.run(riff);
        const int added = static_cast<int>(rig.core->latencySamples() - cabinetLatency);
        EXPECT_GT(added, 0);
        EXPECT_EQ(bestLag(reference.left, out.left, 200), added);
        EXPECT_EQ(bestLag(reference.right, out.right, 200), added);
    }
}

namespace {

/// The share of a driven tone's energy (Gain 1, LS1Push 4, LS2Push 8, cabinets off) lying off its
/// harmonic grid at an Oversampling entry, in dB.
double inharmonicShareAt(double nearHz, int entry) {
    const double tone = aliasing::binTone(nearHz, rate);
    const auto input = toFloat(signals::sine(aliasing::windowLength + 24000, tone, rate, 0.5));
    CoreRig rig;
    for (const auto& [id, value] : {std::pair<std::uint32_t, double>{m_uCabsONOFF, 0},
                                    {m_dGain, 1.0},
                                    {m_dLS1Push, 4.0},
                                    {m_dLS2Push, 8.0},
                                    {m_uOversampling, entry}})
        rig.set(id, value);
    rig.core->reset(ResetRecord{rate, 0});
    const StereoOutput out = rig.run(input);
    return aliasing::inharmonicShareDb(std::vector<double>(out.left.begin(), out.left.end()), rate, tone);
}

}  // namespace

TEST(PluginCoreOversampling, FourTimesFoldsBackAtLeast10DbLessOfADrivenTone) {
    // 2.5 kHz at high drive with the cabinet off: its harmonics above the host's band edge fold back
    // off the harmonic grid at 1x; at 4x the filters keep them out.
    const double plain = inharmonicShareAt(2500.0, 0);
    const double fourTimes = inharmonicShareAt(2500.0, 2);
    EXPECT_LT(fourTimes, plain - 10.0) << "1x " << plain << " dB, 4x " << fourTimes << " dB";
}

TEST(PluginCoreOversampling, TheCurvesMeansKeepTheirKinksFromFoldingBack) {
    // The curves take their mean over each high-rate step: 2x folds back less than plain curves did
    // at 4x, 4x less than they did at 8x (plain curves: 9, 6 dB below 1x at 2x; 18, 15, 13 at 4x).
    struct Row {
        double nearHz;
        int entry;
        double belowPlainDb;  ///< at least this far below the same tone at 1x
    };
    const Row rows[] = {{1000.0, 1, 20.0}, {4000.0, 1, 16.0}, {1000.0, 2, 30.0}, {2500.0, 2, 28.0}, {4000.0, 2, 24.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.nearHz << " Hz at entry " << row.entry);
        const double plain = inharmonicShareAt(row.nearHz, 0);
        const double oversampled = inharmonicShareAt(row.nearHz, row.entry);
        EXPECT_LT(oversampled, plain - row.belowPlainDb) << "1x " << plain << " dB, oversampled " << oversampled;
    }
}

TEST(PluginCoreOversampling, AQuietToneKeepsItsLevelAtEveryFactor) {
    // Nearly linear, the oversampled sides sound as at 1x: the curves' means soften the treble and
    // the droop correction restores it.
    struct Row {
        int entry;
        double nearHz;
    };
    const Row rows[] = {{1, 1000.0}, {1, 5000.0}, {2, 5000.0}, {3, 5000.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.nearHz << " Hz at entry " << row.entry);
        const double tone = aliasing::binTone(row.nearHz, rate);
        const auto input = toFloat(signals::sine(aliasing::windowLength + 12000, tone, rate, 0.01));
        auto levelAt = [&](int entry) {
            CoreRig rig;
            rig.set(m_uCabsONOFF, 0);
            rig.set(m_uOversampling, entry);
            rig.core->reset(ResetRecord{rate, 0});
            const StereoOutput out = rig.run(input);
            return aliasing::toneLevelDb(std::vector<double>(out.left.begin(), out.left.end()), rate, tone);
        };
        EXPECT_NEAR(levelAt(row.entry), levelAt(0), 0.1);
    }
}

TEST(PluginCoreOversampling, AChangeOfFactorWhileATonePlaysNeverBursts) {
    // The factor steps through every entry and back while a driven tone plays, in the block driver
    // and the frame driver: nothing louder than the tone's steady output, nothing non-finite.
    const auto tone = toFloat(signals::sine(4800, 220.0, rate, 0.8));
    for (const bool frameByFrame : {false, true}) {
        SCOPED_TRACE(frameByFrame);
        CoreRig rig;
        rig.frameByFrame = frameByFrame;
        rig.set(m_dLS1Push, 4.0);
        const StereoOutput settled = rig.run(tone);
        const double steady = peakOf(settled.left, 2400, 4800);
        for (const int entry : {1, 3, 2, 0, 3, 0}) {
            SCOPED_TRACE(entry);
            rig.core->setParameterPlain(m_uOversampling, entry, UpdateFlags{});
            const StereoOutput out = rig.run(tone);
            for (const float sample : out.left) ASSERT_TRUE(std::isfinite(sample));
            EXPECT_LE(peakOf(out.left, 0, out.left.size()), 1.05 * steady);
            EXPECT_LE(peakOf(out.right, 0, out.right.size()), 1.05 * steady);
        }
    }
}

TEST(PluginCoreOversampling, BackAt1xItPlaysAsAFreshCoreOnceTheFadeIsOver) {
    // Nothing of the high rate stays behind: after 8x and back to 1x, and a reset, the output is a
    // fresh core's bit for bit; after the switch alone, it is once the fade-in and the sides settle.
    const auto riff = toFloat(signals::guitarRiff(rate, 0.3, 0.5, 2));
    CoreRig fresh, switched;
    const StereoOutput expected = fresh.run(riff);
    switched.set(m_uOversampling, 3);
    switched.run(riff);
    switched.set(m_uOversampling, 0);
    switched.core->reset(ResetRecord{rate, 0});
    const StereoOutput out = switched.run(riff);
    EXPECT_EQ(out.left, expected.left);
    EXPECT_EQ(out.right, expected.right);
}

TEST(PluginCoreOversampling, GivesTheSameOutputAtEveryBlockSizeAndRate) {
    // Driven sides at every factor and rate: any block size gives the 4096-frame blocks' output bit
    // for bit, and the left side run alone (mono to mono, one side sample by sample) gives the paired
    // sides' left output.
    const std::pair<std::uint32_t, double> settings[] = {
        {m_uCabsONOFF, 0},     {m_dGain, 1.0},         {m_dLS1Push, 4.0},    {m_dLS2Push, 8.0},
        {m_uLS1GCondOFFON, 1}, {m_uLS2GCondOFFONR, 1}, {m_uPAGCondOFFON, 1}, {m_uLS1GCLPFPreOFFON, 1},
        {m_uOutFOFFON, 1},     {m_uOutFCutOffOnR, 1},  {m_uVintMod, 2},      {m_dDirtyKnob, 0.4}};
    for (const double rigRate : {44100.0, 48000.0, 96000.0, 192000.0})
        for (const int entry : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message() << rigRate << " Hz, entry " << entry);
            const auto left = toFloat(signals::guitarRiff(rigRate, 0.06, 0.6, 11));
            const auto right = toFloat(signals::guitarRiff(rigRate, 0.06, 0.3, 12));
            auto render = [&](std::uint32_t block, ChannelFormat format) {
                CoreRig rig(rigRate);
                for (const auto& [id, value] : settings) rig.set(id, value);
                rig.set(m_uOversampling, entry);
                rig.core->reset(ResetRecord{rigRate, 0});
                return rig.run(left, right, format, format, block);
            };
            const StereoOutput reference = render(4096, channelFormat::stereo);
            for (const std::uint32_t block : {1u, 64u, 256u, 511u}) {
                SCOPED_TRACE(block);
                const StereoOutput out = render(block, channelFormat::stereo);
                ASSERT_EQ(out.left, reference.left);
                ASSERT_EQ(out.right, reference.right);
            }
            EXPECT_EQ(render(256, channelFormat::mono).left, reference.left);
        }
}

TEST(PluginCoreOversampling, TheLowPassBeforeThePowerStageKeepsStage2sOvertonesFromFoldingBack) {
    // Stage 2 driven hard throws off overtones far above the audio band; the power stage would fold
    // their products back (with the curves' means alone: 26.7 dB below 1x at 2x, 34.7 and 33.9 at 4x).
    struct Row {
        double nearHz;
        int entry;
        double belowPlainDb;
    };
    const Row rows[] = {{1000.0, 1, 30.0}, {1000.0, 2, 40.0}, {2500.0, 2, 38.0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.nearHz << " Hz at entry " << row.entry);
        const double plain = inharmonicShareAt(row.nearHz, 0);
        const double oversampled = inharmonicShareAt(row.nearHz, row.entry);
        EXPECT_LT(oversampled, plain - row.belowPlainDb) << "1x " << plain << " dB, oversampled " << oversampled;
    }
}
