// Restores the treble that waveshapers taking the mean over each step (TransferTable's
// antiderivative mode) take off, and rounds their half-sample delays up to whole samples.
#pragma once

/// A 4-tap linear-phase FIR, [−¼, ¾, ¾, −¼]: 1.5 samples of delay and a gain of
/// 3·cos(ω/2) − 2·cos³(ω/2), which cancels the droop cos³(ω/2) of three means of neighbours in series
/// to second order in ω (within 0.02 dB up to a twentieth of the rate, 0.3 dB up to a tenth). Three
/// such curves delay by 1.5 samples; with this after them the chain delays by a whole 3. One signal;
/// nothing allocates. Audio thread, or processing stopped.
class MeanDroopCorrection {
public:
    /// The chain's delay with this after three means of neighbours, in samples.
    static constexpr int chainDelay = 3;

    /// Clears the history.
    void reset() noexcept { x1 = x2 = x3 = 0.0; }
    /// `count` samples in place.
    void process(double* samples, int count) noexcept {
        for (int i = 0; i < count; ++i) {
            const double x = samples[i];
            samples[i] = outer * (x + x3) + inner * (x1 + x2);
            x3 = x2;
            x2 = x1;
            x1 = x;
        }
    }

private:
    static constexpr double outer = -0.25;
    static constexpr double inner = 0.75;
    double x1 = 0.0, x2 = 0.0, x3 = 0.0;  ///< the last three inputs, newest first
};
