// How the user-impulse engine cuts an impulse: a direct head, then levels of uniform partitions whose
// block size grows, chosen for the lowest cost per sample.
#pragma once

#include <vector>

/// One level: `partitionCount` partitions of `blockSize` samples, starting at impulse sample
/// `blockSize` (the level's own latency), so its results arrive exactly when they are due.
struct PartitionLevel {
    int blockSize = 0;
    int partitionCount = 0;
};

/// Direct head of `headLength` taps (a power of two; also the first level's block size), then the
/// levels in order. Level k + 1 starts where level k ends: at its own block size.
struct PartitionPlan {
    int headLength = 0;
    std::vector<PartitionLevel> levels;
    double costPerSample = 0.0;  ///< the model's estimate, arbitrary units

    /// Impulse samples covered (at least the impulse length).
    int coveredLength() const noexcept;
    /// The largest block size (the head length when there are no levels).
    int largestBlock() const noexcept;
};

/// Relative costs the plan is chosen with, per operation; measured with bench/cabinet (their ratios
/// matter, not their unit).
struct PartitionCosts {
    double headTap = 0.6;         ///< one tap of the direct head, per sample
    double fftPointStage = 0.45;  ///< one point of one radix-2 stage of a real FFT
    double binProduct = 1.1;      ///< one complex multiply-add of one bin
    double sample = 3.0;          ///< fixed work per sample and block (copies, output adds)
};

/// The cheapest plan for an impulse of `length` samples (at least 1) with blocks up to `largestBlock`
/// (a power of two, at least 128).
PartitionPlan planPartitions(int length, int largestBlock, const PartitionCosts& costs = {});
