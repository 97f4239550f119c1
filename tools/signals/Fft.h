// A plain radix-2 FFT for the measuring tools and tests (not for the audio path).
#pragma once

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace signals {

/// In-place forward FFT of `x`, whose length is a power of two.
inline void fft(std::vector<std::complex<double>>& x) {
    constexpr double pi = 3.14159265358979323846;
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

}  // namespace signals
