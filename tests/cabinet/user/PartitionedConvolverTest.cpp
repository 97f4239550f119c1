// The zero-latency partitioned engine against a naive convolution, at many impulse lengths and in
// host-sized chunks of every kind, and the shape of the partition plans it is built from.
#include "cabinet/user/PartitionedConvolver.h"

#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Reference output: y[t] is the sum of h[n]·x[t−n], with the taps capped at t + 1 so only past
// input is used. The output is as long as x, so the tail after the input ends is not compared.
std::vector<double> naiveConvolution(const std::vector<double>& x, const std::vector<double>& h) {
    std::vector<double> y(x.size(), 0.0);
    for (std::size_t t = 0; t < x.size(); ++t) {
        const std::size_t taps = std::min(h.size(), t + 1);
        double sum = 0.0;
        for (std::size_t n = 0; n < taps; ++n) sum += h[n] * x[t - n];
        y[t] = sum;
    }
    return y;
}

/// An impulse like a cabinet's: a few sharp early reflections over a decaying noise tail.
std::vector<double> decayingImpulse(std::size_t length, std::uint32_t seed) {
    // Noise shaped by exp(−6n/length), so the last tap is about e^−6 of the first.
    std::vector<double> h = signals::noise(length, seed, 0.3);
    for (std::size_t n = 0; n < length; ++n)
        h[n] *= std::exp(-6.0 * static_cast<double>(n) / static_cast<double>(length));
    // A fixed direct tap at sample zero, and a sharp reflection at 7 when the impulse is long
    // enough to hold it.
    h[0] = 0.9;
    if (length > 7) h[7] = -0.5;
    return h;
}

/// Chunk sizes a host might use: a fixed size, or seeded random sizes from 1 to 700 (0 below).
std::vector<int> chunking(int fixed, std::size_t total) {
    std::vector<int> sizes;
    // The fixed seed makes every call give the same random sizes for the same total, so two runs
    // over one input are chunked alike.
    std::mt19937 random(99);
    std::uniform_int_distribution<int> size(1, 700);
    for (std::size_t done = 0; done < total;) {
        // The last chunk is trimmed to what remains: fixed 4096 over 10000 samples gives 4096,
        // 4096, 1808.
        const int n = std::min<int>(fixed > 0 ? fixed : size(random), static_cast<int>(total - done));
        sizes.push_back(n);
        done += static_cast<std::size_t>(n);
    }
    return sizes;
}

// The engine's state carries across calls, so callers reusing an engine clear it first.
std::vector<double> runInChunks(PartitionedConvolver& engine, const std::vector<double>& x, int fixed) {
    std::vector<double> y(x.size());
    std::size_t at = 0;
    for (const int n : chunking(fixed, x.size())) {
        engine.processBlock(x.data() + at, y.data() + at, n);
        at += static_cast<std::size_t>(n);
    }
    return y;
}

double worstDifference(const std::vector<double>& a, const std::vector<double>& b) {
    double worst = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::fabs(a[i] - b[i]));
    return worst;
}

TEST(PartitionedConvolver, MatchesNaiveConvolutionAtEveryLengthAndChunking) {
    // Lengths 15, 16 and 17 straddle 16, the smallest head length the plan test allows.
    const int lengths[] = {1, 15, 16, 17, 100, 257, 1000, 2049, 4800, 9600, 20000};
    // 0 selects the seeded random sizes from 1 to 700.
    const int chunkSizes[] = {1, 63, 64, 4096, 0};
    for (const int length : lengths) {
        const std::vector<double> h = decayingImpulse(static_cast<std::size_t>(length), 3);
        PartitionedConvolver engine(h.data(), length);
        // long enough for every level to finish several blocks
        const std::size_t samples = static_cast<std::size_t>(length + 3 * engine.plan().largestBlock() + 500);
        const std::vector<double> x = signals::noise(samples, 11, 0.8);
        const std::vector<double> expected = naiveConvolution(x, h);
        const double peak = signals::peak(expected);
        for (const int chunk : chunkSizes) {
            SCOPED_TRACE("length " + std::to_string(length) + ", chunks " + (chunk ? std::to_string(chunk) : "random"));
            // The same engine serves every chunking, so its history is cleared before each run.
            engine.clear();
            // The tolerance scales with the output's peak, with a floor of 1.0 so short, quiet
            // outputs still get 1e-12.
            EXPECT_LT(worstDifference(runInChunks(engine, x, chunk), expected), 1e-12 * std::max(peak, 1.0));
        }
    }
}

TEST(PartitionedConvolver, AnImpulseAtSampleZeroPassesTheInputWithoutDelay) {
    const std::vector<double> h = signals::impulse(5000, 0);
    PartitionedConvolver engine(h.data(), static_cast<int>(h.size()));
    const std::vector<double> x = signals::noise(20000, 4);
    const std::vector<double> y = runInChunks(engine, x, 0);
    // With no delay and no gain, the output matches the input sample for sample, well inside the
    // general tolerance.
    EXPECT_LT(worstDifference(x, y), 1e-14);
}

TEST(PartitionedConvolver, ClearForgetsEverythingHeard) {
    const std::vector<double> h = decayingImpulse(6000, 8);
    PartitionedConvolver engine(h.data(), 6000);
    const std::vector<double> loud = signals::noise(7777, 5, 1.0);
    // The output is discarded; only the state it leaves matters.
    runInChunks(engine, loud, 0);
    engine.clear();
    const std::vector<double> x = signals::noise(30000, 6, 0.5);
    PartitionedConvolver fresh(h.data(), 6000);
    // Exact equality: both engines see identical chunks from the fixed seed, so any leftover state
    // would show.
    EXPECT_EQ(runInChunks(engine, x, 0), runInChunks(fresh, x, 0));
}

TEST(PartitionPlan, CoversEveryImpulseWithContiguousGrowingLevels) {
    for (const int largestBlock : {256, 8192}) {
        // Lengths grow by half plus one: 1, 2, 4, 7, 11, 17, 26, … up to below 400000.
        for (int length = 1; length < 400000; length = length * 3 / 2 + 1) {
            SCOPED_TRACE("length " + std::to_string(length) + ", largest block " + std::to_string(largestBlock));
            const PartitionPlan plan = planPartitions(length, largestBlock);
            ASSERT_GE(plan.headLength, 16);
            // A power of two has no bits in common with itself minus one.
            ASSERT_EQ(plan.headLength & (plan.headLength - 1), 0);
            int start = plan.headLength;  // each level starts at its own block size, where the last ended
            for (const PartitionLevel& level : plan.levels) {
                ASSERT_EQ(level.blockSize, start);
                ASSERT_LE(level.blockSize, largestBlock);
                ASSERT_GE(level.partitionCount, 1);
                // The next level starts after this one's partitions plus one block of its own
                // size: a level of 16-sample blocks with 3 partitions makes the next start at 64.
                start = level.blockSize * (1 + level.partitionCount);
            }
            EXPECT_GE(plan.coveredLength(), length);
            // nothing wasted beyond one block of the last level
            if (!plan.levels.empty()) {
                // At most one block of the last level lies past the impulse's end.
                EXPECT_LT(plan.coveredLength() - length, plan.levels.back().blockSize);
            }
        }
    }
}

}  // namespace
