// The pointwise nonlinearities of capture models, applied to a row of samples in place.
#pragma once

#include "cabinet/SimdLevel.h"
#include "capture/ModelSpec.h"

namespace capture {

/// Applies `spec` to `frames` samples of channel `channel` (which picks a parametric ReLU's slope),
/// with the instruction set `level`. Audio thread; allocates nothing.
void activate(SimdLevel level, const ActivationSpec& spec, int channel, float* samples, int frames) noexcept;

/// tanh to within a few units in the last place of float, in a form the compiler vectorises.
float exactTanh(float x) noexcept;

/// The logistic function 1 / (1 + e^-x), to within a few units in the last place of float.
float exactSigmoid(float x) noexcept;

}  // namespace capture
