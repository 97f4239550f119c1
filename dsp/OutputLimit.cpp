#include "dsp/OutputLimit.h"

#include <cmath>

#include <xmmintrin.h>

namespace {

// +6 dBFS and its knee at full scale; 0 dBFS and its knee at -6 dBFS.
constexpr float plusSixCeiling = 1.99526231f;
constexpr float plusSixKnee = 1.0f;
constexpr float zeroCeiling = 1.0f;
constexpr float zeroKnee = 0.501187234f;

}  // namespace

void OutputLimit::select(std::int32_t entry) noexcept {
    switch (entry) {
        case zeroDb:
            ceiling = zeroCeiling;
            knee = zeroKnee;
            break;
        case off:
            ceiling = 0.0f;
            knee = 0.0f;
            break;
        default:
            ceiling = plusSixCeiling;
            knee = plusSixKnee;
            break;
    }
}

float OutputLimit::apply(float x) const noexcept {
    if (std::fabs(x) <= knee) return x;  // the common case; NaN falls through
    if (std::isnan(x)) return 0.0f;
    // Above the knee: knee + span * tanh(excess / span), slope one at the knee, the ceiling its limit.
    const double span = static_cast<double>(ceiling) - knee;
    const double excess = std::fabs(static_cast<double>(x)) - knee;
    const double bent = knee + span * std::tanh(excess / span);
    const float magnitude = std::fmin(static_cast<float>(bent), ceiling);
    return std::signbit(x) ? -magnitude : magnitude;
}

void OutputLimit::process(float* samples, int count) const noexcept {
    if (!active()) return;
    // Most blocks stay below the knee throughout and pass unchanged: four samples at a time tell.
    const __m128 signBits = _mm_set1_ps(-0.f);
    const __m128 kneeLevel = _mm_set1_ps(knee);
    int i = 0;
    for (; i + 4 <= count; i += 4)
        if (_mm_movemask_ps(_mm_cmple_ps(_mm_andnot_ps(signBits, _mm_loadu_ps(samples + i)), kneeLevel)) != 0xF) break;
    for (; i < count; ++i) samples[i] = apply(samples[i]);
}
