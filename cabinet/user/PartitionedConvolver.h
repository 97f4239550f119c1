// Zero-latency convolution with one impulse of any length: a direct head plus levels of uniformly
// partitioned FFT convolution whose block sizes grow (non-uniform partitioned convolution).
//
// A level of block size B starts at impulse sample B: when one of its input blocks is complete, its
// share of the output is due from the next sample on, so the head and the levels together lag by
// nothing. A level's work on a finished block is one forward transform, the product of that block's
// spectrum with the first partition, and one inverse transform; the products of the older blocks'
// spectra with the later partitions are known a block ahead and are summed in slices spread over
// the block, so no single sample carries them.
#pragma once

#include "cabinet/user/PartitionPlan.h"
#include "cabinet/user/SplitRealFft.h"

#include <memory>
#include <vector>

/// Mono engine. Threads: construction and destruction off the audio thread (they allocate and plan
/// transforms); `process`, `processBlock` and `clear` on one thread at a time, allocation-free.
class PartitionedConvolver {
public:
    /// Blocks never exceed this; beyond it a longer impulse costs more products, not larger spikes.
    static constexpr int defaultLargestBlock = 8192;

    /// Takes a copy of `length` (at least 1) impulse samples and prepares every partition's spectrum.
    PartitionedConvolver(const double* impulse, int length, int largestBlock = defaultLargestBlock);
    ~PartitionedConvolver();
    PartitionedConvolver(const PartitionedConvolver&) = delete;
    PartitionedConvolver& operator=(const PartitionedConvolver&) = delete;

    /// One sample in, one sample out: the sum over n of impulse[n] * x(t - n).
    double process(double x) noexcept;
    /// `count` samples through process (input and output may be the same array).
    void processBlock(const double* input, double* output, int count) noexcept;
    /// Forgets all input heard so far. Its cost is a pass over the engine's memory (about 32 bytes per
    /// impulse sample), so the audio thread calls it only on a switch.
    void clear() noexcept;

    /// Number of impulse samples.
    int length() const noexcept { return length_; }
    /// The partitioning in use.
    const PartitionPlan& plan() const noexcept { return plan_; }

private:
    struct Level;

    /// Every headLength samples: the levels' finished blocks and their next slices of products.
    void blockBoundary() noexcept;
    double head() const noexcept;

    int length_;
    PartitionPlan plan_;
    int headLength_;
    // direct head
    AlignedDoubles headCoefficients_;  ///< impulse samples 0 ... head-1, reversed
    AlignedDoubles headHistory_;       ///< the last head samples, written twice (ring and its mirror)
    // levels
    std::vector<std::unique_ptr<Level>> levels_;
    int ringSize_;               ///< power of two, at least twice the largest block
    AlignedDoubles inputRing_;   ///< the last ringSize samples, written twice (ring and its mirror)
    AlignedDoubles outputRing_;  ///< the levels' results, summed at the times they are due
    // position
    long long time_ = 0;    ///< samples processed
    int phase_ = 0;         ///< position inside the current head-sized block
    long long blocks_ = 0;  ///< head-sized blocks completed
};
