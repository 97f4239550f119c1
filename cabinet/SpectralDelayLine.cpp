/*
 * Stores input and partition spectra bin-major, each bin's row holding its slots twice, so the sum
 * over all slots for one bin starting at any slot is one contiguous run. The constructor allocates
 * for its capacity; resize may later change the geometry within that allocation without
 * reallocating. Each pushAndAccumulate writes both copies of the new entries, then hands the runs
 * to the accumulation kernels at the chosen instruction set and keeps the last sum.
 */
#include "cabinet/SpectralDelayLine.h"

#include "cabinet/ConvolutionKernels.h"

#include <algorithm>

#include <stdexcept>

namespace {

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

// Returns the smallest shift with 1 << shift >= value, exact for powers of two: 256 gives 8.
int log2Of(int value) {
    int shift = 0;
    while ((1 << shift) < value) ++shift;
    return shift;
}

}  // namespace

SpectralDelayLine::SpectralDelayLine(int capacity, int binCount)
    : capacity_(capacity), binCount_(binCount), slotShift_(log2Of(binCount)), simdLevel_(detectedSimdLevel()) {
    // Requiring binCount <= capacity guarantees at least one slot.
    if (!isPowerOfTwo(capacity) || !isPowerOfTwo(binCount) || binCount > capacity)
        throw std::invalid_argument("SpectralDelayLine: capacity and bin count must be powers of two");
    // Twice the capacity because every row stores its slots twice.
    partitionSpectra_.assign(2 * static_cast<std::size_t>(capacity), StereoComplex{});
    inputSpectra_.assign(2 * static_cast<std::size_t>(capacity), StereoComplex{});
}

bool SpectralDelayLine::resize(int capacity, int binCount) noexcept {
    // The size test keeps the new doubled rows inside the vectors built at construction.
    if (!isPowerOfTwo(capacity) || !isPowerOfTwo(binCount) || binCount > capacity ||
        2 * static_cast<std::size_t>(capacity) > inputSpectra_.size())
        return false;
    capacity_ = capacity;
    binCount_ = binCount;
    slotShift_ = log2Of(binCount);
    return true;
}

void SpectralDelayLine::clear() noexcept {
    std::fill(partitionSpectra_.begin(), partitionSpectra_.end(), StereoComplex{});
    std::fill(inputSpectra_.begin(), inputSpectra_.end(), StereoComplex{});
    accumulated_ = {};
}

void SpectralDelayLine::pushAndAccumulate(int position, std::complex<double> inputLeft, std::complex<double> inputRight,
                                          std::complex<double> partitionLeft,
                                          std::complex<double> partitionRight) noexcept {
    // Positions wrap by mask: with capacity 1024 and 256 bins, position 1300 gives entry 276, slot
    // 1, bin 20, and 4 slots per row.
    const int entry = position & (capacity_ - 1);
    const int slot = entry >> slotShift_;
    const int bin = entry & (binCount_ - 1);
    const int slots = capacity_ >> slotShift_;
    StereoComplex* inputs = inputSpectra_.data() + 2 * bin * slots;
    StereoComplex* partitions = partitionSpectra_.data() + 2 * bin * slots;
    // Writing both copies keeps each row's second half equal to its first, which the straight run
    // in the sum depends on.
    inputs[slot] = inputs[slot + slots] = {inputLeft, inputRight};
    partitions[slot] = partitions[slot + slots] = {partitionLeft, partitionRight};
    // input k slots older: row entry slot + slots - k; partition k+1 slots on: row entry k + 1
    accumulated_ = accumulateBin(simdLevel_, inputs + slot + slots, partitions + 1, slots, bin == 0);
}

void SpectralDelayLine::pushAndAccumulate(int position, int count, const StereoComplex* inputs,
                                          const StereoComplex* partitions, StereoComplex* sums) noexcept {
    // A count of 0 or less stores nothing and leaves the accumulators as they were.
    if (count <= 0) return;
    const int entry = position & (capacity_ - 1);
    const int slot = entry >> slotShift_;
    const int bin = entry & (binCount_ - 1);
    const int slots = capacity_ >> slotShift_;
    const int rowStride = 2 * slots;
    StereoComplex* inputRows = inputSpectra_.data() + bin * rowStride;
    StereoComplex* partitionRows = partitionSpectra_.data() + bin * rowStride;
    for (int b = 0; b < count; ++b) {
        // Consecutive bins of the run are adjacent rows, rowStride apart; the run must stay within
        // one slot, so bin + count must not exceed the bin count.
        StereoComplex* inputRow = inputRows + b * rowStride;
        StereoComplex* partitionRow = partitionRows + b * rowStride;
        inputRow[slot] = inputRow[slot + slots] = inputs[b];
        partitionRow[slot] = partitionRow[slot + slots] = partitions[b];
    }
    accumulateBins(simdLevel_, inputRows + slot + slots, partitionRows + 1, rowStride, slots, count, bin == 0, sums);
    // `sums` must hold `count` entries; the last also becomes the accumulators.
    accumulated_ = sums[count - 1];
}
