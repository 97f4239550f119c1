/*
 * Builds the stereo real FFT objects around the loops in FftLoops. The base class sizes every
 * array for the largest size once, and setConfig refreshes the size record, the half-circle
 * twiddles and the bit-reversal table for the current size. Forward transforms use pack,
 * butterflies and split; inverse transforms use join, butterflies and unpack. Both derived classes
 * build span twiddles of their own sign and derive stage twiddles from them, and these stay valid
 * for every smaller size.
 */
#include "cabinet/RealFft.h"

#include "cabinet/FftLoops.h"

#include <algorithm>

#include <cmath>
#include <iostream>
#include <utility>

namespace {

constexpr double twoPi = 6.283185307179586;

using Complex = std::complex<double>;

/// Both channel values set to exp(i * angle).
StereoComplex unitStereo(double angle) {
    const Complex value{std::cos(angle), std::sin(angle)};
    return {value, value};
}

}  // namespace

// The arrays are sized from the constructed size so that resize and the transforms never allocate.
STRFFT::STRFFT(int size) : largestSize_(size), simdLevel_(detectedSimdLevel()) {
    inverseOutput_.assign(static_cast<std::size_t>(size), StereoComplex{});
    forwardOutput_.assign(static_cast<std::size_t>(size), StereoComplex{});
    halfCircleTwiddles_.assign(static_cast<std::size_t>(size / 2 + 1), StereoComplex{});
    bitReversed_.assign(static_cast<std::size_t>(size / 2), 0);
    setConfig(size);
}

void STRFFT::resize(int size) noexcept {
    const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
    // A size of 6 fails the power-of-two test, 2 is below the minimum, and anything larger than
    // the constructed size is ignored, leaving the old configuration.
    if (!powerOfTwo || size < 4 || size > largestSize_) return;
    setConfig(size);
}

void STRFFT::setConfig(int size) noexcept {
    config_.size = size;
    config_.half = size / 2;
    config_.stages = 0;
    // stages counts the halvings of N/2 down to 1; for N = 16, half = 8 gives spans 8, 4 and 2, so
    // three stages.
    for (std::int64_t span = config_.half; span > 1; span /= 2) ++config_.stages;
    config_.radix = 2;
    const double step = twoPi / static_cast<double>(size);
    for (int k = 0; k <= size / 2; ++k) halfCircleTwiddles_[k] = unitStereo(-static_cast<double>(k) * step);
    const int points = size / 2;
    for (int k = 0; k < points; ++k) {
        int reversed = 0;
        // Mirrors the bits of k within log2(points) bits; for points = 8, k = 1 maps to 4 and k =
        // 3 maps to 6.
        for (int bit = 1, mirror = points / 2; bit < points; bit *= 2, mirror /= 2)
            if (k & bit) reversed |= mirror;
        bitReversed_[k] = reversed;
    }
}

void STRFFT::fillStageTwiddles(std::vector<std::complex<double>>& table,
                               const std::vector<StereoComplex>& spans) const {
    // max(..., 1) keeps at least one entry for the largest size of 4, where N/2 - 1 is exactly 1.
    table.assign(static_cast<std::size_t>(std::max(largestSize_ / 2 - 1, 1)), Complex{});
    for (int span = 2; span <= largestSize_ / 2; span *= 2) {
        const Complex step = spans[span].left;
        Complex twiddle{1.0, 0.0};
        for (int j = 0; j < span / 2; ++j) {
            table[span / 2 - 1 + j] = twiddle;
            twiddle = multiplyComplex(twiddle, step);
        }
    }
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
    // Both channels are scaled by factor/N of the current size, so a factor of 1 undoes the N of
    // the inverse.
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
        // A zero bin gives log10(0), which is negative infinity.
        bin.left.real(20.0 * std::log10(std::abs(bin.left)));
        bin.right.real(20.0 * std::log10(std::abs(bin.right)));
    }
}

void STRFFT::bitReverse(int count, StereoComplex* values) noexcept {
    int reversed = 0;
    for (int i = 0; i < count; ++i) {
        // Swapping only when i < reversed exchanges each pair once; the inner loop then increments
        // reversed as a bit-reversed counter.
        if (i < reversed) std::swap(values[i], values[reversed]);
        int bit = count / 2;
        while (bit <= reversed && bit > 0) {
            reversed -= bit;
            bit /= 2;
        }
        reversed += bit;
    }
}

void STRFFT::transformInPlace(StereoComplex* work, const std::complex<double>* stageTwiddles) const noexcept {
    fftloops::butterflies(simdLevel_, work, static_cast<int>(config_.half), stageTwiddles);
}

void STRFFT::printBins(char tag, const StereoComplex* bins, int start, int count) const {
    // The end is computed in 64 bits so that a large count cannot wrap past the check.
    if (start < 0 || count <= 0 || static_cast<std::int64_t>(start) + count > config_.size) return;
    for (int i = start; i < start + count; ++i) {
        std::cout << tag << '[' << i << "] = " << bins[i].left << " Left " << '\n';
        std::cout << tag << '[' << i << "] = " << bins[i].right << " Right " << '\n';
    }
}

STARFFT::STARFFT(int size) : STRFFT(size) {
    packed_.assign(static_cast<std::size_t>(size / 2), StereoComplex{});
    // The span twiddles must be filled first, because fillStageTwiddles reads their left channel.
    fillSpanTwiddles(spanTwiddles_, -1.0);
    fillStageTwiddles(stageTwiddles_, spanTwiddles_);
}

void STARFFT::forward(const StereoFrame* frames) noexcept {
    const int half = static_cast<int>(config_.half);
    // The packed values land in natural order, and the butterflies leave packed_ bit-reversed,
    // which split undoes through bitReversed().
    fftloops::pack(simdLevel_, frames, packed_.data(), half);
    transformInPlace(packed_.data(), stageTwiddles_.data());
    // Split the packed spectrum Z into the real signal's spectrum X; each pair (k, N/2-k) is read
    // before either bin is written.
    fftloops::split(simdLevel_, packed_.data(), bitReversed(), halfCircleTwiddles_.data(), forwardOutput_.data(), half);
}

void STARFFT::printRange(int start, int count) const { printBins('F', forwardOutput_.data(), start, count); }

STBRFFT::STBRFFT(int size) : STRFFT(size) {
    fillSpanTwiddles(spanTwiddles_, +1.0);
    fillStageTwiddles(stageTwiddles_, spanTwiddles_);
    packed_.assign(static_cast<std::size_t>(size / 2), StereoComplex{});
}

void STBRFFT::inverse(StereoComplex* spectrum) noexcept {
    const int half = static_cast<int>(config_.half);
    // Undo the split: rebuild the packed spectrum Z in place from bins 0 ... N/2 (and in the work array).
    fftloops::join(simdLevel_, spectrum, halfCircleTwiddles_.data(), packed_.data(), half);
    // The stage twiddles here have the positive sign, so the same butterflies compute an unscaled
    // inverse.
    transformInPlace(packed_.data(), stageTwiddles_.data());
    // Unpack: frame 2k from the real parts, frame 2k+1 from the imaginary parts, doubled.
    fftloops::unpack(simdLevel_, packed_.data(), bitReversed(), inverseOutput_.data(), half);
}

void STBRFFT::printRange(int start, int count) const { printBins('f', inverseOutput_.data(), start, count); }

void STRFFT::clearOutputs() noexcept {
    std::fill(inverseOutput_.begin(), inverseOutput_.end(), StereoComplex{});
    std::fill(forwardOutput_.begin(), forwardOutput_.end(), StereoComplex{});
}
