// The cabinet engines' inner loops, in an x86-64 baseline (SSE2) version and an AVX2/FMA version.
//
// Each function takes the level to run at; the engines choose it once (detectedSimdLevel). The two
// levels differ only in rounding: the AVX2 versions fuse each multiply with its add.
#pragma once

#include "cabinet/SimdLevel.h"
#include "cabinet/StereoTypes.h"

/// FIR over one channel: out[i] = sum over j = 0 ... taps-1 of coefficients[j] * samples[i - j], for
/// i = 0 ... count-1, each sum taken in the order of j. `samples` must be readable from index
/// -(taps - 1). Audio thread; allocates nothing.
void convolveDirect(SimdLevel level, const double* samples, const double* coefficients, int taps, int count,
                    double* out) noexcept;

/// One bin of the block engine's spectral delay line: the sum over k = 0 ... terms-1 of inputs[-k]
/// times partitions[k], both channels. For a packed real bin (DC in the real part, Nyquist in the
/// imaginary part) the real and imaginary parts are multiplied apart instead of as complex numbers.
/// Audio thread.
StereoComplex accumulateBin(SimdLevel level, const StereoComplex* inputs, const StereoComplex* partitions, int terms,
                            bool packedRealBin) noexcept;

/// accumulateBin for `count` bins in a row: bin b reads inputs + b * rowStride and partitions +
/// b * rowStride and writes sums[b]; only bin 0 may be a packed real bin (`firstIsPackedReal`).
void accumulateBins(SimdLevel level, const StereoComplex* inputs, const StereoComplex* partitions, int rowStride,
                    int terms, int count, bool firstIsPackedReal, StereoComplex* sums) noexcept;
