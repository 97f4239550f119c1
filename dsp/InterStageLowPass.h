// A short linear-phase low-pass between two waveshapers at an oversampled rate, so that the second
// one does not fold back what the first one threw off far above the audio band.
#pragma once

/// The 7-tap half-band FIR [−1, 0, 9, 16, 9, 0, −1]/32: 3 samples of delay, gain 1 at DC and 0 at
/// the rate's Nyquist frequency, (16 + 18·cos ω − 2·cos 3ω)/32 between (within 0.001 dB up to a
/// fortieth of the rate, 0.02 dB up to a twentieth, 0.3 dB up to a tenth). One signal; nothing
/// allocates. Audio thread, or processing stopped.
class InterStageLowPass {
public:
    /// Delay in samples.
    static constexpr int delay = 3;

    /// Clears the history.
    void reset() noexcept { x1 = x2 = x3 = x4 = x5 = x6 = 0.0; }
    /// One sample; returns the filtered one.
    double process(double x) noexcept {
        const double y = (centre * x3 + inner * (x2 + x4) - (x + x6)) * scale;
        x6 = x5;
        x5 = x4;
        x4 = x3;
        x3 = x2;
        x2 = x1;
        x1 = x;
        return y;
    }

private:
    friend class InterStageLowPassPair;  // runs two side by side (PairedUnits.h)

    static constexpr double centre = 16.0;
    static constexpr double inner = 9.0;
    static constexpr double scale = 1.0 / 32.0;
    double x1 = 0.0, x2 = 0.0, x3 = 0.0, x4 = 0.0, x5 = 0.0, x6 = 0.0;  ///< the last six inputs, newest first
};
