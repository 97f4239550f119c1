#include "cabinet/user/PartitionedConvolver.h"

#include <algorithm>
#include <stdexcept>

/// One level of the plan: its partitions' spectra, the spectra of its last input blocks, the sum
/// being gathered for the block in progress and its transform.
struct PartitionedConvolver::Level {
    Level(int levelBlockSize, int levelPartitionCount, int headLength)
        : blockSize(levelBlockSize),
          partitionCount(levelPartitionCount),
          headBlocks(levelBlockSize / headLength),
          bins(levelBlockSize + 1),
          stride(AlignedDoubles::alignedStride(static_cast<std::size_t>(levelBlockSize + 1))),
          transform(2 * levelBlockSize),
          partitionReal(stride * static_cast<std::size_t>(partitionCount)),
          partitionImag(stride * static_cast<std::size_t>(partitionCount)),
          inputReal(stride * static_cast<std::size_t>(partitionCount)),
          inputImag(stride * static_cast<std::size_t>(partitionCount)),
          sumReal(stride),
          sumImag(stride),
          samples(static_cast<std::size_t>(2 * blockSize)) {}

    /// Adds input spectrum (block - p) times partition p into the sum for bins [from, to) of the
    /// flattened range of partitions 1 ... P-1 (flat index = (p - 1) * bins + bin).
    void sumProducts(long long block, int from, int to) noexcept;
    /// The block ending now: transform it, add its first-partition product, transform back and add
    /// the second half (overlap-save) into `output` at `position` + 1 ... `position` + B.
    void finishBlock(const double* lastSamples, double* output, int mask, long long position) noexcept;
    /// Zeroes the spectra of past input and the sum.
    void clear() noexcept;

    const int blockSize;
    const int partitionCount;
    const int headBlocks;  ///< head-sized blocks per block of this level
    const int bins;
    const std::size_t stride;
    SplitRealFft transform;
    AlignedDoubles partitionReal, partitionImag;  ///< partition p at p * stride, scaled by 1 / (2B)
    AlignedDoubles inputReal, inputImag;          ///< input block m at (m mod P) * stride
    AlignedDoubles sumReal, sumImag;              ///< products for the block in progress
    AlignedDoubles samples;                       ///< 2B samples: the transform's time-domain side
    long long blocksDone = 0;
};

namespace {

/// sum += a * b over `count` bins of split complex arrays.
inline void multiplyAdd(double* __restrict sumReal, double* __restrict sumImag, const double* __restrict aReal,
                        const double* __restrict aImag, const double* __restrict bReal, const double* __restrict bImag,
                        int count) noexcept {
    for (int k = 0; k < count; ++k) {
        sumReal[k] += aReal[k] * bReal[k] - aImag[k] * bImag[k];
        sumImag[k] += aReal[k] * bImag[k] + aImag[k] * bReal[k];
    }
}

}  // namespace

void PartitionedConvolver::Level::sumProducts(long long block, int from, int to) noexcept {
    while (from < to) {
        const int p = 1 + from / bins;
        const int bin = from % bins;
        const int count = std::min(bins - bin, to - from);
        // blocks before the first are the slots not yet written, still zero
        const long long slot = ((block - p) % partitionCount + partitionCount) % partitionCount;
        const auto input = static_cast<std::size_t>(slot) * stride + bin;
        const auto partition = static_cast<std::size_t>(p) * stride + bin;
        multiplyAdd(sumReal.data() + bin, sumImag.data() + bin, inputReal.data() + input, inputImag.data() + input,
                    partitionReal.data() + partition, partitionImag.data() + partition, count);
        from += count;
    }
}

void PartitionedConvolver::Level::finishBlock(const double* lastSamples, double* output, int mask,
                                              long long position) noexcept {
    const auto slot = static_cast<std::size_t>(blocksDone % partitionCount) * stride;
    std::copy(lastSamples, lastSamples + 2 * blockSize, samples.data());
    transform.forward(samples.data(), inputReal.data() + slot, inputImag.data() + slot);
    multiplyAdd(sumReal.data(), sumImag.data(), inputReal.data() + slot, inputImag.data() + slot, partitionReal.data(),
                partitionImag.data(), bins);
    transform.inverse(sumReal.data(), sumImag.data(), samples.data());
    const double* result = samples.data() + blockSize;
    for (int j = 0; j < blockSize; ++j) output[(position + 1 + j) & mask] += result[j];
    sumReal.clear();
    sumImag.clear();
    ++blocksDone;
}

void PartitionedConvolver::Level::clear() noexcept {
    inputReal.clear();
    inputImag.clear();
    sumReal.clear();
    sumImag.clear();
    blocksDone = 0;
}

