#include "tools/signals/Aliasing.h"

#include <cmath>
#include <complex>
#include <utility>

namespace aliasing {

namespace {

constexpr double pi = 3.14159265358979323846;

/// In-place radix-2 FFT of a power-of-two length.
void fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * pi / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[start + k];
                const std::complex<double> b = x[start + k + length / 2] * w;
                x[start + k] = a + b;
                x[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

}  // namespace

double binTone(double nearHz, double rateHz) {
    const double binHz = rateHz / static_cast<double>(windowLength);
    return std::round(nearHz / binHz) * binHz;
}

/// The spectrum of the last windowLength samples, unwindowed (the tones repeat exactly over it).
static std::vector<std::complex<double>> lastWindowSpectrum(const std::vector<double>& signal) {
    std::vector<std::complex<double>> spectrum(windowLength);
    const std::size_t start = signal.size() - windowLength;
    for (std::size_t n = 0; n < windowLength; ++n) spectrum[n] = signal[start + n];
    fft(spectrum);
    return spectrum;
}

double toneLevelDb(const std::vector<double>& signal, double rateHz, double toneHz) {
    const std::vector<std::complex<double>> spectrum = lastWindowSpectrum(signal);
    const auto bin = static_cast<std::size_t>(std::lround(toneHz * static_cast<double>(windowLength) / rateHz));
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
        if (toneBin == 0 || k % toneBin != 0) inharmonic += power;
    }
    return 10.0 * std::log10((inharmonic + 1e-300) / (total + 1e-300));
}

}  // namespace aliasing
