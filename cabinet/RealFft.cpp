#include "cabinet/RealFft.h"

#include <algorithm>

#include <emmintrin.h>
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

// One complex value per SSE2 register (real in the low lane, imaginary in the high lane). Each helper
// performs exactly the operations of the std::complex expression it names, so results match it bit
// for bit.
using Lane = __m128d;

inline Lane load(const Complex& z) noexcept { return _mm_loadu_pd(reinterpret_cast<const double*>(&z)); }
inline void store(Complex& z, Lane value) noexcept { _mm_storeu_pd(reinterpret_cast<double*>(&z), value); }
/// Flips the sign of the imaginary lane.
inline Lane imaginarySign() noexcept { return _mm_set_pd(-0.0, 0.0); }
/// Flips the sign of the real lane.
inline Lane realSign() noexcept { return _mm_set_pd(0.0, -0.0); }
/// std::conj(z)
inline Lane conjugate(Lane z) noexcept { return _mm_xor_pd(z, imaginarySign()); }
/// multiplyComplex(a, b) = {a.r b.r - a.i b.i, a.r b.i + a.i b.r}
inline Lane multiply(Lane a, Lane b) noexcept {
    const Lane direct = _mm_mul_pd(a, _mm_unpacklo_pd(b, b));                         // a.r b.r, a.i b.r
    const Lane crossed = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));  // a.i b.i, a.r b.i
    return _mm_add_pd(direct, _mm_xor_pd(crossed, realSign()));
}
/// i * z = {-z.i, z.r}
inline Lane timesI(Lane z) noexcept { return _mm_xor_pd(_mm_shuffle_pd(z, z, 1), realSign()); }
/// -i * z = {z.i, -z.r}
inline Lane timesMinusI(Lane z) noexcept { return _mm_xor_pd(_mm_shuffle_pd(z, z, 1), imaginarySign()); }

/// The forward split: 0.5 ((zk + conj zm) - i W (zk - conj zm)).
inline Lane split(Lane zk, Lane zm, Lane twiddle) noexcept {
    const Lane mirrored = conjugate(zm);
    const Lane sum = _mm_add_pd(zk, mirrored);
    const Lane rotated = timesMinusI(multiply(twiddle, _mm_sub_pd(zk, mirrored)));
    return _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(sum, rotated));
}

/// The inverse join: 0.5 ((xk + conj xm) + i conj(W) (xk - conj xm)).
inline Lane join(Lane xk, Lane xm, Lane twiddle) noexcept {
    const Lane mirrored = conjugate(xm);
    const Lane sum = _mm_add_pd(xk, mirrored);
    const Lane rotated = timesI(multiply(conjugate(twiddle), _mm_sub_pd(xk, mirrored)));
    return _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(sum, rotated));
}

}  // namespace

STRFFT::STRFFT(int size) : largestSize_(size) {
    inverseOutput_.assign(static_cast<std::size_t>(size), StereoComplex{});
    forwardOutput_.assign(static_cast<std::size_t>(size), StereoComplex{});
    halfCircleTwiddles_.assign(static_cast<std::size_t>(size / 2 + 1), StereoComplex{});
    bitReversed_.assign(static_cast<std::size_t>(size / 2), 0);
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
    const int points = size / 2;
    for (int k = 0; k < points; ++k) {
        int reversed = 0;
        for (int bit = 1, mirror = points / 2; bit < points; bit *= 2, mirror /= 2)
            if (k & bit) reversed |= mirror;
        bitReversed_[k] = reversed;
    }
}

