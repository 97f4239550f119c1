/*
 * Estimates how much of a signal a steady periodic tone with slowly drifting harmonics cannot
 * explain. Each harmonic is shifted down to zero frequency, smoothed by two cascaded moving means,
 * shifted back and added into a tonal estimate. The residual's energy is then compared with the
 * signal's over overlapping windows, and the worst ratio is returned.
 */
#include "tests/support/GlideResidual.h"

#include <cmath>
#include <complex>
#include <utility>

namespace glide {

double residualDb(const std::vector<float>& signal, std::size_t period, std::size_t from, std::size_t to) {
    const std::size_t n = signal.size();
    const std::size_t span = 5 * period;  // of each moving sum
    const std::size_t delay = span - 1;   // of the two together
    std::vector<double> tonal(n, 0.0);
    std::vector<std::complex<double>> shifted(n), once(n), twice(n);
    // A real harmonic splits between two conjugate bins, so every harmonic except zero and
    // period/2 counts twice; for example, with period 48, h runs 0 to 24 and only h = 0 and h = 24
    // weigh 1.
    for (std::size_t h = 0; 2 * h <= period; ++h) {
        const double weight = h == 0 || 2 * h == period ? 1.0 : 2.0;
        auto turn = [&](std::size_t i) {
            // Taking i modulo period keeps the phase exact over long signals, because the tone's
            // period is a whole number of frames.
            return std::polar(1.0, -2.0 * M_PI * static_cast<double>(h * (i % period)) / static_cast<double>(period));
        };
        for (std::size_t i = 0; i < n; ++i) shifted[i] = static_cast<double>(signal[i]) * turn(i);
        for (auto [in, out] : {std::pair{&shifted, &once}, std::pair{&once, &twice}}) {
            std::complex<double> sum = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                sum += (*in)[i] - (i >= span ? (*in)[i - span] : 0.0);
                (*out)[i] = sum / static_cast<double>(span);
            }
        }
        // Two means of span frames lag span − 1 frames in all, so the envelope is read that far
        // ahead; frames within delay of either end get no tonal part and count wholly as residual.
        for (std::size_t i = delay; i + delay < n; ++i)
            tonal[i] += weight * (twice[i + delay] * std::conj(turn(i))).real();
    }
    const std::size_t window = 2400;
    double worst = -400.0;
    // Windows of 2400 frames hop by half a window; they read up to frame to, so to must not exceed
    // the signal's length.
    for (std::size_t start = from; start + window <= to; start += window / 2) {
        double total = 0.0, rest = 0.0;
        for (std::size_t i = start; i < start + window; ++i) {
            total += static_cast<double>(signal[i]) * signal[i];
            rest += std::pow(signal[i] - tonal[i], 2);
        }
        worst = std::max(worst, 10.0 * std::log10(std::max(rest, 1e-30) / std::max(total, 1e-30)));
    }
    return worst;
}

}  // namespace glide
