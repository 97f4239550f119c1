// The activations: tanh and the logistic function to float precision, the others at known points.
#include "capture/Activation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// Distance between two floats in units in the last place of the larger.
double ulps(float a, float b) {
    const float scale = std::max(std::fabs(a), std::fabs(b));
    if (scale == 0.0f) return 0.0;
    return std::fabs(static_cast<double>(a) - b) / static_cast<double>(std::nextafter(scale, INFINITY) - scale);
}

TEST(Activation, TanhAndSigmoidAreExactToAFewUlps) {
    double worstTanh = 0.0, worstSigmoid = 0.0;
    for (int i = -200000; i <= 200000; ++i) {
        const float x = static_cast<float>(i) * 1e-4f;
        worstTanh = std::max(worstTanh, ulps(capture::exactTanh(x), static_cast<float>(std::tanh(static_cast<double>(x)))));
        worstSigmoid = std::max(worstSigmoid, ulps(capture::exactSigmoid(x),
                                                   static_cast<float>(1.0 / (1.0 + std::exp(-static_cast<double>(x))))));
    }
    EXPECT_LE(worstTanh, 4.0);
    EXPECT_LE(worstSigmoid, 4.0);
    EXPECT_EQ(capture::exactTanh(40.0f), 1.0f);
    EXPECT_EQ(capture::exactTanh(-40.0f), -1.0f);
}

TEST(Activation, KnownPoints) {
    using capture::ActivationKind;
    capture::ActivationSpec leaky;
    leaky.kind = ActivationKind::leakyRelu;
    leaky.negativeSlope = 0.1f;
    capture::ActivationSpec prelu;
    prelu.kind = ActivationKind::parametricRelu;
    prelu.channelSlopes = {0.5f, 0.25f};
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
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        float x = row.x;
        capture::activate(row.spec, row.channel, &x, 1);
        EXPECT_FLOAT_EQ(x, row.y);
    }
}

}  // namespace