void STRFFT::fillStageTwiddles(std::vector<std::complex<double>>& table,
                               const std::vector<StereoComplex>& spans) const {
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

void STRFFT::transformInPlace(StereoComplex* work, const std::complex<double>* stageTwiddles) const noexcept {
    const int points = static_cast<int>(config_.half);
    for (int span = points; span >= 2; span /= 2) {
        const int halfSpan = span / 2;
        const Complex* twiddles = stageTwiddles + halfSpan - 1;
        for (int first = 0; first < points; first += span) {
            StereoComplex* a = work + first;
            StereoComplex* b = a + halfSpan;
            // position 0: the twiddle is exactly 1
            const Lane aLeft = load(a[0].left), aRight = load(a[0].right);
            const Lane bLeft = load(b[0].left), bRight = load(b[0].right);
            store(a[0].left, _mm_add_pd(aLeft, bLeft));
            store(a[0].right, _mm_add_pd(aRight, bRight));
            store(b[0].left, _mm_sub_pd(aLeft, bLeft));
            store(b[0].right, _mm_sub_pd(aRight, bRight));
            for (int j = 1; j < halfSpan; ++j) {
                const Lane twiddle = load(twiddles[j]);
                const Lane left = load(a[j].left), right = load(a[j].right);
                const Lane otherLeft = load(b[j].left), otherRight = load(b[j].right);
                store(a[j].left, _mm_add_pd(left, otherLeft));
                store(a[j].right, _mm_add_pd(right, otherRight));
                store(b[j].left, multiply(_mm_sub_pd(left, otherLeft), twiddle));
                store(b[j].right, multiply(_mm_sub_pd(right, otherRight), twiddle));
            }
        }
    }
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
    fillStageTwiddles(stageTwiddles_, spanTwiddles_);
}

void STARFFT::forward(const StereoFrame* frames) noexcept {
    const int half = static_cast<int>(config_.half);
    const double* samples = reinterpret_cast<const double*>(frames);
    for (int i = 0; i < half; ++i) {
        const Lane even = _mm_loadu_pd(samples + 4 * i), odd = _mm_loadu_pd(samples + 4 * i + 2);
        store(packed_[i].left, _mm_unpacklo_pd(even, odd));
        store(packed_[i].right, _mm_unpackhi_pd(even, odd));
    }
    transformInPlace(packed_.data(), stageTwiddles_.data());

    // Split the packed spectrum Z (bit-reversed in packed_, with Z[N/2] = Z[0]) into the real signal's
    // spectrum X; each pair (k, N/2-k) is read before either bin is written.
    StereoComplex* bins = forwardOutput_.data();
    const int* reversed = bitReversed();
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const StereoComplex& zk = packed_[reversed[k]];
        const StereoComplex& zm = k == 0 ? packed_[reversed[0]] : packed_[reversed[mirror]];
        const Lane zkLeft = load(zk.left), zkRight = load(zk.right);
        const Lane zmLeft = load(zm.left), zmRight = load(zm.right);
        const Lane wk = load(halfCircleTwiddles_[k].left), wm = load(halfCircleTwiddles_[mirror].left);
        store(bins[k].left, split(zkLeft, zmLeft, wk));
        store(bins[k].right, split(zkRight, zmRight, wk));
        store(bins[mirror].left, split(zmLeft, zkLeft, wm));
        store(bins[mirror].right, split(zmRight, zkRight, wm));
    }
    const int size = static_cast<int>(config_.size);
    for (int j = 1; j < half; ++j) {
        store(bins[size - j].left, conjugate(load(bins[j].left)));
        store(bins[size - j].right, conjugate(load(bins[j].right)));
    }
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
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const Lane xkLeft = load(spectrum[k].left), xkRight = load(spectrum[k].right);
        const Lane xmLeft = load(spectrum[mirror].left), xmRight = load(spectrum[mirror].right);
        const Lane wk = load(halfCircleTwiddles_[k].left), wm = load(halfCircleTwiddles_[mirror].left);
        const Lane zkLeft = join(xkLeft, xmLeft, wk), zkRight = join(xkRight, xmRight, wk);
        const Lane zmLeft = join(xmLeft, xkLeft, wm), zmRight = join(xmRight, xkRight, wm);
        store(spectrum[k].left, zkLeft);
        store(spectrum[k].right, zkRight);
        store(spectrum[mirror].left, zmLeft);
        store(spectrum[mirror].right, zmRight);
        store(packed_[k].left, zkLeft);
        store(packed_[k].right, zkRight);
        if (mirror < half) {
            store(packed_[mirror].left, zmLeft);
            store(packed_[mirror].right, zmRight);
        }
    }
    transformInPlace(packed_.data(), stageTwiddles_.data());

    // Unpack: frame 2k from the real parts, frame 2k+1 from the imaginary parts, doubled.
    const int* reversed = bitReversed();
    const Lane two = _mm_set1_pd(2.0);
    const Lane realLane = _mm_castsi128_pd(_mm_set_epi64x(0, -1));
    double* frames = reinterpret_cast<double*>(inverseOutput_.data());
    for (int k = 0; k < half; ++k) {
        const StereoComplex& z = packed_[reversed[k]];
        const Lane left = _mm_mul_pd(two, load(z.left)), right = _mm_mul_pd(two, load(z.right));
        double* even = frames + 8 * k;
        _mm_storeu_pd(even, _mm_and_pd(left, realLane));
        _mm_storeu_pd(even + 2, _mm_and_pd(right, realLane));
        _mm_storeu_pd(even + 4, _mm_unpackhi_pd(left, _mm_setzero_pd()));
        _mm_storeu_pd(even + 6, _mm_unpackhi_pd(right, _mm_setzero_pd()));
    }
}

void STBRFFT::printRange(int start, int count) const { printBins('f', inverseOutput_.data(), start, count); }

void STRFFT::clearOutputs() noexcept {
    std::fill(inverseOutput_.begin(), inverseOutput_.end(), StereoComplex{});
    std::fill(forwardOutput_.begin(), forwardOutput_.end(), StereoComplex{});
}
