/*
 * Computes averaged power spectra with an in-place radix-2 FFT and reads third-octave band levels
 * from them. powerSpectrum adds up |X|² over half-overlapping Hann-windowed frames and divides by
 * the frame count. bandLevelDb adds up the bins inside a band and scales the sum so that a sine
 * reads its amplitude level. thirdOctaveCentres lists the base-10 band centres.
 */
#include "tests/support/Spectrum.h"

#include <cmath>
#include <complex>

namespace spectrum {
namespace {

constexpr double kPi = 3.141592653589793;

void fft(std::vector<std::complex<double>>& data) {
    const std::size_t n = data.size();
    // The size must be a power of two. j follows i in bit-reversed order by adding one from the
    // top bit down; with n = 8, i = 1 gives j = 4 and i = 3 gives j = 6.
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(data[i], data[j]);
    }
    // Butterflies of doubling length combine pairs of halves, and w turns by e^(−2πi/length) for
    // each k.
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * kPi / static_cast<double>(length));
        for (std::size_t start = 0; start < n; start += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = data[start + k];
                const std::complex<double> b = data[start + k + length / 2] * w;
                data[start + k] = a + b;
                data[start + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

}  // namespace

std::vector<double> powerSpectrum(const std::vector<double>& signal, std::size_t fftSize) {
    // Only bins 0 to fftSize/2 are kept, since a real input's upper half mirrors them.
    std::vector<double> power(fftSize / 2 + 1, 0.0);
    std::vector<double> window(fftSize);
    for (std::size_t i = 0; i < fftSize; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * static_cast<double>(i) / static_cast<double>(fftSize));
    std::size_t frames = 0;
    std::vector<std::complex<double>> buffer(fftSize);
    // A signal shorter than one frame gives no frames, and the power stays all zero.
    for (std::size_t start = 0; start + fftSize <= signal.size(); start += fftSize / 2, ++frames) {
        for (std::size_t i = 0; i < fftSize; ++i) buffer[i] = signal[start + i] * window[i];
        fft(buffer);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(buffer[k]);
    }
    if (frames > 0)
        for (double& p : power) p /= static_cast<double>(frames);
    return power;
}

double bandLevelDb(const std::vector<double>& power, double rateHz, std::size_t fftSize, double centreHz) {
    const double edge = std::pow(2.0, 1.0 / 6.0);
    const double binHz = rateHz / static_cast<double>(fftSize);
    double sum = 0.0;
    for (std::size_t k = 0; k < power.size(); ++k) {
        const double f = static_cast<double>(k) * binHz;
        // A bin counts when its frequency lies in [centre/2^(1/6), centre·2^(1/6)); at 1000 Hz
        // that is about 891 to 1122 Hz.
        if (f >= centreHz / edge && f < centreHz * edge) sum += power[k];
    }
    // A sine of amplitude A puts N · (A²/4) · Σw² into its bins (one side, Parseval); the Hann
    // window's energy Σw² is 3N/8.
    const double n = static_cast<double>(fftSize);
    // Dividing by N·(3N/8) leaves A²/4 for a sine, which reads as 20·log10(A/2); the tiny term
    // keeps an empty band finite.
    return 10.0 * std::log10(sum / (n * 0.375 * n) + 1e-300);
}

std::vector<double> thirdOctaveCentres(double lowHz, double highHz) {
    std::vector<double> centres;
    for (int n = -20; n <= 20; ++n) {
        // n = 0 gives 1000 Hz and each step is a tenth of a decade (n = 1 gives about 1259 Hz),
        // spanning 10 Hz to 100 kHz; the 1% slack lets a nominal limit such as 20 Hz take in the
        // 19.95 Hz centre.
        const double centre = 1000.0 * std::pow(10.0, static_cast<double>(n) / 10.0);
        if (centre >= lowHz * 0.99 && centre <= highHz * 1.01) centres.push_back(centre);
    }
    return centres;
}

}  // namespace spectrum
