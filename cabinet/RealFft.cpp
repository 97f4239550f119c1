#include "cabinet/RealFft.h"

#include <algorithm>

#include <cmath>
#include <iostream>
#include <utility>

namespace {

constexpr double twoPi = 6.283185307179586;

using Complex = std::complex<double>;

/// i * z
inline Complex timesI(Complex z) noexcept { return {-z.imag(), z.real()}; }

/// -i * z
inline Complex timesMinusI(Complex z) noexcept { return {z.imag(), -z.real()}; }

/// Both channel values set to exp(i * angle).
StereoComplex unitStereo(double angle) {
    const Complex value{std::cos(angle), std::sin(angle)};
    return {value, value};
}

}  // namespace

STRFFT::STRFFT(int size) : largestSize_(size) {
    inverseOutput_.assign(static_cast<std::size_t>(size), StereoComplex{});
    forwardOutput_.assign(static_cast<std::size_t>(size), StereoComplex{});
    halfCircleTwiddles_.assign(static_cast<std::size_t>(size / 2 + 1), StereoComplex{});
    setConfig(size);
}

void STRFFT::resize(int size) noexcept {
    const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
    if (!powerOfTwo || size < 4 || size > largestSize_) return;
    setConfig(size);
}

void STRFFT::setConfig(int size) noexcept {
    config_.size = size;
    config_.half = size / 2;
    config_.stages = 0;
    for (std::int64_t span = config_.half; span > 1; span /= 2) ++config_.stages;
    config_.radix = 2;
    const double step = twoPi / static_cast<double>(size);
    for (int k = 0; k <= size / 2; ++k) halfCircleTwiddles_[k] = unitStereo(-static_cast<double>(k) * step);
}

void STRFFT::fillSpanTwiddles(std::vector<StereoComplex>& table, double sign) const {
    table.assign(static_cast<std::size_t>(largestSize_), StereoComplex{});
    // Only the power-of-two spans 2 ... N/2 are read; entry 0 (a span of nothing) stays zero. An entry
    // does not depend on N, so the table serves every size up to the largest.
    for (std::size_t span = 1; span < table.size(); ++span)
        table[span] = unitStereo(sign * twoPi / static_cast<double>(span));
}

void STRFFT::printRange(int, int) const {}

void STRFFT::printAll() const { printRange(0, size()); }

void STRFFT::normalizeInverse() noexcept { scaleInverse(1.0); }

void STRFFT::scaleInverse(double factor) noexcept {
    const double scale = factor / static_cast<double>(config_.size);
    for (int i = 0; i < size(); ++i) {
        inverseOutput_[i].left *= scale;
        inverseOutput_[i].right *= scale;
    }
}

void STRFFT::toMagnitude() noexcept {
    for (int i = 0; i < size(); ++i) {
        StereoComplex& bin = forwardOutput_[i];
        bin.left.real(std::abs(bin.left));
        bin.right.real(std::abs(bin.right));
    }
}

void STRFFT::toDecibels() noexcept {
    for (int i = 0; i < size(); ++i) {
        StereoComplex& bin = forwardOutput_[i];
        bin.left.real(20.0 * std::log10(std::abs(bin.left)));
        bin.right.real(20.0 * std::log10(std::abs(bin.right)));
    }
}

void STRFFT::bitReverse(int count, StereoComplex* values) noexcept {
    int reversed = 0;
    for (int i = 0; i < count; ++i) {
        if (i < reversed) std::swap(values[i], values[reversed]);
        int bit = count / 2;
        while (bit <= reversed && bit > 0) {
            reversed -= bit;
            bit /= 2;
        }
        reversed += bit;
    }
}

void STRFFT::complexTransform(const StereoComplex* values, StereoComplex* work,
                              const StereoComplex* spanTwiddles) noexcept {
    const int points = static_cast<int>(config_.half);
    for (int i = 0; i < points; ++i) work[i] = values[i];

    int span = points;
    for (std::int64_t stage = 1; stage <= config_.stages; ++stage) {
        if (stage > 1) span /= 2;
        const int halfSpan = span / 2;
        // The twiddle of position j in a span is advanced by one multiplication per j, not looked up.
        const Complex step = spanTwiddles[span].left;
        Complex twiddle{1.0, 0.0};
        for (int j = 0; j < halfSpan; ++j) {
            for (int first = j; first < points; first += span) {
                StereoComplex& a = work[first];
                StereoComplex& b = work[first + halfSpan];
                const Complex differenceLeft = a.left - b.left;
                const Complex differenceRight = a.right - b.right;
                a.left += b.left;
                a.right += b.right;
                b.left = multiplyComplex(differenceLeft, twiddle);
                b.right = multiplyComplex(differenceRight, twiddle);
            }
            twiddle = multiplyComplex(twiddle, step);
        }
    }
    bitReverse(points, work);
}

