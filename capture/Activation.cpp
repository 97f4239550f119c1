/*
 * Dispatches on the activation kind, working in place on one row. The smooth functions and the
 * ReLU family go to the row kernels at the given instruction level. The clamps, hard swish and
 * softsign are plain loops here.
 */
#include "capture/Activation.h"

#include "capture/CaptureKernels.h"

#include <algorithm>
#include <cmath>

namespace capture {

void activate(SimdLevel level, const ActivationSpec& spec, int channel, float* samples, int frames) noexcept {
    float* x = samples;
    switch (spec.kind) {
        case ActivationKind::identity:
            break;
        case ActivationKind::tanh:
            tanhRow(level, x, frames);
            break;
        case ActivationKind::hardTanh:
            for (int t = 0; t < frames; ++t) x[t] = std::min(1.0f, std::max(-1.0f, x[t]));
            break;
        case ActivationKind::relu:
            leakyReluRow(level, x, frames, 0.0f);
            break;
        case ActivationKind::leakyRelu:
            leakyReluRow(level, x, frames, spec.negativeSlope);
            break;
        case ActivationKind::parametricRelu:
            // A per-channel slope is used whenever the spec lists any, indexed by channel;
            // otherwise the single negativeSlope.
            leakyReluRow(level, x, frames,
                         spec.channelSlopes.empty() ? spec.negativeSlope
                                                    : spec.channelSlopes[static_cast<std::size_t>(channel)]);
            break;
        case ActivationKind::sigmoid:
            sigmoidRow(level, x, frames);
            break;
        case ActivationKind::silu:
            siluRow(level, x, frames);
            break;
        case ActivationKind::hardSwish:
            // x times min(6, max(0, x + 3)) / 6: x = -1 gives -1 * 2 / 6, about -0.333, and x at
            // or above 3 passes unchanged.
            for (int t = 0; t < frames; ++t) x[t] = x[t] * std::min(6.0f, std::max(0.0f, x[t] + 3.0f)) / 6.0f;
            break;
        case ActivationKind::leakyHardTanh: {
            const float low = spec.minValue, high = spec.maxValue, lowSlope = spec.minSlope, highSlope = spec.maxSlope;
            for (int t = 0; t < frames; ++t) {
                const float v = x[t];
                // Outside [low, high] the line continues with its own slope: low -1, lowSlope 0.01
                // and v = -3 give -1 + 0.01 * -2 = -1.02.
                x[t] = v < low ? low + lowSlope * (v - low) : (v > high ? high + highSlope * (v - high) : v);
            }
            break;
        }
        case ActivationKind::softsign:
            // x = 3 gives 3 / 4 = 0.75; for finite x the result stays strictly between -1 and 1.
            for (int t = 0; t < frames; ++t) x[t] = x[t] / (1.0f + std::fabs(x[t]));
            break;
    }
}

}  // namespace capture
