#include "cabinet/SpectralDelayLine.h"

#include <algorithm>

#include <stdexcept>

namespace {

bool isPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }

}  // namespace

SpectralDelayLine::SpectralDelayLine(int capacity, int binCount) : capacity_(capacity), binCount_(binCount) {
    if (!isPowerOfTwo(capacity) || !isPowerOfTwo(binCount) || binCount > capacity)
        throw std::invalid_argument("SpectralDelayLine: capacity and bin count must be powers of two");
    partitionSpectra_.assign(static_cast<std::size_t>(capacity), StereoComplex{});
    inputSpectra_.assign(static_cast<std::size_t>(capacity), StereoComplex{});
}

bool SpectralDelayLine::resize(int capacity, int binCount) noexcept {
    if (!isPowerOfTwo(capacity) || !isPowerOfTwo(binCount) || binCount > capacity ||
        static_cast<std::size_t>(capacity) > inputSpectra_.size())
        return false;
    capacity_ = capacity;
    binCount_ = binCount;
    return true;
}

void SpectralDelayLine::clear() noexcept {
    std::fill(partitionSpectra_.begin(), partitionSpectra_.end(), StereoComplex{});
    std::fill(inputSpectra_.begin(), inputSpectra_.end(), StereoComplex{});
    accumulatorLeft_ = {};
    accumulatorRight_ = {};
}