void STRFFT::printBins(char tag, const StereoComplex* bins, int start, int count) const {
    if (start < 0 || count <= 0 || static_cast<std::int64_t>(start) + count > config_.size) return;
    for (int i = start; i < start + count; ++i) {
        std::cout << tag << '[' << i << "] = " << bins[i].left << " Left " << '\n';
        std::cout << tag << '[' << i << "] = " << bins[i].right << " Right " << '\n';
    }
}

STARFFT::STARFFT(int size) : STRFFT(size) {
    packed_.assign(static_cast<std::size_t>(size / 2), StereoComplex{});
    fillSpanTwiddles(spanTwiddles_, -1.0);
}

void STARFFT::forward(const StereoFrame* frames) noexcept {
    const int half = static_cast<int>(config_.half);
    for (int i = 0; i < half; ++i) {
        packed_[i].left = {frames[2 * i].left, frames[2 * i + 1].left};
        packed_[i].right = {frames[2 * i].right, frames[2 * i + 1].right};
    }
    StereoComplex* bins = forwardOutput_.data();
    complexTransform(packed_.data(), bins, spanTwiddles_.data());
    bins[half] = bins[0];

    // Split the packed spectrum Z into the real signal's spectrum X; each pair (k, N/2-k) is read
    // before either bin is written.
    const auto split = [](Complex zk, Complex zm, Complex twiddle) {
        return 0.5 * ((zk + std::conj(zm)) + timesMinusI(multiplyComplex(twiddle, zk - std::conj(zm))));
    };
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const StereoComplex zk = bins[k];
        const StereoComplex zm = bins[mirror];
        const Complex wk = halfCircleTwiddles_[k].left;
        const Complex wm = halfCircleTwiddles_[mirror].left;
        bins[k].left = split(zk.left, zm.left, wk);
        bins[k].right = split(zk.right, zm.right, wk);
        bins[mirror].left = split(zm.left, zk.left, wm);
        bins[mirror].right = split(zm.right, zk.right, wm);
    }
    const int size = static_cast<int>(config_.size);
    for (int j = 1; j < half; ++j) {
        bins[size - j].left = std::conj(bins[j].left);
        bins[size - j].right = std::conj(bins[j].right);
    }
}

void STARFFT::printRange(int start, int count) const { printBins('F', forwardOutput_.data(), start, count); }

STBRFFT::STBRFFT(int size) : STRFFT(size) { fillSpanTwiddles(spanTwiddles_, +1.0); }

void STBRFFT::inverse(StereoComplex* spectrum) noexcept {
    const int half = static_cast<int>(config_.half);
    // Undo the split: rebuild the packed spectrum Z in place from bins 0 ... N/2.
    const auto join = [](Complex xk, Complex xm, Complex twiddle) {
        return 0.5 * ((xk + std::conj(xm)) + timesI(multiplyComplex(std::conj(twiddle), xk - std::conj(xm))));
    };
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const StereoComplex xk = spectrum[k];
        const StereoComplex xm = spectrum[mirror];
        const Complex wk = halfCircleTwiddles_[k].left;
        const Complex wm = halfCircleTwiddles_[mirror].left;
        spectrum[k].left = join(xk.left, xm.left, wk);
        spectrum[k].right = join(xk.right, xm.right, wk);
        spectrum[mirror].left = join(xm.left, xk.left, wm);
        spectrum[mirror].right = join(xm.right, xk.right, wm);
    }
    StereoComplex* frames = inverseOutput_.data();
    complexTransform(spectrum, frames, spanTwiddles_.data());

    // Unpack from the top down so that no packed value is overwritten before it is read.
    for (int k = half - 1; k >= 0; --k) {
        const StereoComplex z = frames[k];
        frames[2 * k + 1] = {{2.0 * z.left.imag(), 0.0}, {2.0 * z.right.imag(), 0.0}};
        frames[2 * k] = {{2.0 * z.left.real(), 0.0}, {2.0 * z.right.real(), 0.0}};
    }
}

void STBRFFT::printRange(int start, int count) const { printBins('f', inverseOutput_.data(), start, count); }

void STRFFT::clearOutputs() noexcept {
    std::fill(inverseOutput_.begin(), inverseOutput_.end(), StereoComplex{});
    std::fill(forwardOutput_.begin(), forwardOutput_.end(), StereoComplex{});
}
