// The activations: tanh and the logistic function to float precision, the others at known points.
#include "capture/Activation.h"
#include "capture/CaptureKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// Distance between two floats in units in the last place of the larger.
double ulps(float a, float b) {
    const float scale = std::max(std::fabs(a), std::fabs(b));
    if (scale == 0.0f) return 0.0;
    // Divides the difference by the gap from scale to the next float above it. Near 1.0f that gap
    // is 2^-23, so a difference of 2^-22 counts as 2 ulps. Two zeros count as equal.
    return std::fabs(static_cast<double>(a) - b) / static_cast<double>(std::nextafter(scale, INFINITY) - scale);
}

/// The instruction sets this processor runs: the baseline always, AVX2 where present.
std::vector<SimdLevel> levels() {
    std::vector<SimdLevel> result = {SimdLevel::baseline};
    // AVX2 is added only when detected, so the wide kernels never run on a processor that lacks
    // it.
    if (detectedSimdLevel() == SimdLevel::avx2) result.push_back(SimdLevel::avx2);
    return result;
}

TEST(Activation, TanhAndSigmoidAreExactToAFewUlps) {
    std::vector<float> x;
    // 400001 inputs from -20 to 20 in steps of 1e-4, plus ±40, where tanh saturates in float.
    for (int i = -200000; i <= 200000; ++i) x.push_back(static_cast<float>(i) * 1e-4f);
    x.push_back(40.0f);
    x.push_back(-40.0f);
    for (SimdLevel level : levels()) {
        SCOPED_TRACE(level == SimdLevel::avx2 ? "avx2" : "baseline");
        std::vector<float> tanhs = x, sigmoids = x;
        capture::tanhRow(level, tanhs.data(), static_cast<int>(tanhs.size()));
        capture::sigmoidRow(level, sigmoids.data(), static_cast<int>(sigmoids.size()));
        double worstTanh = 0.0, worstSigmoid = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double v = x[i];
            // The reference is computed in double and then rounded to float, so the measured error
            // is the kernel's alone.
            worstTanh = std::max(worstTanh, ulps(tanhs[i], static_cast<float>(std::tanh(v))));
            worstSigmoid = std::max(worstSigmoid, ulps(sigmoids[i], static_cast<float>(1.0 / (1.0 + std::exp(-v)))));
        }
        EXPECT_LE(worstTanh, 4.0);
        EXPECT_LE(worstSigmoid, 4.0);
        // At ±40 tanh must reach exactly ±1. The +40 entry sits second to last and -40 last.
        EXPECT_EQ(tanhs[tanhs.size() - 2], 1.0f);
        EXPECT_EQ(tanhs.back(), -1.0f);
    }
    // The scalar forms are checked at single points against the same double reference.
    EXPECT_LE(ulps(capture::exactTanh(0.3f), static_cast<float>(std::tanh(0.3))), 4.0);
    EXPECT_LE(ulps(capture::exactSigmoid(-5.0f), static_cast<float>(1.0 / (1.0 + std::exp(5.0)))), 4.0);
}

TEST(Activation, KnownPoints) {
    using capture::ActivationKind;
    // With slope 0.1, -2 maps to -0.2.
    capture::ActivationSpec leaky;
    leaky.kind = ActivationKind::leakyRelu;
    leaky.negativeSlope = 0.1f;
    // PReLU takes its slope per channel: channel 1 uses 0.25, so -2 gives -0.5, while positive
    // inputs pass unchanged.
    capture::ActivationSpec prelu;
    prelu.kind = ActivationKind::parametricRelu;
    prelu.channelSlopes = {0.5f, 0.25f};
    // Below 0 the slope is 0, so -1 gives 0. Above 0.9 the slope is 0.5, so 1.9 gives 0.9 + 0.5 ×
    // 1.0 = 1.4. Values inside pass unchanged.
    capture::ActivationSpec leakyHard;
    leakyHard.kind = ActivationKind::leakyHardTanh;
    leakyHard.minValue = 0.0f;
    leakyHard.maxValue = 0.9f;
    leakyHard.minSlope = 0.0f;
    leakyHard.maxSlope = 0.5f;
    const auto spec = [](ActivationKind kind) {
        capture::ActivationSpec s;
        s.kind = kind;
        return s;
    };
    // Hardswish is x·min(max(x + 3, 0), 6) / 6, so 1 gives 4/6, 4 gives 4 and -4 gives 0. Softsign
    // is x / (1 + |x|), so -3 gives -0.75.
    const struct {
        const char* what;
        capture::ActivationSpec spec;
        int channel;
        float x, y;
    } rows[] = {
        {"hard tanh high", spec(ActivationKind::hardTanh), 0, 3.0f, 1.0f},
        {"hard tanh low", spec(ActivationKind::hardTanh), 0, -3.0f, -1.0f},
        {"relu", spec(ActivationKind::relu), 0, -2.0f, 0.0f},
        {"leaky relu", leaky, 0, -2.0f, -0.2f},
        {"prelu channel 1", prelu, 1, -2.0f, -0.5f},
        {"prelu positive", prelu, 0, 2.0f, 2.0f},
        {"hardswish", spec(ActivationKind::hardSwish), 0, 1.0f, 1.0f * 4.0f / 6.0f},
        {"hardswish high", spec(ActivationKind::hardSwish), 0, 4.0f, 4.0f},
        {"hardswish low", spec(ActivationKind::hardSwish), 0, -4.0f, 0.0f},
        {"softsign", spec(ActivationKind::softsign), 0, -3.0f, -0.75f},
        {"silu", spec(ActivationKind::silu), 0, 0.0f, 0.0f},
        {"leaky hard tanh below", leakyHard, 0, -1.0f, 0.0f},
        {"leaky hard tanh above", leakyHard, 0, 1.9f, 1.4f},
        {"leaky hard tanh inside", leakyHard, 0, 0.5f, 0.5f},
    };
    for (SimdLevel level : levels()) {
        for (const auto& row : rows) {
            SCOPED_TRACE(row.what);
            float x = row.x;
            // One sample per call; the channel argument picks the PReLU slope.
            capture::activate(level, row.spec, row.channel, &x, 1);
            EXPECT_FLOAT_EQ(x, row.y);
        }
    }
}

}  // namespace
