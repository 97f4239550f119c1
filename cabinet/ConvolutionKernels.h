// The cabinet engines' inner loops, in an x86-64 baseline (SSE2) version and an AVX2/FMA version.
//
// Each function takes the level to run at; the engines choose it once (detectedSimdLevel). The two
// levels differ only in rounding: the AVX2 versions fuse each multiply with its add.
#pragma once

#include "cabinet/SimdLevel.h"
#include "cabinet/StereoTypes.h"

/// FIR over one channel: out[i] = sum over j = 0 ... taps-1 of coefficients[j] * samples[i - j], for
/// i = 0 ... count-1, each sum taken in the order of j. `samples` must be readable from index
/// -(taps - 1). `scratch` (directScratchLength(taps, count) entries, or null) lets the AVX2 version
/// read only aligned copies of the samples; the results are the same with or without it. Audio thread;
/// allocates nothing.
void convolveDirect(SimdLevel level, const double* samples, const double* coefficients, int taps, int count,
                    double* out, double* scratch = nullptr) noexcept;

/// Entries of convolveDirect's scratch for `taps` coefficients and up to `count` outputs.
constexpr int directScratchLength(int taps, int count) noexcept { return 4 * ((count + taps + 5) / 4 * 4) + 4; }

/// The block engine's sum of products: sums[b] = the sum over k = 0 ... terms-1 of inputs[k][b] times
/// partitions[k][b] (complex, both channels), taken in the order of k, for b = 0 ... bins-1. Audio thread.
void sumSpectrumProducts(SimdLevel level, const StereoComplex* const* inputs, const StereoComplex* const* partitions,
                         int terms, int bins, StereoComplex* sums) noexcept;
