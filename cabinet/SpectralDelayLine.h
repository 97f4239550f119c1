// Frequency-domain delay line of the block convolver: past input spectra and partition spectra,
// slot by slot, multiplied and summed one bin at a time.
#pragma once

#include "cabinet/StereoTypes.h"

#include <complex>
#include <vector>

class SpectralDelayLine {
public:
    /// `capacity` entries (slots x bins) and `binCount` bins per slot, both powers of two.
    SpectralDelayLine(int capacity, int binCount);

    /// Processing stopped: uses `capacity` entries of `binCount` bins from now on, within the
    /// constructed capacity; false (and nothing changed) for sizes that do not fit. Call clear after.
    bool resize(int capacity, int binCount) noexcept;

    /// Stores one input bin and one partition bin at `position` (slot * bins + bin), then sums, over
    /// every slot, the same bin of the input spectrum k slots older times the partition k+1 slots on.
    /// Bin 0 carries DC in its real and Nyquist in its imaginary part; they are multiplied apart.
    void pushAndAccumulate(int position, std::complex<double> inputLeft, std::complex<double> inputRight,
                           std::complex<double> partitionLeft, std::complex<double> partitionRight) noexcept;

    /// Zeroes every stored spectrum and both sums, as after construction.
    void clear() noexcept;

    /// Left sum of the last pushAndAccumulate.
    std::complex<double> accumulatedLeft() const noexcept { return accumulatorLeft_; }
    /// Right sum of the last pushAndAccumulate.
    std::complex<double> accumulatedRight() const noexcept { return accumulatorRight_; }

private:
    // state
    std::vector<StereoComplex> partitionSpectra_;  ///< H, capacity entries
    std::vector<StereoComplex> inputSpectra_;      ///< X, capacity entries
    std::complex<double> accumulatorLeft_;
    std::complex<double> accumulatorRight_;
    // geometry
    int capacity_;
    int binCount_;
};

inline void SpectralDelayLine::pushAndAccumulate(int position, std::complex<double> inputLeft,
                                                 std::complex<double> inputRight, std::complex<double> partitionLeft,
                                                 std::complex<double> partitionRight) noexcept {
    const int mask = capacity_ - 1;
    const int entry = position & mask;
    inputSpectra_[entry] = {inputLeft, inputRight};
    partitionSpectra_[entry] = {partitionLeft, partitionRight};

    const int bin = position & (binCount_ - 1);
    const int slots = capacity_ / binCount_;
    const StereoComplex* inputs = inputSpectra_.data();
    const StereoComplex* partitions = partitionSpectra_.data();
    double leftRe = 0.0, leftIm = 0.0, rightRe = 0.0, rightIm = 0.0;
    if (bin != 0) {
        for (int k = 0; k < slots; ++k) {
            const StereoComplex& x = inputs[(position + capacity_ - k * binCount_) & mask];
            const StereoComplex& h = partitions[(binCount_ + bin + k * binCount_) & mask];
            leftRe += x.left.real() * h.left.real() - x.left.imag() * h.left.imag();
            leftIm += x.left.real() * h.left.imag() + x.left.imag() * h.left.real();
            rightRe += x.right.real() * h.right.real() - x.right.imag() * h.right.imag();
            rightIm += x.right.real() * h.right.imag() + x.right.imag() * h.right.real();
        }
    } else {
        for (int k = 0; k < slots; ++k) {
            const StereoComplex& x = inputs[(position + capacity_ - k * binCount_) & mask];
            const StereoComplex& h = partitions[(binCount_ + bin + k * binCount_) & mask];
            leftRe += x.left.real() * h.left.real();
            leftIm += x.left.imag() * h.left.imag();
            rightRe += x.right.real() * h.right.real();
            rightIm += x.right.imag() * h.right.imag();
        }
    }
    accumulatorLeft_ = {leftRe, leftIm};
    accumulatorRight_ = {rightRe, rightIm};
}
