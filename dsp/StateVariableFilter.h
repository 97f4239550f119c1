// Trapezoidal (zero-delay-feedback) state-variable filter with four simultaneous outputs.
#pragma once

/// A second-order state-variable filter integrated with the trapezoidal rule, cutoff pre-warped.
/// One update yields low-pass, band-pass, high-pass and band-reject outputs at once; they satisfy
/// x = highpass + 2R·bandpass + lowpass, with damping R = 0.5 / Q.
/// `setup` designs and clears the state (construction, sample-rate change); `retune` designs and
/// keeps it (a knob move while audio runs). Both may run on the audio thread between samples.
/// Cutoffs above highestCutoffFraction · rate (DesignLimits.h) are designed at that limit, so the
/// filter stays stable at any rate. Preconditions: rate > 0, cutoffHz > 0, q > 0.
class StateVariableFilter {
public:
    /// Same as `setup`(cutoffHz, rate): damping 0.5 (Q = 1).
    StateVariableFilter(double cutoffHz, double rate) noexcept;
    /// Same as `setup`(cutoffHz, rate, q).
    StateVariableFilter(double cutoffHz, double rate, double q) noexcept;

    /// Designs for cutoffHz at rate with damping 0.5 (Q = 1) and clears outputs and states.
    void setup(double cutoffHz, double rate) noexcept;
    /// Designs for cutoffHz at rate with damping 0.5 / q and clears outputs and states.
    void setup(double cutoffHz, double rate, double q) noexcept;
    /// Designs for cutoffHz at rate with damping 0.5 (Q = 1); outputs and states are kept.
    void retune(double cutoffHz, double rate) noexcept;
    /// Designs for cutoffHz at rate with damping 0.5 / q; outputs and states are kept.
    void retune(double cutoffHz, double rate, double q) noexcept;

    /// Clears outputs and states; the design stays.
    void reset() noexcept;

    /// One update; returns 2R·bandpass (band-pass of unity peak). The four outputs are read below.
    double processSample(double x) noexcept;

    /// Low-pass output of the last update.
    double lowpass() const noexcept { return lowpassOut; }
    /// Band-pass output of the last update (peak gain Q at the cutoff).
    double bandpass() const noexcept { return bandpassOut; }
    /// High-pass output of the last update.
    double highpass() const noexcept { return highpassOut; }
    /// Band-reject (notch) output of the last update: highpass + lowpass.
    double bandreject() const noexcept { return bandrejectOut; }

private:
    friend class StateVariableFilterPair;  // runs two filters side by side (PairedUnits.h)

    void design(double cutoffHz, double rate, double dampingR) noexcept;

    // Derived from the settings.
    double period = 0.0;         ///< T, seconds per sample
    double cutoffRadians = 0.0;  ///< wc, radians per second
    double warpedCutoff = 0.0;   ///< wa = (2/T)·tan(wc·T/2), radians per second
    double damping = 0.5;        ///< R = 0.5 / Q

    // Coefficients.
    double g = 0.0;  ///< wa·T/2 = tan(wc·T/2)
    double h = 1.0;  ///< 1 / (1 + 2R·g + g²)
    double k = 1.0;  ///< 2R + g

    // Outputs of the last update.
    double lowpassOut = 0.0;
    double bandpassOut = 0.0;
    double bandrejectOut = 0.0;
    double highpassOut = 0.0;

    // Integrator states.
    double s1 = 0.0;
    double s2 = 0.0;
};

inline double StateVariableFilter::processSample(double x) noexcept {
    highpassOut = (x - k * s1 - s2) * h;
    const double u1 = g * highpassOut;
    bandpassOut = u1 + s1;
    s1 = bandpassOut + u1;
    bandrejectOut = x - 2.0 * damping * bandpassOut;
    const double u2 = g * bandpassOut;
    lowpassOut = u2 + s2;
    s2 = lowpassOut + u2;
    return 2.0 * damping * bandpassOut;
}
