// Second-order analog transfer function H(s) = (A·s² + B·s + C) / (D·s² + E·s + F).
#pragma once

#include <complex>

/// Coefficients of an analog prototype in s (radians per second); first-order ones have A = D = 0.
struct AnalogPrototype {
    double A = 0.0;  ///< s² coefficient of the numerator
    double B = 0.0;  ///< s coefficient of the numerator
    double C = 0.0;  ///< constant term of the numerator
    double D = 0.0;  ///< s² coefficient of the denominator
    double E = 0.0;  ///< s coefficient of the denominator
    double F = 0.0;  ///< constant term of the denominator
};

/// H(j·2π·freqHz): the prototype's complex response at a frequency in hertz.
std::complex<double> analogResponse(const AnalogPrototype& prototype, double freqHz) noexcept;

/// |H(j·2π·freqHz)|: the prototype's magnitude at a frequency in hertz (linear, not dB).
double analogMagnitude(const AnalogPrototype& prototype, double freqHz) noexcept;

inline std::complex<double> analogResponse(const AnalogPrototype& prototype, double freqHz) noexcept {
    const std::complex<double> s(0.0, 6.283185307179586 * freqHz);
    return (prototype.A * s * s + prototype.B * s + prototype.C) /
           (prototype.D * s * s + prototype.E * s + prototype.F);
}

inline double analogMagnitude(const AnalogPrototype& prototype, double freqHz) noexcept {
    return std::abs(analogResponse(prototype, freqHz));
}
