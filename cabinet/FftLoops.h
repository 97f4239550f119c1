// The stereo real FFT's loops, in an x86-64 baseline (SSE2) version and an AVX2 version.
//
// Both versions perform, value for value, the operations of the transform as RealFft.h describes it;
// the AVX2 version holds a whole stereo bin in one register instead of one channel's complex value,
// and the compiler may fuse its multiplies with the following adds, so the two differ in rounding
// only. Audio thread; no allocation.
#pragma once

#include "cabinet/SimdLevel.h"
#include "cabinet/StereoTypes.h"

#include <complex>

namespace fftloops {

/// Radix-2 decimation-in-frequency butterflies over `points` values in place; the twiddle of position
/// j in a span s is stageTwiddles[s/2 - 1 + j] (exactly 1 at j = 0). The result is bit-reversed.
void butterflies(SimdLevel level, StereoComplex* work, int points, const std::complex<double>* stageTwiddles) noexcept;

/// packed[i] = frame 2i + i * frame 2i+1, each channel, i = 0 ... half-1.
void pack(SimdLevel level, const StereoFrame* frames, StereoComplex* packed, int half) noexcept;

/// The forward split of the packed spectrum Z (Z[k] at packed[reversed[k]], Z[half] = Z[0]) into the
/// N = 2 * half bins of the real signals, the upper half completed as conjugates. `twiddles` holds
/// exp(-i 2 pi k / N) in both channels, k = 0 ... half.
void split(SimdLevel level, const StereoComplex* packed, const int* reversed, const StereoComplex* twiddles,
           StereoComplex* bins, int half) noexcept;

/// The inverse join in place on bins 0 ... half of `spectrum`, its bins 0 ... half-1 also into `packed`.
void join(SimdLevel level, StereoComplex* spectrum, const StereoComplex* twiddles, StereoComplex* packed,
          int half) noexcept;

/// frames 2k and 2k+1 = twice the real and the imaginary part of the value at packed[reversed[k]]
/// (imaginary parts 0), k = 0 ... half-1.
void unpack(SimdLevel level, const StereoComplex* packed, const int* reversed, StereoComplex* frames,
            int half) noexcept;

}  // namespace fftloops
