// The meters' levels: the core publishes each block's input and output peaks and whether the output
// went over full scale; a read takes them and starts over.
#include "core/PluginCore.h"
#include "parameters/ControlIds.h"
#include "tests/core/CoreRig.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double rate = 48000.0;

float peakOf(const std::vector<float>& signal) {
    float peak = 0.f;
    for (float sample : signal) peak = std::max(peak, std::fabs(sample));
    return peak;
}

struct MeterCase {
    const char* name;
    double leftPeak;      ///< the left input sine's peak
    double rightPeak;     ///< the right input's (0: silence)
    ChannelFormat input;  ///< bus formats
    ChannelFormat output;
    double outputLimit;  ///< "Output Limit" entry: 0 +6 dBFS, 1 0 dBFS, 2 off
    double volume;       ///< Volume and VolumeR
    bool clips;          ///< whether the output goes over full scale
};

const MeterCase meterCases[] = {
    {"quiet stereo", 0.25, 0.125, channelFormat::stereo, channelFormat::stereo, 0, 0.1, false},
    {"mono input shows on both input meters", 0.5, 0.0, channelFormat::mono, channelFormat::stereo, 0, 0.1, false},
    {"loud, limited at 0 dBFS", 0.9, 0.9, channelFormat::stereo, channelFormat::stereo, 1, 1.0, false},
    {"loud, limited at +6 dBFS", 0.9, 0.9, channelFormat::stereo, channelFormat::stereo, 0, 1.0, true},
    {"mono to mono", 0.75, 0.0, channelFormat::mono, channelFormat::mono, 1, 0.1, false},
};

TEST(LevelMeters, TheCorePublishesTheBlocksPeaksAndTheClipOfItsOutput) {
    for (const MeterCase& row : meterCases) {
        SCOPED_TRACE(row.name);
        CoreRig rig(rate);
        rig.set(controlID::m_uOutputLimit, row.outputLimit);
        rig.set(controlID::m_dVolume, row.volume);
        rig.set(controlID::m_dVolumeR, row.volume);
        rig.set(controlID::m_dGain, 1.0);
        rig.set(controlID::m_dGainR, 1.0);
        const std::vector<float> left = toFloat(signals::sine(4800, 997.0, rate, row.leftPeak));
        const std::vector<float> right = toFloat(signals::sine(4800, 501.0, rate, row.rightPeak));
        const StereoOutput out = rig.run(left, right, row.input, row.output);
        LevelMeters& meters = rig.core->levelMeters();

        const float inputLeft = peakOf(left);
        const float inputRight = row.input == channelFormat::mono ? inputLeft : peakOf(right);
        const float outputLeft = peakOf(out.left);
        const float outputRight = row.output == channelFormat::mono ? outputLeft : peakOf(out.right);
        EXPECT_NEAR(inputLeft, row.leftPeak, 1e-3);
        EXPECT_EQ(meters.takePeak(LevelMeters::inputLeft), inputLeft);
        EXPECT_EQ(meters.takePeak(LevelMeters::inputRight), inputRight);
        EXPECT_EQ(meters.takePeak(LevelMeters::outputLeft), outputLeft);
        EXPECT_EQ(meters.takePeak(LevelMeters::outputRight), outputRight);
        EXPECT_GT(outputLeft, 0.f);
        EXPECT_EQ(meters.takeClip(), row.clips) << "output peak " << std::max(outputLeft, outputRight);

        // A read starts the next period: nothing played since, nothing shows.
        for (int channel = 0; channel < LevelMeters::channelCount; ++channel)
            EXPECT_EQ(meters.takePeak(static_cast<LevelMeters::Channel>(channel)), 0.f);
        EXPECT_FALSE(meters.takeClip());
    }
}

TEST(LevelMeters, NonFiniteOutputLightsTheClipAndShowsAsSilence) {
    LevelMeters meters;
    float samples[] = {0.25f, std::nanf(""), -0.5f, INFINITY};
    const float* channels[] = {samples};
    meters.measureOutput(channels, 1, 4);
    EXPECT_EQ(meters.takePeak(LevelMeters::outputLeft), 0.5f);
    EXPECT_EQ(meters.takePeak(LevelMeters::outputRight), 0.5f);
    EXPECT_TRUE(meters.takeClip());
    meters.measureInput(nullptr, 2, 4);  // no buffers: nothing measured
    EXPECT_EQ(meters.takePeak(LevelMeters::inputLeft), 0.f);
}

TEST(LevelMeters, EveryPositionOfABlockCounts) {
    // The meters read four samples at a time: the loudest sample, a NaN and an over-full-scale
    // sample at each position of blocks of 1 to 9 frames, in and out of the groups and the rest.
    struct Odd {
        const char* name;
        float value;
        float peak;  ///< the peak the block shows with it among quiet samples
        bool clips;
    };
    const Odd odds[] = {{"loudest", 0.75f, 0.75f, false},
                        {"negative loudest", -0.875f, 0.875f, false},
                        {"NaN", std::nanf(""), 0.125f, true},
                        {"infinity", -INFINITY, 0.125f, true},
                        {"over full scale", 1.5f, 1.5f, true}};
    for (const Odd& odd : odds)
        for (std::uint32_t frames = 1; frames <= 9; ++frames)
            for (std::uint32_t at = 0; at < frames; ++at) {
                SCOPED_TRACE(testing::Message() << odd.name << ", " << frames << " frames, at " << at);
                std::vector<float> samples(frames, 0.125f);
                for (std::uint32_t i = 0; i < frames; i += 2) samples[i] = -0.125f;
                samples[at] = odd.value;
                const float expectedPeak = frames == 1 && !std::isfinite(odd.value) ? 0.f : odd.peak;
                LevelMeters meters;
                const float* channels[] = {samples.data()};
                meters.measureOutput(channels, 1, frames);
                EXPECT_EQ(meters.takePeak(LevelMeters::outputLeft), expectedPeak);
                EXPECT_EQ(meters.takeClip(), odd.clips);
            }
}

}  // namespace
