// Second-order direct-form-I filter section: analog-prototype, direct and shelf designs.
#pragma once

#include "dsp/AnalogPrototype.h"

/// A second-order IIR section in direct form I, one sample at a time.
/// Designs only rewrite the coefficients and keep the history, so a re-design while audio runs
/// continues smoothly. Until it is designed the section outputs 0 for every input.
/// Outputs within ±1e-37 are returned and stored as exactly 0, so decaying tails end in true
/// silence instead of denormals; a NaN is not caught and passes through.
/// Designs and `reset` may run on the audio thread between samples; nothing here allocates.
class BiQuad {
public:
    BiQuad() = default;
    BiQuad(const BiQuad&) = default;
    BiQuad& operator=(const BiQuad&) = default;
    virtual ~BiQuad() = default;

    /// One sample through the section; returns the (dead-zoned) output.
    double processSample(double x) noexcept;

    /// Bilinear transform (s = 2·rate·(1 − z⁻¹)/(1 + z⁻¹), no pre-warping) of
    /// H(s) = (A·s² + B·s + C) / (D·s² + E·s + F); a first-order prototype (A = D = 0) gets a
    /// first-order section (b2 = a2 = 0). Every analog frequency maps below half the rate, so a stable
    /// prototype gives a stable section at any rate. Precondition: D·h² + E·h + F ≠ 0 (h = 2·rate).
    void designAnalog(double A, double B, double C, double D, double E, double F, double rate) noexcept;

    /// The same for a prototype held in a struct.
    void designAnalog(const AnalogPrototype& prototype, double rate) noexcept;

    /// Stores the coefficients as given (note the order) and normalises them by a0 ≠ 0.
    void setCoefficients(double b2, double b1, double b0, double a2, double a1, double a0) noexcept;

    /// Low shelf of slope 1 (Audio EQ Cookbook): gainDb below freqHz, unity above, gainDb/2 at freqHz.
    /// Both shelves limit freqHz to highestCutoffFraction · rate (DesignLimits.h).
    void designLowShelf(double freqHz, double gainDb, double rate) noexcept;

    /// High shelf of slope 1 (Audio EQ Cookbook): unity below freqHz, gainDb above, gainDb/2 at freqHz.
    void designHighShelf(double freqHz, double gainDb, double rate) noexcept;

    /// Clears the history (inputs and outputs); the coefficients stay.
    void reset() noexcept;

private:
    friend class BiQuadPair;  // runs two sections side by side (PairedUnits.h)

    static constexpr double deadZoneUpper = 1e-37;
    static constexpr double deadZoneLower = -1e-37;

    // Coefficients as designed (not normalised). The defaults make an undesigned section silent.
    double b0 = 0.0, b1 = 0.0, b2 = 0.0;
    double a0 = 1.0, a1 = 2.0, a2 = 1.0;
    double inverseA0 = 1.0;

    // Normalised coefficients used by processing.
    double nb0 = 0.0, nb1 = 0.0, nb2 = 0.0;
    double na1 = 2.0, na2 = 1.0;

    // History: previous input and the one before, previous output and the one before.
    double x1 = 0.0, x2 = 0.0;
    double y1 = 0.0, y2 = 0.0;
};

inline double BiQuad::processSample(double x) noexcept {
    double y = nb0 * x + nb1 * x1 + nb2 * x2 - na1 * y1 - na2 * y2;
    if (y >= deadZoneLower && y <= deadZoneUpper) y = 0.0;
    y2 = y1;
    y1 = y;
    x2 = x1;
    x1 = x;
    return y;
}
