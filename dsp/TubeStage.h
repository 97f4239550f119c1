// Grid-conduction tube stages: a level-dependent compressor followed by a slow bias shift.
#pragma once

#include "dsp/StateVariableFilter.h"

#include <algorithm>
#include <cmath>

/// Settings, grid filter and last output shared by `TubeStage` and `PowerTubeStage`.
/// The compressor is memoryless; the only memory is the grid filter (a Q = 1 low-pass whose output
/// drives the bias shift) and the last output. With grid conduction off a stage passes its input
/// through and its grid filter does not advance, so switching back on resumes where it left off.
/// Setters may run on the audio thread between samples. Preconditions: tube gain ≠ 0, rate > 0.
class GridConductionStage {
public:
    /// Stores the settings and sets up the grid filter (cleared) at gridCutoffHz and rate.
    GridConductionStage(double rate, double tubeGain, double threshold, double minGainRatio, double compressionRate,
                        double offsetBoost, bool gridConductionOn, double gridCutoffHz, double makeupGain) noexcept;

    /// Drive into the grid model; the small-signal gain stays makeup gain (drive is undone after).
    void setTubeGain(double gain) noexcept;
    /// Grid-conduction threshold, in units of the driven signal.
    void setThreshold(double level) noexcept;
    /// Gain that heavy overdrive tends to, in (0, 1] (the reciprocal of the compression constant).
    void setMinGainRatio(double ratio) noexcept;
    /// Exponent factor of the gain reduction (negative; the amplifier uses −3.2).
    void setCompressionRate(double rate) noexcept;
    /// Weight of the bias shift.
    void setOffsetBoost(double boost) noexcept;
    /// Gain applied after the compressor.
    void setMakeupGain(double gain) noexcept;
    /// When false the stage passes its input unchanged and freezes its grid filter.
    void setGridConduction(bool on) noexcept;
    /// Grid filter cutoff in Hz; retunes at the stage's rate, keeping the filter state.
    void setGridCutoff(double cutoffHz) noexcept;
    /// New sample rate; retunes the grid filter at the current cutoff, keeping the filter state.
    void setSampleRate(double rate) noexcept;

    /// Clears the grid filter and the last output; the settings stay.
    void reset() noexcept;

    /// Result of the last `processSample`.
    double output() const noexcept { return lastOutput; }
    /// Whether grid conduction is on (the stage acts) or off (it passes its input).
    bool gridConduction() const noexcept { return gridConductionOn; }

protected:
    template <bool Power>
    friend class GridConductionPair;  // runs two stages side by side (PairedUnits.h)

    /// Gain factor for an excursion `overshoot` above the threshold: 1 at 0, tending to the ratio.
    double compressionFactor(double overshoot) const noexcept;

    // Settings.
    double sampleRate;
    double tubeGain;
    double inverseTubeGain;
    double threshold;
    double minGainRatio;
    double compressionRate;
    double offsetBoost;
    bool gridConductionOn;
    double gridCutoffHz;
    double makeupGain;

    // State.
    double lastOutput = 0.0;
    StateVariableFilter gridFilter;
};

/// Preamp stage: compresses positive excursions only; a negative slow component shifts the output up.
class TubeStage : public GridConductionStage {
public:
    using GridConductionStage::GridConductionStage;

    /// Computes `output`() for one input sample.
    void processSample(double x) noexcept;
};

/// Power stage: compresses both polarities alike; the slow component shifts the output either way.
class PowerTubeStage : public GridConductionStage {
public:
    using GridConductionStage::GridConductionStage;

    /// Computes `output`() for one input sample.
    void processSample(double x) noexcept;
};

// ---------------------------------------------------------------------------------------------

inline double GridConductionStage::compressionFactor(double overshoot) const noexcept {
    return minGainRatio + (1.0 - minGainRatio) * std::exp(compressionRate * overshoot);
}

inline void TubeStage::processSample(double x) noexcept {
    if (!gridConductionOn) {
        lastOutput = x;
        return;
    }
    double u = x * tubeGain;
    if (u > threshold) u *= compressionFactor(u - threshold);  // negative excursions are never compressed
    u *= makeupGain * inverseTubeGain;
    gridFilter.processSample(u);
    // Only a negative slow component counts, and it always pushes the output upwards.
    lastOutput = u + std::fabs(std::min(gridFilter.lowpass(), 0.0) * offsetBoost);
}

inline void PowerTubeStage::processSample(double x) noexcept {
    if (!gridConductionOn) {
        lastOutput = x;
        return;
    }
    double u = x * tubeGain;
    const double magnitude = std::fabs(u);
    if (magnitude > threshold) u *= compressionFactor(magnitude - threshold);
    u *= makeupGain * inverseTubeGain;
    gridFilter.processSample(u);
    lastOutput = u + gridFilter.lowpass() * offsetBoost;
}
