/*
 * Converts between a normalised 0..1 position and a plain value in minimum..maximum for four
 * curves: linear, a log curve and an anti-log curve built from shared constants, and volt/octave,
 * which is exponential between the two bounds. toPlain and toNormalized work in double. The Single
 * functions round their inputs and intermediates to float at fixed steps, so their results follow
 * single-precision arithmetic. The constants are computed once during static initialisation, and
 * constants() exposes them.
 */
#include "parameters/Tapers.h"

#include <algorithm>
#include <cmath>

namespace tapers {
namespace {

// C = 5/12 and Z = 10^-2.4 make the log formula meet its ends: at x = 0, 1 + C·log10(Z) = 1 -
// (5/12)·2.4 = 0; at x = 1 the log term is C·log10(1+Z) = A, and U = 1/(1+A) scales 1+A back to 1.
Constants computeConstants() noexcept {
    Constants k{};
    k.C = 5.0 / 12.0;
    k.Z = std::pow(10.0, -12.0 / 5.0);
    k.A = k.C * std::log10(1.0 + k.Z);
    k.U = 1.0 / (1.0 + k.A);
    k.S = 1.0 / (k.A - k.C * std::log10(k.Z));
    // R = 1/(1-Z) makes the normalising formulas give (1 - Z)·R = 1 when b = 1.
    k.R = 1.0 / (1.0 - k.Z);
    return k;
}

// Namespace-scope, so it is ready before any audio thread can call in (no first-use static).
const Constants taperConstants = computeConstants();

float toFloat(double value) noexcept { return static_cast<float>(value); }

// Shape factors 0..1 of the log and anti-log tapers (x already clamped by the caller).
double logShape(double x) noexcept {
    const Constants& k = taperConstants;
    return (1.0 + k.C * std::log10(x + k.Z)) * k.U;
}

double antiLogShape(double x) noexcept {
    const Constants& k = taperConstants;
    // The min caps the anti-log shape at 1 near the top end.
    return std::min(1.0, k.A - k.C * k.S * std::log10(1.0 - x + k.Z));
}

}  // namespace

const Constants& constants() noexcept { return taperConstants; }

double toPlain(ValueTaper taper, double normalized, double minimum, double maximum) noexcept {
    const double range = maximum - minimum;
    const double x = normalized;
    switch (taper) {
        case linearTaper:
            // Linear is not clamped: normalised 1.5 over 0..10 gives 15.
            return minimum + x * range;
        case logTaper: {
            // !(x > 0) sends zero, negatives and NaN to the minimum, and 1 or above gives the
            // maximum.
            const double shape = !(x > 0.0) ? 0.0 : (x >= 1.0 ? 1.0 : logShape(x));
            return minimum + shape * range;
        }
        case antiLogTaper: {
            const double shape = !(x > 0.0) ? 0.0 : (x >= 1.0 ? 1.0 : antiLogShape(x));
            return minimum + shape * range;
        }
        case voltOctaveTaper:
            if (x == 0.0) return minimum;  // also keeps a zero minimum from producing 0 * inf
            // Example for 20..20000 at x = 0.5: 20·2^(0.5·log2 1000) = 20·√1000 ≈ 632.5, the
            // geometric midpoint.
            return minimum * std::exp2(x * std::log2(maximum / minimum));
    }
    return 0.0;
}

double toNormalized(ValueTaper taper, double plain, double minimum, double maximum) noexcept {
    const Constants& k = taperConstants;
    const double b = (plain - minimum) / (maximum - minimum);
    switch (taper) {
        case linearTaper:
            return b;
        case logTaper:
            if (!(b > 0.0)) return 0.0;  // NaN included
            if (b >= 1.0) return 1.0;
            // At b = 0 this gives (10^-2.4 - Z)·R = 0, and it reaches 1 as b approaches 1.
            return (std::pow(10.0, 2.4 * (b - 1.0)) - k.Z) * k.R;
        case antiLogTaper:
            if (!(b > 0.0)) return 0.0;  // NaN included
            if (b >= 1.0) return 1.0;
            return (1.0 - std::pow(10.0, -2.4 * b)) * k.R;
        case voltOctaveTaper:
            // A zero minimum returns the plain value unchanged, because log2(plain/0) has no
            // finite value.
            if (minimum == 0.0) return plain;
            return std::log2(plain / minimum) / std::log2(maximum / minimum);
    }
    return 0.0;
}

double logToPlainSingle(double normalized, double minimum, double maximum) noexcept {
    const Constants& k = taperConstants;
    // The input and the shape are rounded to float, and the shape formula is the one logShape
    // uses.
    const float a = toFloat(normalized);
    float shape = 1.0f;
    if (!(a > 0.0f)) shape = 0.0f;
    else if (a < 1.0f) shape = toFloat((1.0 + k.C * std::log10(a + k.Z)) * k.U);
    return minimum + (maximum - minimum) * shape;
}

double logToNormalizedSingle(double plain, double minimum, double maximum) noexcept {
    const Constants& k = taperConstants;
    const float b = toFloat((plain - minimum) / (maximum - minimum));
    if (!(b > 0.0f)) return 0.0;  // NaN included
    if (b >= 1.0f) return 1.0;
    return toFloat((std::pow(10.0, 2.4 * toFloat(b - 1.0)) - k.Z) * k.R);
}

double antiLogToPlainSingle(double normalized, double minimum, double maximum) noexcept {
    const Constants& k = taperConstants;
    const float a = toFloat(normalized);
    float shape = 1.0f;
    if (!(a > 0.0f)) shape = 0.0f;
    else if (a < 1.0f) shape = std::min(1.0f, toFloat(k.A - k.C * k.S * std::log10(toFloat(1.0 - a) + k.Z)));
    return minimum + (maximum - minimum) * shape;
}

double antiLogToNormalizedSingle(double plain, double minimum, double maximum) noexcept {
    const Constants& k = taperConstants;
    const float b = toFloat((plain - minimum) / (maximum - minimum));
    if (!(b > 0.0f)) return 0.0;  // NaN included
    if (b >= 1.0f) return 1.0;
    return toFloat((1.0 - std::pow(10.0, -2.4 * b)) * k.R);
}

double voltOctaveToPlainSingle(double normalized, double minimum, double maximum) noexcept {
    const double range = maximum - minimum;
    // q is the volt/octave plain value in float; it is re-expressed as a float fraction of the
    // range and then rescaled.
    const float q = toFloat(minimum * std::exp2(toFloat(normalized) * std::log2(maximum / minimum)));
    const float t = toFloat((q - minimum) / toFloat(range));
    return minimum + range * t;
}

double voltOctaveToNormalizedSingle(double plain, double minimum, double maximum) noexcept {
    const float n = toFloat(std::log2(toFloat(plain) / minimum) / std::log2(maximum / minimum));
    // Unlike toNormalized, this result is clamped to 0..1.
    if (!(n > 0.0f)) return 0.0;  // below the minimum, zero, negative or NaN
    if (n > 1.0f) return 1.0;
    return n;
}

}  // namespace tapers
