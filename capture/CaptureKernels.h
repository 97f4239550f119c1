// The capture engines' inner loops, in an x86-64 baseline (SSE2) version and an AVX2/FMA version,
// chosen once per engine from the processor (cabinet/SimdLevel). The two differ only in rounding.
#pragma once

#include "cabinet/SimdLevel.h"

namespace capture {

/// A bank of FIR filters over several input rows:
///   out[o][t] (+)= bias[o] + sum over i < inputs, k < taps of
///                 weights[(i * taps + k) * outputs + o] * in[i * inStride + t - (taps - 1 - k) * spacing]
/// for o < outputs, t < frames. `in` must be readable `(taps - 1) * spacing` frames before row start.
/// `bias` may be null (no bias). With `accumulate` the sums are added to `out`. Audio thread.
void convolveRows(SimdLevel level, const float* in, int inStride, int inputs, int taps, int spacing,
                  const float* weights, const float* bias, int outputs, float* out, int outStride, int frames,
                  bool accumulate) noexcept;

/// tanh of `frames` samples in place, to a few units in the last place. Audio thread.
void tanhRow(SimdLevel level, float* x, int frames) noexcept;

/// The logistic function 1 / (1 + e^-x) of `frames` samples in place. Audio thread.
void sigmoidRow(SimdLevel level, float* x, int frames) noexcept;

/// x * sigmoid(x) of `frames` samples in place. Audio thread.
void siluRow(SimdLevel level, float* x, int frames) noexcept;

/// x for x > 0, else slope * x, for `frames` samples in place (ReLU with slope 0). Audio thread.
void leakyReluRow(SimdLevel level, float* x, int frames, float slope) noexcept;

/// The engines' instruction set: the detected one, unless COBALT_SIMD=baseline.
SimdLevel captureSimdLevel() noexcept;

}  // namespace capture