PartitionedConvolver::PartitionedConvolver(const double* impulse, int length, int largestBlock)
    : length_(length), plan_(planPartitions(length, largestBlock)), headLength_(plan_.headLength) {
    if (length < 1 || impulse == nullptr) throw std::invalid_argument("an impulse needs at least one sample");
    const auto h = static_cast<std::size_t>(headLength_);
    headCoefficients_ = AlignedDoubles(h);
    headHistory_ = AlignedDoubles(2 * h);
    for (int n = 0; n < std::min(length, headLength_); ++n)
        headCoefficients_[h - 1 - static_cast<std::size_t>(n)] = impulse[n];

    ringSize_ = 2;
    while (ringSize_ < 2 * plan_.largestBlock()) ringSize_ *= 2;
    inputRing_ = AlignedDoubles(2 * static_cast<std::size_t>(ringSize_));
    outputRing_ = AlignedDoubles(static_cast<std::size_t>(ringSize_));

    for (const PartitionLevel& part : plan_.levels) {
        auto level = std::make_unique<Level>(part.blockSize, part.partitionCount, headLength_);
        const int b = part.blockSize;
        const double scale = 1.0 / (2.0 * b);  // the inverse transform is unnormalised
        for (int p = 0; p < part.partitionCount; ++p) {
            // partition p covers impulse samples B + p * B ... B + (p + 1) * B - 1, zero-padded to 2B
            level->samples.clear();
            const int first = b + p * b;
            for (int n = 0; n < b && first + n < length; ++n)
                level->samples[static_cast<std::size_t>(n)] = impulse[first + n] * scale;
            const auto slot = static_cast<std::size_t>(p) * level->stride;
            level->transform.forward(level->samples.data(), level->partitionReal.data() + slot,
                                     level->partitionImag.data() + slot);
        }
        level->samples.clear();
        levels_.push_back(std::move(level));
    }
}

PartitionedConvolver::~PartitionedConvolver() = default;

double PartitionedConvolver::head() const noexcept {
    const int h = headLength_;
    const double* window = headHistory_.data() + (time_ & (h - 1)) + 1;
    const double* coefficients = headCoefficients_.data();
    double sum = 0.0;
#pragma omp simd reduction(+ : sum)
    for (int j = 0; j < h; ++j) sum += window[j] * coefficients[j];
    return sum;
}

double PartitionedConvolver::process(double x) noexcept {
    const int h = headLength_;
    const auto headPosition = static_cast<std::size_t>(time_ & (h - 1));
    headHistory_[headPosition] = x;
    headHistory_[headPosition + static_cast<std::size_t>(h)] = x;
    const auto ringPosition = static_cast<std::size_t>(time_ & (ringSize_ - 1));
    inputRing_[ringPosition] = x;
    inputRing_[ringPosition + static_cast<std::size_t>(ringSize_)] = x;

    const double y = head() + outputRing_[ringPosition];
    outputRing_[ringPosition] = 0.0;
    if (++phase_ == h) blockBoundary();
    ++time_;
    return y;
}

void PartitionedConvolver::blockBoundary() noexcept {
    phase_ = 0;
    const int mask = ringSize_ - 1;
    const double* inputEnd = inputRing_.data() + (time_ & mask) + ringSize_ + 1;  // one past sample t
    for (const auto& levelPointer : levels_) {
        Level& level = *levelPointer;
        const int slices = level.headBlocks - 1;
        const int work = (level.partitionCount - 1) * level.bins;
        const auto sliceIndex = static_cast<int>(blocks_ % level.headBlocks);
        if (sliceIndex < slices) {
            const long long perSlice = static_cast<long long>(work);
            level.sumProducts(level.blocksDone, static_cast<int>(perSlice * sliceIndex / slices),
                              static_cast<int>(perSlice * (sliceIndex + 1) / slices));
            continue;
        }
        if (slices == 0) level.sumProducts(level.blocksDone, 0, work);
        level.finishBlock(inputEnd - 2 * level.blockSize, outputRing_.data(), mask, time_);
    }
    ++blocks_;
}

void PartitionedConvolver::processBlock(const double* input, double* output, int count) noexcept {
    for (int i = 0; i < count; ++i) output[i] = process(input[i]);
}

void PartitionedConvolver::clear() noexcept {
    headHistory_.clear();
    inputRing_.clear();
    outputRing_.clear();
    for (const auto& level : levels_) level->clear();
    time_ = 0;
    phase_ = 0;
    blocks_ = 0;
}
