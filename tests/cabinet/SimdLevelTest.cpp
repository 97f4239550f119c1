// The cabinet's inner loops on each instruction set: the baseline (SSE2) path, which every x86-64
// machine runs, and the wide (AVX2/FMA) path, where the processor has it, give every mode's output
// within rounding of each other, block by block and sample by sample; each path gives the same output
// whatever the block size.
#include "cabinet/Cabinet.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace {

struct Output {
    std::vector<double> left, right;
};

/// The signals through `mode` on `level` at `rate` with `models` (left, right), in blocks of `block`
/// frames (0: sample by sample).
Output run(SimdLevel level, int mode, int block, const std::vector<double>& left, const std::vector<double>& right,
           int rate = 48000, std::pair<int, int> models = {7, 12}) {
    Cabinet cabinet(5, 5, 44100);
    EXPECT_TRUE(cabinet.reset(models.first, models.second, rate));
    cabinet.useSimdLevel(level);
    Output out{left, right};
    const int count = static_cast<int>(left.size());
    if (block == 0) {
        for (int i = 0; i < count; ++i) cabinet.process(mode, out.left[i], out.right[i]);
        return out;
    }
    for (int done = 0; done < count; done += block)
        cabinet.processBlock(mode, out.left.data() + done, out.right.data() + done, std::min(block, count - done));
    return out;
}

double maxDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

double peakOf(const std::vector<double>& x) {
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    return peak;
}

TEST(CabinetSimdLevels, BaselineAndWidePathsAgreeInEveryMode) {
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "this processor has no AVX2/FMA path to compare with";
    const auto left = signals::noise(9000, 21, 0.8);
    const auto right = signals::noise(left.size(), 22, 0.8);
    for (int mode : {Cabinet::zeroLatencyCrude, Cabinet::normal, Cabinet::zeroLatencyNormal})
        for (int block : {0, 1, 37, 64, 256, 1000}) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", block " << block);
            const Output baseline = run(SimdLevel::baseline, mode, block, left, right);
            const Output wide = run(SimdLevel::avx2, mode, block, left, right);
            // Fused multiply-adds round differently, nothing more.
            EXPECT_LT(maxDifference(baseline.left, wide.left), 1e-12 * peakOf(baseline.left));
            EXPECT_LT(maxDifference(baseline.right, wide.right), 1e-12 * peakOf(baseline.right));
            EXPECT_GT(std::min(peakOf(baseline.left), peakOf(baseline.right)), 0.01);
        }
}

TEST(CabinetSimdLevels, EachPathGivesTheSameOutputInBlocksOfEverySizeAtEveryRate) {
    // Long blocks take other loops than single samples (on the wide path, aligned copies of the
    // history); the sums are the same, bit for bit.
    const auto left = signals::noise(9000, 24, 0.8);
    const auto right = signals::noise(left.size(), 25, 0.8);
    std::vector<SimdLevel> levels{SimdLevel::baseline};
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) levels.push_back(SimdLevel::avx2);
    for (SimdLevel level : levels)
        for (int rate : {44100, 48000, 96000, 192000})
            for (int mode : {Cabinet::zeroLatencyCrude, Cabinet::zeroLatencyNormal}) {
                SCOPED_TRACE(testing::Message()
                             << "level " << static_cast<int>(level) << ", rate " << rate << ", mode " << mode);
                // two cabinets whose sound starts within the first 128 samples at every rate
                const Output single = run(level, mode, 0, left, right, rate, {0, 5});
                EXPECT_GT(std::min(peakOf(single.left), peakOf(single.right)), 0.01);
                for (int block : {1, 64, 256, 511, 4096}) {
                    SCOPED_TRACE(testing::Message() << "block " << block);
                    const Output blocks = run(level, mode, block, left, right, rate, {0, 5});
                    EXPECT_EQ(blocks.left, single.left);
                    EXPECT_EQ(blocks.right, single.right);
                }
            }
}

TEST(CabinetSimdLevels, ForcingALevelReachesTheLoops) {
    // The level actually reaches the loops: forcing the baseline changes the rounding of the wide path.
    if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
        GTEST_SKIP() << "this processor has no AVX2/FMA path to compare with";
    const auto left = signals::noise(4000, 23, 0.8);
    const Output baseline = run(SimdLevel::baseline, Cabinet::zeroLatencyNormal, 256, left, left);
    const Output wide = run(SimdLevel::avx2, Cabinet::zeroLatencyNormal, 256, left, left);
    EXPECT_NE(baseline.left, wide.left);
}

}  // namespace
