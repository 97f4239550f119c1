// Restores the treble that waveshapers taking the mean over each step (TransferTable's
// antiderivative mode) take off, and rounds their half-sample delays up to whole samples.
#pragma once

#include <emmintrin.h>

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
    /// `count` samples in place. From the end backwards, so each output still reads inputs, two at a
    /// time in one register; the first three take the history. Each output is the same sum however
    /// a stream is split into calls.
    void process(double* samples, int count) noexcept {
        if (count < 4) {
            for (int i = 0; i < count; ++i) {
                const double x = samples[i];
                samples[i] = outer * (x + x3) + inner * (x1 + x2);
                x3 = x2;
                x2 = x1;
                x1 = x;
            }
            return;
        }
        const double last1 = samples[count - 1], last2 = samples[count - 2], last3 = samples[count - 3];
        const __m128d outerPair = _mm_set1_pd(outer), innerPair = _mm_set1_pd(inner);
        int i = count - 1;
        for (; i >= 4; i -= 2) {  // outputs i − 1 and i
            const __m128d x = _mm_loadu_pd(samples + i - 1);
            const __m128d y = _mm_add_pd(
                _mm_mul_pd(outerPair, _mm_add_pd(x, _mm_loadu_pd(samples + i - 4))),
                _mm_mul_pd(innerPair, _mm_add_pd(_mm_loadu_pd(samples + i - 2), _mm_loadu_pd(samples + i - 3))));
            _mm_storeu_pd(samples + i - 1, y);
        }
        for (; i >= 3; --i)
            samples[i] = outer * (samples[i] + samples[i - 3]) + inner * (samples[i - 1] + samples[i - 2]);
        const double s0 = samples[0], s1 = samples[1], s2 = samples[2];
        samples[2] = outer * (s2 + x1) + inner * (s1 + s0);
        samples[1] = outer * (s1 + x2) + inner * (s0 + x1);
        samples[0] = outer * (s0 + x3) + inner * (x1 + x2);
        x1 = last1;
        x2 = last2;
        x3 = last3;
    }

private:
    static constexpr double outer = -0.25;
    static constexpr double inner = 0.75;
    double x1 = 0.0, x2 = 0.0, x3 = 0.0;  ///< the last three inputs, newest first
};
