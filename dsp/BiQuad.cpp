#include "dsp/BiQuad.h"

#include "dsp/DesignLimits.h"

#include <cmath>

void BiQuad::designAnalog(double A, double B, double C, double D, double E, double F, double rate) noexcept {
    const double h = 2.0 * rate;
    if (A == 0.0 && D == 0.0) {
        // First order: s = h·(1 − z⁻¹)/(1 + z⁻¹), then both sides times (1 + z⁻¹) once. Multiplying by
        // (1 + z⁻¹)² as below would add a pole at z = −1 that only the matching zero cancels, up to
        // rounding: a large input would then leave an offset or a Nyquist tone that never decays.
        setCoefficients(0.0, C - B * h, B * h + C, 0.0, F - E * h, E * h + F);
        return;
    }
    // s = h·(1 − z⁻¹)/(1 + z⁻¹), then numerator and denominator times (1 + z⁻¹)².
    const double hh = h * h;
    b0 = A * hh + B * h + C;
    b1 = 2.0 * C - 2.0 * A * hh;
    b2 = A * hh - B * h + C;
    a0 = D * hh + E * h + F;
    a1 = 2.0 * F - 2.0 * D * hh;
    a2 = D * hh - E * h + F;
    inverseA0 = 1.0 / a0;
    nb0 = b0 * inverseA0;
    nb1 = b1 * inverseA0;
    nb2 = b2 * inverseA0;
    na1 = a1 * inverseA0;
    na2 = a2 * inverseA0;
}

void BiQuad::designAnalog(const AnalogPrototype& prototype, double rate) noexcept {
    designAnalog(prototype.A, prototype.B, prototype.C, prototype.D, prototype.E, prototype.F, rate);
}

void BiQuad::setCoefficients(double newB2, double newB1, double newB0, double newA2, double newA1,
                             double newA0) noexcept {
    b0 = newB0;
    b1 = newB1;
    b2 = newB2;
    a0 = newA0;
    a1 = newA1;
    a2 = newA2;
    inverseA0 = 1.0 / a0;
    nb0 = b0 * inverseA0;
    nb1 = b1 * inverseA0;
    nb2 = b2 * inverseA0;
    na1 = a1 * inverseA0;
    na2 = a2 * inverseA0;
}

namespace {

/// Terms shared by both shelves: Ag = 10^(gainDb/40), cos(w0) and 2·√Ag·α with α = sin(w0)/√2.
struct ShelfTerms {
    double ag;
    double cosine;
    double e;
};

ShelfTerms shelfTerms(double freqHz, double gainDb, double rate) noexcept {
    const double ag = std::pow(10.0, gainDb * 0.025);
    const double w0 = 6.283185307179586 * limitCutoff(freqHz, rate) / rate;
    return {ag, std::cos(w0), std::sin(w0) * std::sqrt(ag) * 1.4142135623730951};
}

}  // namespace

void BiQuad::designLowShelf(double freqHz, double gainDb, double rate) noexcept {
    const auto [ag, c, e] = shelfTerms(freqHz, gainDb, rate);
    const double newB0 = ag * ((ag + 1.0) - (ag - 1.0) * c + e);
    const double newB1 = 2.0 * ag * ((ag - 1.0) - (ag + 1.0) * c);
    const double newB2 = ag * ((ag + 1.0) - (ag - 1.0) * c - e);
    const double newA0 = (ag + 1.0) + (ag - 1.0) * c + e;
    const double newA1 = -2.0 * ((ag - 1.0) + (ag + 1.0) * c);
    const double newA2 = (ag + 1.0) + (ag - 1.0) * c - e;
    setCoefficients(newB2, newB1, newB0, newA2, newA1, newA0);
}

void BiQuad::designHighShelf(double freqHz, double gainDb, double rate) noexcept {
    const auto [ag, c, e] = shelfTerms(freqHz, gainDb, rate);
    const double newB0 = ag * ((ag + 1.0) + (ag - 1.0) * c + e);
    const double newB1 = -2.0 * ag * ((ag - 1.0) + (ag + 1.0) * c);
    const double newB2 = ag * ((ag + 1.0) + (ag - 1.0) * c - e);
    const double newA0 = (ag + 1.0) - (ag - 1.0) * c + e;
    const double newA1 = 2.0 * ((ag - 1.0) - (ag + 1.0) * c);
    const double newA2 = (ag + 1.0) - (ag - 1.0) * c - e;
    setCoefficients(newB2, newB1, newB0, newA2, newA1, newA0);
}

void BiQuad::reset() noexcept {
    x1 = x2 = 0.0;
    y1 = y2 = 0.0;
}
