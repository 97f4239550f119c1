// Plain <-> normalised value mappings of every parameter: the core's double-precision formulas and
// the host parameter objects' single-precision variants, side by side.
#pragma once

#include <cstdint>

/// Shape of the mapping between a normalised value (0..1) and a plain value (control units).
enum ValueTaper : int32_t {
    linearTaper = 0,
    logTaper = 1,         ///< rises fast at the start of the travel
    antiLogTaper = 2,     ///< starts slowly
    voltOctaveTaper = 3,  ///< exponential: equal travel per doubling of the plain value
};

namespace tapers {

/// Constants shared by the log and anti-log shapes (computed once at start-up, double precision).
struct Constants {
    double C;  ///< 5/12: the shapes span 2.4 decades (1/C)
    double Z;  ///< 10^-2.4: offset that keeps log10 finite at the ends of the travel
    double U;  ///< 1/(1 + C log10(1 + Z)): scales the log shape to reach 1 at the top
    double A;  ///< C log10(1 + Z): the anti-log shape's offset
    double S;  ///< 1/(A - C log10(Z)): the anti-log shape's scale (equal to U)
    double R;  ///< 1/(1 - Z): rescales the inverse shapes to 0..1
};

/// The taper constants.
const Constants& constants() noexcept;

// ---- core mappings (double precision) ------------------------------------------------------------

/// Normalised -> plain through `taper`. Linear and volt/octave do not clamp x; log and anti-log
/// clamp x to 0..1 (NaN counts as 0). An unknown taper gives 0.
double toPlain(ValueTaper taper, double normalized, double minimum, double maximum) noexcept;

/// Plain -> normalised through `taper` (the inverse shapes; log and anti-log are inverses only
/// to about 2.5e-4). An unknown taper gives 0. Volt/octave with minimum 0 answers the plain value.
double toNormalized(ValueTaper taper, double plain, double minimum, double maximum) noexcept;

// ---- host mappings (single-precision steps) -----------------------------------------------------
// The same shapes with each intermediate rounded to float where the host parameter objects round;
// they agree with the core's mappings to about 1e-7 of the range.

/// Log shape, normalised -> plain, float steps.
double logToPlainSingle(double normalized, double minimum, double maximum) noexcept;
/// Log shape, plain -> normalised (0..1), float steps.
double logToNormalizedSingle(double plain, double minimum, double maximum) noexcept;
/// Anti-log shape, normalised -> plain, float steps.
double antiLogToPlainSingle(double normalized, double minimum, double maximum) noexcept;
/// Anti-log shape, plain -> normalised (0..1), float steps.
double antiLogToNormalizedSingle(double plain, double minimum, double maximum) noexcept;
/// Volt/octave shape, normalised -> plain, float steps.
double voltOctaveToPlainSingle(double normalized, double minimum, double maximum) noexcept;
/// Volt/octave shape, plain -> normalised limited to 0..1 (a NaN result becomes 0), float steps.
double voltOctaveToNormalizedSingle(double plain, double minimum, double maximum) noexcept;

}  // namespace tapers
