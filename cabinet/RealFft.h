// Stereo real FFT family: left and right are transformed together in one pass.
//
// STARFFT turns N real stereo frames into their N-bin spectra; STBRFFT turns bins 0 ... N/2 of a
// Hermitian stereo spectrum back into N real frames. Both pack the even samples into the real part
// and the odd samples into the imaginary part of an N/2-point complex FFT and finish with a split
// step. Everything is sized at construction for the largest size; `resize` picks a smaller size
// without allocating, and the transforms allocate nothing.
#pragma once

#include "cabinet/SimdLevel.h"
#include "cabinet/StereoTypes.h"

#include <complex>
#include <cstdint>
#include <vector>

/// Size record of one transform.
struct FftConfig {
    std::int64_t size = 0;    ///< N, number of real points
    std::int64_t half = 0;    ///< N/2, points of the inner complex FFT
    std::int64_t stages = 0;  ///< log2(N/2)
    std::int64_t radix = 2;
};

/// Common base: the size record, the half-circle twiddles and both output arrays.
class STRFFT {
public:
    /// Builds the tables for `size` real points (a power of two, at least 4); the largest size too.
    explicit STRFFT(int size);

    /// Processing stopped: works on `size` real points from now on (a power of two from 4 up to the
    /// constructed size; others are ignored). Recomputes the twiddles, allocates nothing.
    void resize(int size) noexcept;
    virtual ~STRFFT() = default;
    STRFFT(const STRFFT&) = delete;
    STRFFT& operator=(const STRFFT&) = delete;

    /// Prints bins start ... start+count-1 of the object's output to standard output (nothing here).
    virtual void printRange(int start, int count) const;
    /// Prints every bin through printRange.
    virtual void printAll() const;

    /// Processing stopped: the instruction set of the transforms' loops (detectedSimdLevel() from
    /// construction); the levels differ in rounding only.
    void useSimdLevel(SimdLevel level) noexcept { simdLevel_ = level; }

    /// Multiplies every value of the inverse output by 1/N.
    void normalizeInverse() noexcept;
    /// Zeroes the forward and inverse outputs, as after construction.
    void clearOutputs() noexcept;
    /// Multiplies every value of the inverse output by factor/N.
    void scaleInverse(double factor) noexcept;
    /// Replaces the real part of every forward-output bin by its magnitude (imaginary part kept).
    void toMagnitude() noexcept;
    /// Replaces the real part of every forward-output bin by its magnitude in dB (imaginary part kept).
    void toDecibels() noexcept;
    /// In-place bit-reversal permutation of the first `count` elements (a power of two).
    static void bitReverse(int count, StereoComplex* values) noexcept;

    /// The size record.
    const FftConfig& config() const noexcept { return config_; }
    /// N.
    int size() const noexcept { return static_cast<int>(config_.size); }
    /// The N spectrum bins written by STARFFT::forward.
    const StereoComplex* forwardOutput() const noexcept { return forwardOutput_.data(); }
    /// The N real frames (in the real parts) written by STBRFFT::inverse.
    const StereoComplex* inverseOutput() const noexcept { return inverseOutput_.data(); }

protected:
    /// Radix-2 decimation-in-frequency FFT of N/2 points in place on `work`, leaving the result in
    /// bit-reversed order (element k of the natural order sits at bitReversed()[k]).
    void transformInPlace(StereoComplex* work, const std::complex<double>* stageTwiddles) const noexcept;
    /// Fills the stage twiddles from a span-twiddle table: for every span s = 2, 4, ... up to the
    /// largest N/2, entries s/2-1 ... s-2 hold the running product spanTwiddles[s]^j, j = 0 ... s/2-1,
    /// built by one multiplication per step as the transform would build it.
    void fillStageTwiddles(std::vector<std::complex<double>>& table, const std::vector<StereoComplex>& spans) const;
    /// Writes the two lines per bin (tag, index, value, channel) when the range lies inside 0 ... N.
    void printBins(char tag, const StereoComplex* bins, int start, int count) const;
    /// Fills a span-twiddle table: entry s holds exp(sign * i * 2 pi / s); entry 0 is never read.
    void fillSpanTwiddles(std::vector<StereoComplex>& table, double sign) const;
    /// Where element k of the inner transform's natural order sits after transformInPlace.
    const int* bitReversed() const noexcept { return bitReversed_.data(); }

    FftConfig config_;
    int largestSize_;                                ///< the constructed size: every array's capacity
    std::vector<StereoComplex> inverseOutput_;       ///< N frames, real parts
    std::vector<StereoComplex> forwardOutput_;       ///< N bins
    std::vector<StereoComplex> halfCircleTwiddles_;  ///< entry k = exp(-i 2 pi k / N), k = 0 ... N/2
    std::vector<int> bitReversed_;                   ///< N/2 entries
    SimdLevel simdLevel_;

private:
    void setConfig(int size) noexcept;
};

/// Forward real transform: X[k] = sum x[n] exp(-i 2 pi k n / N), unscaled, both channels.
class STARFFT : public STRFFT {
public:
    /// Builds a transform of `size` real points.
    explicit STARFFT(int size);

    /// Transforms N frames; the forward output receives all N bins of each channel.
    void forward(const StereoFrame* frames) noexcept;
    /// Prints forward-output bins, tagged 'F'.
    void printRange(int start, int count) const override;

private:
    std::vector<StereoComplex> packed_;                ///< N/2 values: even sample + i * odd sample
    std::vector<StereoComplex> spanTwiddles_;          ///< entry s = exp(-i 2 pi / s)
    std::vector<std::complex<double>> stageTwiddles_;  ///< see fillStageTwiddles
};

/// Inverse real transform: inverse output = N * x[n] (call normalizeInverse for x[n]).
class STBRFFT : public STRFFT {
public:
    /// Builds a transform of `size` real points.
    explicit STBRFFT(int size);

    /// Reads bins 0 ... N/2 of a Hermitian spectrum (and overwrites them); the inverse output receives
    /// N real frames times N in the real parts, zeros in the imaginary parts.
    void inverse(StereoComplex* spectrum) noexcept;
    /// Prints inverse-output elements, tagged 'f'.
    void printRange(int start, int count) const override;

private:
    std::vector<StereoComplex> spanTwiddles_;          ///< entry s = exp(+i 2 pi / s)
    std::vector<std::complex<double>> stageTwiddles_;  ///< see fillStageTwiddles
    std::vector<StereoComplex> packed_;                ///< N/2 values: the inner transform's work
};
