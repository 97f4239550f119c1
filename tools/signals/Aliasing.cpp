/*
 * Measures a tone over the last windowLength samples of a signal. binTone snaps a frequency onto
 * an exact bin. Both measures take one unwindowed FFT of that final window, then read either the
 * tone's own bin or the power lying off its harmonic bins.
 */
#include "tools/signals/Aliasing.h"
#include "tools/signals/Fft.h"

#include <cmath>
#include <complex>
#include <utility>

namespace aliasing {

double binTone(double nearHz, double rateHz) {
    const double binHz = rateHz / static_cast<double>(windowLength);
    // The frequency is rounded to a whole number of bins. At 48000 Hz a bin is 48000 / 65536 ≈
    // 0.732 Hz, so 1000 Hz becomes 1365 bins, about 999.76 Hz.
    return std::round(nearHz / binHz) * binHz;
}

/// The spectrum of the last windowLength samples, unwindowed (the tones repeat exactly over it).
static std::vector<std::complex<double>> lastWindowSpectrum(const std::vector<double>& signal) {
    std::vector<std::complex<double>> spectrum(windowLength);
    const std::size_t start = signal.size() - windowLength;
    for (std::size_t n = 0; n < windowLength; ++n) spectrum[n] = signal[start + n];
    signals::fft(spectrum);
    return spectrum;
}

double toneLevelDb(const std::vector<double>& signal, double rateHz, double toneHz) {
    const std::vector<std::complex<double>> spectrum = lastWindowSpectrum(signal);
    const auto bin = static_cast<std::size_t>(std::lround(toneHz * static_cast<double>(windowLength) / rateHz));
    // A bin-centred sine of amplitude A gives |X| = A·N/2, so the doubled, normalised magnitude
    // reads 0 dB for A = 1. The tiny offset keeps log10 off zero.
    return 20.0 * std::log10(2.0 * std::abs(spectrum[bin]) / static_cast<double>(windowLength) + 1e-300);
}

double inharmonicShareDb(const std::vector<double>& signal, double rateHz, double toneHz, double bandHz) {
    const std::vector<std::complex<double>> spectrum = lastWindowSpectrum(signal);
    const double binHz = rateHz / static_cast<double>(windowLength);
    const auto toneBin = static_cast<std::size_t>(std::lround(toneHz / binHz));
    const auto lastBin = static_cast<std::size_t>(bandHz / binHz);
    double total = 0.0, inharmonic = 0.0;
    for (std::size_t k = 1; k <= lastBin && k < windowLength / 2; ++k) {
        const double power = std::norm(spectrum[k]);
        total += power;
        // Harmonic bins are the exact multiples of toneBin, and with toneBin 0 every bin counts as
        // inharmonic.
        if (toneBin == 0 || k % toneBin != 0) inharmonic += power;
    }
    return 10.0 * std::log10((inharmonic + 1e-300) / (total + 1e-300));
}

}  // namespace aliasing
