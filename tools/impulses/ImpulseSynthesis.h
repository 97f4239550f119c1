// Sampling the cabinet models into the impulse library: each model is one continuous-time response,
// sampled at 44.1, 48, 88.2 and 96 kHz, windowed to its length and scaled to its peak level.
#pragma once

#include "tools/impulses/CabinetModels.h"

#include <array>
#include <vector>

namespace impulses {

constexpr int modelCount = 41;
constexpr int bandCount = 4;
constexpr int impulseLength = 2176;
constexpr std::array<double, bandCount> bandRates = {44100.0, 48000.0, 88200.0, 96000.0};

/// The continuous response of one model: the sum of its paths through the speaker filter, times a
/// fade-out window, plus (for the default model) smooth bumps that give its onset a fixed shape.
class CabinetResponse {
public:
    CabinetResponse(const CabinetDescription& description, double lengthSeconds);

    /// Value at `time` seconds (slow: for a few points only).
    double at(double time) const;
    /// Values at n / rate for n = 0 ... count-1.
    std::vector<double> sampled(double rate, int count) const;

    /// Multiplies the physical response (not the onset correction) by `factor`.
    void scale(double factor) { scale_ *= factor; }
    /// Adds the onset bumps (of the default model) with these heights.
    void setOnsetCorrection(std::vector<double> coefficients);

private:
    double window(double time) const;
    double correctionAt(double time) const;

    std::vector<StateSpaceSystem> systems_;  ///< one per group of paths
    std::vector<std::vector<StateSpaceSystem::Arrival>> arrivals_;
    double length_, fade_;
    double scale_ = 1.0;
    std::vector<double> correction_;
};

/// All 164 tables, model-major, then band, then sample. Throws std::runtime_error when a table misses
/// one of the library's stated properties (peak level, length, peak position, the fixed onset).
std::vector<double> synthesizeLibrary();

}  // namespace impulses
