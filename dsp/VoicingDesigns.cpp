/*
 * Builds the six coefficients of each voicing network's H(s) from its control values and part
 * values. The first three are the numerator's s², s and constant terms, and the last three are the
 * denominator's, matching the header's formulas. Every capacitor, and no resistor, goes through
 * capacitorScale, which is what moves the whole response for BASS.
 */
#include "dsp/VoicingDesigns.h"

namespace {

/// Capacitor values scale by 2 for "BASS" (list index 1), by 1 otherwise.
double capacitorScale(std::int32_t guitarType) noexcept { return guitarType == 1 ? 2.0 : 1.0; }

// Fixed parts of the tone stack: bass and mid potentiometers, the fixed resistor, and the value
// the slope resistor is scaled around.
constexpr double bassPot = 250000.0;
constexpr double midPot = 10000.0;
constexpr double fixedResistor = 38000.0;
constexpr double slopeResistor = 100000.0;

}  // namespace

AnalogPrototype inputFilterPrototype(double k, std::int32_t guitarType) noexcept {
    const double cIn = 1e-6 * capacitorScale(guitarType);
    // With k = 100 this gives R1 = 1000, R2 = 625 and R3 = 1500, so the denominator constant is
    // 3125 and the DC gain is 1000/3125.
    const double r1 = 100000.0 / k;
    const double r2 = 62500.0 / k;
    const double r3 = 1500.0;
    return {0.0, r3 * cIn * r1, r1, 0.0, (r1 + r2) * (r3 * cIn), r1 + r3 + r2};
}

AnalogPrototype gainFilterPrototype(double gain, std::int32_t guitarType) noexcept {
    const double cG = 4.7e-9 * capacitorScale(guitarType);
    // Gain 0 leaves 1800 Ω, a pass-band level of 1800/1001800 ≈ 0.0018. Gain 1 gives 1001800 Ω, a
    // level of exactly 1.
    const double rG = gain * 1000000.0 + 1800.0;
    return {0.0, rG * cG, 0.0, 0.0, cG * 1001800.0, 1.0};
}

AnalogPrototype midBassPrototype(double mids, double bass, double slope, std::int32_t guitarType) noexcept {
    const double scale = capacitorScale(guitarType);
    const double c1 = 1e-7 * scale;
    const double c2 = 4.7e-8 * scale;
    const double rS = slopeResistor * slope;
    const double a = bassPot * midPot * mids * bass * c1 * c2;
    const double b = midPot * mids * (c1 + c2) + bassPot * bass * c1;
    const double d = bassPot * bass * c1 * c2 * (fixedResistor + rS) + a;
    const double e = (rS + fixedResistor) * (c1 + c2) + b;
    return {a, b, 0.0, d, e, 1.0};
}

AnalogPrototype treblePrototype(double treble, double slope, std::int32_t guitarType) noexcept {
    const double c3 = 2.5e-10 * capacitorScale(guitarType);
    const double rS = slopeResistor * slope;
    return {0.0,
            c3 * treble * rS * rS,
            0.0,
            0.0,
            c3 * ((rS + fixedResistor) * bassPot + fixedResistor * rS),
            rS + fixedResistor};
}
