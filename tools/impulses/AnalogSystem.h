// Continuous-time linear systems for the cabinet models: analog sections in cascade, realised in state
// space, whose impulse response can be evaluated at any time and so sampled at any rate.
#pragma once

#include <vector>

namespace impulses {

/// One analog section, (b2 s^2 + b1 s + b0) / (s^2 + (w/q) s + w^2), or first order
/// (b1 s + b0) / (s + w) when `order` is 1. Angular frequencies in rad/s.
struct AnalogSection {
    int order = 2;
    double w = 1.0;
    double q = 0.7071067811865476;
    double b2 = 0.0, b1 = 0.0, b0 = 0.0;
};

/// Section designs (frequencies in Hz, gains in dB).
AnalogSection highPass2(double hz, double q);
AnalogSection lowPass2(double hz, double q);
AnalogSection highPass1(double hz);
AnalogSection lowPass1(double hz);
AnalogSection peaking(double hz, double q, double gainDb);
AnalogSection lowShelf(double hz, double q, double gainDb);
/// Butterworth low pass of even `order` as order/2 sections; the last section's Q times `topQScale`.
std::vector<AnalogSection> butterworthLowPass(double hz, int order, double topQScale = 1.0);

/// Square matrix, row-major.
struct Matrix {
    explicit Matrix(int size = 0) : n(size), values(static_cast<std::size_t>(size * size), 0.0) {}
    double& operator()(int row, int column) { return values[static_cast<std::size_t>(row * n + column)]; }
    double operator()(int row, int column) const { return values[static_cast<std::size_t>(row * n + column)]; }
    int n;
    std::vector<double> values;
};

/// exp(matrix) by scaling and squaring of a Taylor series.
Matrix matrixExponential(const Matrix& matrix);

/// x' = A x + B u, y = C x: a strictly proper cascade (its impulse response has no delta at 0).
class StateSpaceSystem {
public:
    /// Cascades the sections in order; at least one of them must be strictly proper.
    explicit StateSpaceSystem(const std::vector<AnalogSection>& sections);

    /// Impulse response at `time` seconds (0 before time 0).
    double responseAt(double time) const;
    /// One delayed, scaled copy of the impulse response.
    struct Arrival {
        double delay;  ///< seconds
        double gain;
    };
    /// Adds the sum of the delayed copies to `out[n]` at times n / rate. All copies share one state
    /// walk: each joins it at its first sample with its exactly advanced initial state.
    void addSampled(std::vector<double>& out, double rate, const std::vector<Arrival>& arrivals) const;

private:
    Matrix a_;
    std::vector<double> b_, c_;
};

}  // namespace impulses
