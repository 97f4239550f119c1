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

/// A nonlinearity the convolution can apply to its sums before storing them (the same function, lane
/// for lane, as tanhRow and leakyReluRow on the wide path).
enum class SumActivation { none, tanh, leakyRelu };

/// One bank of FIR filters as convolveRows, optionally followed by a second set of rows seen through one
/// tap (a 1x1 mixer): each sum starts from the bias plus `addend` (when given), then takes the taps of
/// `in` input by input, then `mixIn`'s rows. `addend` may be `out` itself.
struct ConvolutionTask {
    const float* in = nullptr;
    int inStride = 0, inputs = 0, taps = 1, spacing = 0;
    const float* weights = nullptr;  ///< [(i * taps + k) * outputs + o]
    const float* mixIn = nullptr;    ///< may be null
    int mixStride = 0, mixInputs = 0;
    const float* mixWeights = nullptr;  ///< [i * outputs + o]
    const float* bias = nullptr;        ///< may be null
    const float* addend = nullptr;      ///< may be null
    int addendStride = 0;
    int outputs = 0;
    float* out = nullptr;
    int outStride = 0, frames = 0;
    SumActivation activation = SumActivation::none;  ///< applied to the finished sums
    float slope = 0.0f;                              ///< for leakyRelu
    float* total = nullptr;                          ///< when given, each finished output is also added into these rows
    int totalStride = 0;
};

/// Runs `task`. Audio thread.
void convolve(SimdLevel level, const ConvolutionTask& task) noexcept;

/// One step of an LSTM cell on the wide path, its hidden units in blocks of eight lanes: for block b,
/// input j (the cell's inputs, then its previous hidden state) and gate g (input, forget, candidate,
/// output), the eight weights start at weights[((b * (inputs + hiddenSize) + j) * 4 + g) * 8] and the
/// biases at bias[(b * 4 + g) * 8]. Lanes past the hidden size have zero weights and stay zero.
struct LstmStepTask {
    const float* weights = nullptr;  ///< [block][input j][gate][lane]
    const float* bias = nullptr;     ///< [block][gate][lane]
    const float* input = nullptr;    ///< `inputs` values
    int inputs = 0;
    const float* hidden = nullptr;  ///< the previous hidden state, `hiddenSize` values
    int hiddenSize = 0;
    int blocks = 0;              ///< hidden lanes / 8
    float* cell = nullptr;       ///< blocks * 8 values, updated in place
    float* newHidden = nullptr;  ///< blocks * 8 values written (not `hidden`)
};

/// Runs `task` (AVX2 and FMA required: only for SimdLevel::avx2). Audio thread.
void lstmStepAvx2(const LstmStepTask& task) noexcept;

/// x[t] = x[t] * scale[t] + offset[t] (without `offset`, x[t] * scale[t]) for `frames` samples, the
/// product rounded before the sum on both paths. Audio thread.
void scaleRow(SimdLevel level, float* x, const float* scale, const float* offset, int frames) noexcept;

/// tanh of `frames` samples in place, to a few units in the last place. Audio thread.
void tanhRow(SimdLevel level, float* x, int frames) noexcept;

/// The logistic function 1 / (1 + e^-x) of `frames` samples in place. Audio thread.
void sigmoidRow(SimdLevel level, float* x, int frames) noexcept;

/// x * sigmoid(x) of `frames` samples in place. Audio thread.
void siluRow(SimdLevel level, float* x, int frames) noexcept;

/// x for x > 0, else slope * x, for `frames` samples in place (ReLU with slope 0). Audio thread.
void leakyReluRow(SimdLevel level, float* x, int frames, float slope) noexcept;

/// The instruction set engines built now use: the detected one (COBALT_SIMD=baseline forces the
/// baseline), unless overridden. Loader thread.
SimdLevel captureSimdLevel() noexcept;

/// Makes engines built from now on use `level` (the baseline can be compared with the wide path in
/// one process); `clearCaptureSimdOverride` returns to the detected level. Loader thread.
void overrideCaptureSimdLevel(SimdLevel level) noexcept;
void clearCaptureSimdOverride() noexcept;

}  // namespace capture
