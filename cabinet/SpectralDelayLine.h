// Frequency-domain delay line of the block convolver: past input spectra and partition spectra,
// slot by slot, multiplied and summed one bin at a time.
#pragma once

#include "cabinet/SimdLevel.h"
#include "cabinet/StereoTypes.h"

#include <complex>
#include <vector>

/// Positions count slot * bins + bin. The entries are stored bin by bin: each bin has a row holding its
/// slots twice over (slot s at s and at s + slots), so the sum for one bin reads one straight run of
/// input spectra and one of partition spectra, without wrapping.
class SpectralDelayLine {
public:
    /// `capacity` entries (slots x bins) and `binCount` bins per slot, both powers of two.
    SpectralDelayLine(int capacity, int binCount);

    /// Processing stopped: uses `capacity` entries of `binCount` bins from now on, within the
    /// constructed capacity; false (and nothing changed) for sizes that do not fit. Call clear after.
    bool resize(int capacity, int binCount) noexcept;
    /// Processing stopped: the instruction set of the sums (detectedSimdLevel() from construction).
    void useSimdLevel(SimdLevel level) noexcept { simdLevel_ = level; }

    /// Stores one input bin and one partition bin at `position` (slot * bins + bin), then sums, over
    /// every slot, the same bin of the input spectrum k slots older times the partition k+1 slots on.
    /// Bin 0 carries DC in its real and Nyquist in its imaginary part; they are multiplied apart.
    void pushAndAccumulate(int position, std::complex<double> inputLeft, std::complex<double> inputRight,
                           std::complex<double> partitionLeft, std::complex<double> partitionRight) noexcept;

    /// pushAndAccumulate for `count` positions in a row within one slot (position ... position+count-1),
    /// bin b of the run taking inputs[b] and partitions[b] and leaving its sum in sums[b] (the last
    /// one also in the accumulators).
    void pushAndAccumulate(int position, int count, const StereoComplex* inputs, const StereoComplex* partitions,
                           StereoComplex* sums) noexcept;

    /// Zeroes every stored spectrum and both sums, as after construction.
    void clear() noexcept;

    /// Left sum of the last pushAndAccumulate.
    std::complex<double> accumulatedLeft() const noexcept { return accumulated_.left; }
    /// Right sum of the last pushAndAccumulate.
    std::complex<double> accumulatedRight() const noexcept { return accumulated_.right; }

private:
    // state
    std::vector<StereoComplex> partitionSpectra_;  ///< H, a row of 2 * slots entries per bin
    std::vector<StereoComplex> inputSpectra_;      ///< X, a row of 2 * slots entries per bin
    StereoComplex accumulated_;
    // geometry
    int capacity_;
    int binCount_;
    int slotShift_ = 0;  ///< log2(bin count)
    SimdLevel simdLevel_;
};
