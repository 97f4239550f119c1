// The dry side of bypass on its own: the input delayed exactly across steps and after blocks longer
// than it remembers, in place as hosts may process, and the fade between the two sides.
#include "shell/BypassPath.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

/// Runs `signal` through a path that switches bypass on at `switchAt`, in place, with the amplifier's
/// output taken as `wet` while it is heard; `firstBlock` frames go first as one wet block.
std::vector<float> bypassInPlace(const std::vector<float>& signal, std::uint32_t firstBlock, std::uint32_t delay,
                                 float wet) {
    BypassPath path;
    path.prepare(48000.0, false);
    std::vector<float> buffer = signal;  // in and out are the same memory
    float* channel = buffer.data();
    EXPECT_FALSE(path.needsDryPath(false));
    path.remember(&channel, 1, firstBlock);
    std::fill_n(buffer.begin(), firstBlock, wet);
    EXPECT_TRUE(path.needsDryPath(true));
    for (std::uint32_t done = firstBlock; done < signal.size();) {
        const auto frames =
            std::min<std::uint32_t>(BypassPath::stepFrames, static_cast<std::uint32_t>(signal.size()) - done);
        float* step = buffer.data() + done;
        path.remember(&step, 1, frames);
        const bool withWet = path.needsWetPath();
        if (withWet) std::fill_n(step, frames, wet);
        path.blend(&step, 1, 1, frames, delay, withWet);
        done += frames;
    }
    return buffer;
}

TEST(BypassPath, DelaysTheInputExactlyAfterALongBlockAndFadesFromTheAmplifier) {
    const std::vector<double> noise = signals::noise(20000, 5, 0.5);
    const std::vector<float> signal(noise.begin(), noise.end());
    const std::uint32_t fade = 240;  // 5 ms at 48 kHz
    for (std::uint32_t delay : {0u, 127u, 1023u, BypassPath::longestDelay}) {
        for (std::uint32_t firstBlock : {300u, 9000u}) {  // 9000: more than the path holds
            SCOPED_TRACE(testing::Message() << "delay " << delay << ", first block " << firstBlock);
            const std::vector<float> out = bypassInPlace(signal, firstBlock, delay, 0.25f);
            auto delayed = [&](std::size_t n) { return n >= delay ? signal[n - delay] : 0.0f; };
            for (std::size_t n = firstBlock + fade; n < signal.size(); ++n) ASSERT_EQ(out[n], delayed(n)) << n;
            // during the fade: between the amplifier's 0.25 and the delayed input
            for (std::size_t n = firstBlock; n < firstBlock + fade; ++n) {
                ASSERT_GE(out[n], std::min(0.25f, delayed(n)) - 1e-6f) << n;
                ASSERT_LE(out[n], std::max(0.25f, delayed(n)) + 1e-6f) << n;
            }
        }
    }
}

TEST(BypassPath, AMissingInputChannelIsRememberedAsSilenceAcrossTheRingsEnd) {
    // Both channels heard first, then only the left: the right's remembered input turns to silence,
    // also where a step's frames run over the end of the ring and on from its start.
    const std::vector<double> noise = signals::noise(6000, 7, 0.5);
    const std::vector<float> signal(noise.begin(), noise.end());
    for (std::uint32_t firstBlock : {300u, 4000u, 4095u}) {
        SCOPED_TRACE(testing::Message() << "first block " << firstBlock);
        BypassPath path;
        path.prepare(48000.0, true);
        std::vector<float> left = signal, right = signal;
        float* both[2] = {left.data(), right.data()};
        ASSERT_TRUE(path.needsDryPath(true));
        path.remember(both, 2, firstBlock);
        for (std::uint32_t done = firstBlock; done < signal.size();) {
            const auto frames =
                std::min<std::uint32_t>(BypassPath::stepFrames, static_cast<std::uint32_t>(signal.size()) - done);
            float* leftStep = left.data() + done;
            float* rightStep = right.data() + done;
            float* steps[2] = {leftStep, rightStep};
            path.remember(steps, 1, frames);
            path.blend(steps, 2, 2, frames, 0, false);
            for (std::uint32_t i = 0; i < frames; ++i) {
                ASSERT_EQ(leftStep[i], signal[done + i]) << done + i;
                ASSERT_EQ(rightStep[i], 0.0f) << done + i;
            }
            done += frames;
        }
    }
}

}  // namespace
