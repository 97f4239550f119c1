/*
 * Implements the stereo real FFT's inner loops twice: a baseline version that holds one channel's
 * complex value per 128-bit register, and an AVX2 version that holds a whole stereo value per
 * 256-bit register and is compiled for that instruction set through per-function target
 * attributes. The public functions in fftloops only pick a version from the SimdLevel, so the
 * caller decides whether AVX2 code may run. A forward transform calls pack, then butterflies, then
 * split. An inverse calls join, then butterflies, then unpack. split and unpack read the
 * butterflies' bit-reversed output through the `reversed` table.
 */
#include "cabinet/FftLoops.h"

#include <immintrin.h>

#define COBALT_AVX2 __attribute__((target("avx2,fma")))

namespace {

using Complex = std::complex<double>;

// Reinterprets a value as consecutive doubles: a std::complex<double> as real then imaginary, and
// a StereoComplex as left real, left imaginary, right real, right imaginary, which is the order
// every load and store below assumes.
const double* doubles(const Complex& z) noexcept { return reinterpret_cast<const double*>(&z); }
double* doubles(Complex& z) noexcept { return reinterpret_cast<double*>(&z); }
const double* doubles(const StereoComplex& z) noexcept { return reinterpret_cast<const double*>(&z); }
double* doubles(StereoComplex& z) noexcept { return reinterpret_cast<double*>(&z); }

// ----- baseline: one complex value per register (real low, imaginary high) ----------------------
// Each helper performs exactly the operations of the std::complex expression it names.

using Lane = __m128d;

inline Lane load(const Complex& z) noexcept { return _mm_loadu_pd(doubles(z)); }
inline void store(Complex& z, Lane value) noexcept { _mm_storeu_pd(doubles(z), value); }
inline Lane imaginarySign() noexcept { return _mm_set_pd(-0.0, 0.0); }
inline Lane realSign() noexcept { return _mm_set_pd(0.0, -0.0); }
/// std::conj(z)
inline Lane conjugate(Lane z) noexcept { return _mm_xor_pd(z, imaginarySign()); }
/// multiplyComplex(a, b) = {a.r b.r - a.i b.i, a.r b.i + a.i b.r}
inline Lane multiply(Lane a, Lane b) noexcept {
    // Worked case: a = 1+2i, b = 3+4i gives direct (3, 6) and crossed (8, 4); the real-lane sign
    // flip makes (-8, 4), and the sum (-5, 10) is (1+2i)(3+4i).
    const Lane direct = _mm_mul_pd(a, _mm_unpacklo_pd(b, b));                         // a.r b.r, a.i b.r
    const Lane crossed = _mm_mul_pd(_mm_shuffle_pd(a, a, 1), _mm_unpackhi_pd(b, b));  // a.i b.i, a.r b.i
    return _mm_add_pd(direct, _mm_xor_pd(crossed, realSign()));
}
/// i * z = {-z.i, z.r}
inline Lane timesI(Lane z) noexcept { return _mm_xor_pd(_mm_shuffle_pd(z, z, 1), realSign()); }
/// -i * z = {z.i, -z.r}
inline Lane timesMinusI(Lane z) noexcept { return _mm_xor_pd(_mm_shuffle_pd(z, z, 1), imaginarySign()); }
/// 0.5 ((zk + conj zm) - i W (zk - conj zm))
inline Lane splitValue(Lane zk, Lane zm, Lane twiddle) noexcept {
    const Lane mirrored = conjugate(zm);
    // With zk = Z[k] and zm = Z[N/2-k], zk + conj zm is twice the even samples' spectrum E and zk
    // - conj zm is 2i times the odd samples' spectrum O; -i W turns the latter into 2 W O, so the
    // result is X[k] = E + W O.
    const Lane rotated = timesMinusI(multiply(twiddle, _mm_sub_pd(zk, mirrored)));
    return _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(_mm_add_pd(zk, mirrored), rotated));
}
/// 0.5 ((xk + conj xm) + i conj(W) (xk - conj xm))
inline Lane joinValue(Lane xk, Lane xm, Lane twiddle) noexcept {
    const Lane mirrored = conjugate(xm);
    // Inverse of splitValue: xk + conj xm rebuilds 2E and conj(W)(xk - conj xm) rebuilds 2O;
    // multiplying by i and halving gives the packed value Z = E + iO.
    const Lane rotated = timesI(multiply(conjugate(twiddle), _mm_sub_pd(xk, mirrored)));
    return _mm_mul_pd(_mm_set1_pd(0.5), _mm_add_pd(_mm_add_pd(xk, mirrored), rotated));
}

void butterfliesBaseline(StereoComplex* work, int points, const Complex* stageTwiddles) noexcept {
    // Each pass halves the span, from the whole array down to pairs. For points = 8 the spans are
    // 8, 4 and 2, reading stageTwiddles from entries 3, 1 and 0, which is the layout
    // fillStageTwiddles writes.
    for (int span = points; span >= 2; span /= 2) {
        const int halfSpan = span / 2;
        const Complex* twiddles = stageTwiddles + halfSpan - 1;
        for (int first = 0; first < points; first += span) {
            StereoComplex* a = work + first;
            StereoComplex* b = a + halfSpan;
            for (int j = 0; j < halfSpan; ++j) {
                const Lane left = load(a[j].left), right = load(a[j].right);
                const Lane otherLeft = load(b[j].left), otherRight = load(b[j].right);
                store(a[j].left, _mm_add_pd(left, otherLeft));
                store(a[j].right, _mm_add_pd(right, otherRight));
                // Skips a complex multiplication for the first position of each block; the AVX2
                // loop does the same by handling j = 0 before its loop.
                if (j == 0) {  // the twiddle is exactly 1
                    store(b[j].left, _mm_sub_pd(left, otherLeft));
                    store(b[j].right, _mm_sub_pd(right, otherRight));
                } else {
                    const Lane twiddle = load(twiddles[j]);
                    store(b[j].left, multiply(_mm_sub_pd(left, otherLeft), twiddle));
                    store(b[j].right, multiply(_mm_sub_pd(right, otherRight), twiddle));
                }
            }
        }
    }
}

void packBaseline(const StereoFrame* frames, StereoComplex* packed, int half) noexcept {
    const double* samples = reinterpret_cast<const double*>(frames);
    for (int i = 0; i < half; ++i) {
        // Reads each frame as two doubles, left then right: even = (left 2i, right 2i) and odd =
        // (left 2i+1, right 2i+1), and the unpacks regroup them per channel as even + i odd.
        const Lane even = _mm_loadu_pd(samples + 4 * i), odd = _mm_loadu_pd(samples + 4 * i + 2);
        store(packed[i].left, _mm_unpacklo_pd(even, odd));
        store(packed[i].right, _mm_unpackhi_pd(even, odd));
    }
}

void splitBaseline(const StereoComplex* packed, const int* reversed, const StereoComplex* twiddles, StereoComplex* bins,
                   int half) noexcept {
    // Each pass handles the pair (k, half-k), so k only needs to reach half/2. At k = 0 the mirror
    // is half, whose packed value Z[half] equals Z[0], hence the index 0. At k = half/2 both
    // stores hit the same bin with the same inputs.
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const StereoComplex& zk = packed[reversed[k]];
        const StereoComplex& zm = packed[reversed[k == 0 ? 0 : mirror]];
        const Lane zkLeft = load(zk.left), zkRight = load(zk.right);
        const Lane zmLeft = load(zm.left), zmRight = load(zm.right);
        const Lane wk = load(twiddles[k].left), wm = load(twiddles[mirror].left);
        store(bins[k].left, splitValue(zkLeft, zmLeft, wk));
        store(bins[k].right, splitValue(zkRight, zmRight, wk));
        store(bins[mirror].left, splitValue(zmLeft, zkLeft, wm));
        store(bins[mirror].right, splitValue(zmRight, zkRight, wm));
    }
    // The spectrum of real input is Hermitian, so bins half+1 ... N-1 are the conjugates of bins
    // half-1 ... 1, which the first loop has already written.
    for (int j = 1; j < half; ++j) {
        store(bins[2 * half - j].left, conjugate(load(bins[j].left)));
        store(bins[2 * half - j].right, conjugate(load(bins[j].right)));
    }
}

void joinBaseline(StereoComplex* spectrum, const StereoComplex* twiddles, StereoComplex* packed, int half) noexcept {
    // Both bins of the pair are loaded before any store, so the in-place writes to spectrum cannot
    // disturb the other value of the pair.
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const Lane xkLeft = load(spectrum[k].left), xkRight = load(spectrum[k].right);
        const Lane xmLeft = load(spectrum[mirror].left), xmRight = load(spectrum[mirror].right);
        const Lane wk = load(twiddles[k].left), wm = load(twiddles[mirror].left);
        const Lane zkLeft = joinValue(xkLeft, xmLeft, wk), zkRight = joinValue(xkRight, xmRight, wk);
        const Lane zmLeft = joinValue(xmLeft, xkLeft, wm), zmRight = joinValue(xmRight, xkRight, wm);
        store(spectrum[k].left, zkLeft);
        store(spectrum[k].right, zkRight);
        store(spectrum[mirror].left, zmLeft);
        store(spectrum[mirror].right, zmRight);
        store(packed[k].left, zkLeft);
        store(packed[k].right, zkRight);
        // At k = 0 the mirror is half, one past the N/2 entries of packed, so only spectrum
        // receives that value.
        if (mirror < half) {
            store(packed[mirror].left, zmLeft);
            store(packed[mirror].right, zmRight);
        }
    }
}

void unpackBaseline(const StereoComplex* packed, const int* reversed, StereoComplex* frames, int half) noexcept {
    const Lane two = _mm_set1_pd(2.0);
    // All-ones bits in the low lane only, so the AND keeps the real part and clears the imaginary
    // one.
    const Lane realLane = _mm_castsi128_pd(_mm_set_epi64x(0, -1));
    for (int k = 0; k < half; ++k) {
        const StereoComplex& z = packed[reversed[k]];
        // The factor 2 raises the unscaled N/2-point inverse, which carries a factor of N/2, to
        // the N times x[n] that the inverse output promises.
        const Lane left = _mm_mul_pd(two, load(z.left)), right = _mm_mul_pd(two, load(z.right));
        double* even = doubles(frames[2 * k]);
        _mm_storeu_pd(even, _mm_and_pd(left, realLane));
        _mm_storeu_pd(even + 2, _mm_and_pd(right, realLane));
        // unpackhi with zero gives (imaginary part, 0), so the odd frame also gets a zero
        // imaginary part.
        _mm_storeu_pd(even + 4, _mm_unpackhi_pd(left, _mm_setzero_pd()));
        _mm_storeu_pd(even + 6, _mm_unpackhi_pd(right, _mm_setzero_pd()));
    }
}

// ----- AVX2: a whole stereo value (left re, im, right re, im) per register ----------------------

using Stereo = __m256d;

COBALT_AVX2 inline Stereo load(const StereoComplex& z) noexcept { return _mm256_loadu_pd(doubles(z)); }
COBALT_AVX2 inline void store(StereoComplex& z, Stereo value) noexcept { _mm256_storeu_pd(doubles(z), value); }
COBALT_AVX2 inline Stereo imaginarySigns() noexcept { return _mm256_set_pd(-0.0, 0.0, -0.0, 0.0); }
COBALT_AVX2 inline Stereo realSigns() noexcept { return _mm256_set_pd(0.0, -0.0, 0.0, -0.0); }
COBALT_AVX2 inline Stereo conjugate(Stereo z) noexcept { return _mm256_xor_pd(z, imaginarySigns()); }
/// multiplyComplex per channel, the second factor given as its real and imaginary parts in every lane.
COBALT_AVX2 inline Stereo multiplySplit(Stereo a, Stereo real, Stereo imaginary) noexcept {
    const Stereo direct = _mm256_mul_pd(a, real);
    // Control 0x5 swaps the two doubles inside each 128-bit half, exchanging real and imaginary
    // per channel without mixing the channels.
    const Stereo crossed = _mm256_mul_pd(_mm256_permute_pd(a, 0x5), imaginary);
    return _mm256_add_pd(direct, _mm256_xor_pd(crossed, realSigns()));
}
/// multiplyComplex(a, b) per channel.
COBALT_AVX2 inline Stereo multiply(Stereo a, Stereo b) noexcept {
    // movedup copies each channel's real part into both of its lanes and permute 0xF copies the
    // imaginary part, the split form multiplySplit expects.
    return multiplySplit(a, _mm256_movedup_pd(b), _mm256_permute_pd(b, 0xF));
}
COBALT_AVX2 inline Stereo timesI(Stereo z) noexcept { return _mm256_xor_pd(_mm256_permute_pd(z, 0x5), realSigns()); }
COBALT_AVX2 inline Stereo timesMinusI(Stereo z) noexcept {
    return _mm256_xor_pd(_mm256_permute_pd(z, 0x5), imaginarySigns());
}
COBALT_AVX2 inline Stereo splitValue(Stereo zk, Stereo zm, Stereo twiddle) noexcept {
    const Stereo mirrored = conjugate(zm);
    const Stereo rotated = timesMinusI(multiply(twiddle, _mm256_sub_pd(zk, mirrored)));
    return _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_add_pd(_mm256_add_pd(zk, mirrored), rotated));
}
COBALT_AVX2 inline Stereo joinValue(Stereo xk, Stereo xm, Stereo twiddle) noexcept {
    const Stereo mirrored = conjugate(xm);
    const Stereo rotated = timesI(multiply(conjugate(twiddle), _mm256_sub_pd(xk, mirrored)));
    return _mm256_mul_pd(_mm256_set1_pd(0.5), _mm256_add_pd(_mm256_add_pd(xk, mirrored), rotated));
}

COBALT_AVX2 void butterfliesAvx2(StereoComplex* work, int points, const Complex* stageTwiddles) noexcept {
    for (int span = points; span >= 2; span /= 2) {
        const int halfSpan = span / 2;
        const Complex* twiddles = stageTwiddles + halfSpan - 1;
        for (int first = 0; first < points; first += span) {
            StereoComplex* a = work + first;
            StereoComplex* b = a + halfSpan;
            // j = 0 runs before the loop because its twiddle is 1, so only the sum and difference
            // are needed.
            const Stereo a0 = load(a[0]), b0 = load(b[0]);
            store(a[0], _mm256_add_pd(a0, b0));
            store(b[0], _mm256_sub_pd(a0, b0));  // the twiddle is exactly 1
            for (int j = 1; j < halfSpan; ++j) {
                const Stereo aj = load(a[j]), bj = load(b[j]);
                // Stage twiddles are single complex values shared by both channels, so
                // broadcasting the real and imaginary doubles across all four lanes replaces the
                // movedup and permute of multiply.
                const double* twiddle = doubles(twiddles[j]);
                store(a[j], _mm256_add_pd(aj, bj));
                store(b[j], multiplySplit(_mm256_sub_pd(aj, bj), _mm256_broadcast_sd(twiddle),
                                          _mm256_broadcast_sd(twiddle + 1)));
            }
        }
    }
}

COBALT_AVX2 void packAvx2(const StereoFrame* frames, StereoComplex* packed, int half) noexcept {
    const double* samples = reinterpret_cast<const double*>(frames);
    // 0xD8 picks 64-bit elements 0, 2, 1, 3, turning one load of two frames into the packed value
    // for both channels.
    for (int i = 0; i < half; ++i)  // (left even, right even, left odd, right odd) -> (left even, odd, right ...)
        store(packed[i], _mm256_permute4x64_pd(_mm256_loadu_pd(samples + 4 * i), 0xD8));
}

COBALT_AVX2 void splitAvx2(const StereoComplex* packed, const int* reversed, const StereoComplex* twiddles,
                           StereoComplex* bins, int half) noexcept {
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const Stereo zk = load(packed[reversed[k]]);
        // As in splitBaseline, k = 0 pairs Z[0] with itself because Z is periodic in half.
        const Stereo zm = load(packed[reversed[k == 0 ? 0 : mirror]]);
        store(bins[k], splitValue(zk, zm, load(twiddles[k])));
        store(bins[mirror], splitValue(zm, zk, load(twiddles[mirror])));
    }
    for (int j = 1; j < half; ++j) store(bins[2 * half - j], conjugate(load(bins[j])));
}

COBALT_AVX2 void joinAvx2(StereoComplex* spectrum, const StereoComplex* twiddles, StereoComplex* packed,
                          int half) noexcept {
    for (int k = 0; k <= half / 2; ++k) {
        const int mirror = half - k;
        const Stereo xk = load(spectrum[k]), xm = load(spectrum[mirror]);
        const Stereo zk = joinValue(xk, xm, load(twiddles[k]));
        const Stereo zm = joinValue(xm, xk, load(twiddles[mirror]));
        store(spectrum[k], zk);
        store(spectrum[mirror], zm);
        store(packed[k], zk);
        if (mirror < half) store(packed[mirror], zm);
    }
}

COBALT_AVX2 void unpackAvx2(const StereoComplex* packed, const int* reversed, StereoComplex* frames,
                            int half) noexcept {
    const Stereo two = _mm256_set1_pd(2.0);
    // _mm256_set_epi64x takes the highest element first, so the ones sit in elements 0 and 2, the
    // two real lanes.
    const Stereo realLanes = _mm256_castsi256_pd(_mm256_set_epi64x(0, -1, 0, -1));
    for (int k = 0; k < half; ++k) {
        const Stereo z = _mm256_mul_pd(two, load(packed[reversed[k]]));
        store(frames[2 * k], _mm256_and_pd(z, realLanes));
        // After the swap the imaginary parts sit in the real lanes, so the same mask yields the
        // odd frame (left im, 0, right im, 0).
        store(frames[2 * k + 1], _mm256_and_pd(_mm256_permute_pd(z, 0x5), realLanes));
    }
}

}  // namespace

namespace fftloops {

void butterflies(SimdLevel level, StereoComplex* work, int points, const Complex* stageTwiddles) noexcept {
    // Any level other than avx2 takes the baseline version; this test is the only place the AVX2
    // loops are chosen.
    if (level == SimdLevel::avx2) butterfliesAvx2(work, points, stageTwiddles);
    else butterfliesBaseline(work, points, stageTwiddles);
}

void pack(SimdLevel level, const StereoFrame* frames, StereoComplex* packed, int half) noexcept {
    if (level == SimdLevel::avx2) packAvx2(frames, packed, half);
    else packBaseline(frames, packed, half);
}

void split(SimdLevel level, const StereoComplex* packed, const int* reversed, const StereoComplex* twiddles,
           StereoComplex* bins, int half) noexcept {
    if (level == SimdLevel::avx2) splitAvx2(packed, reversed, twiddles, bins, half);
    else splitBaseline(packed, reversed, twiddles, bins, half);
}

void join(SimdLevel level, StereoComplex* spectrum, const StereoComplex* twiddles, StereoComplex* packed,
          int half) noexcept {
    if (level == SimdLevel::avx2) joinAvx2(spectrum, twiddles, packed, half);
    else joinBaseline(spectrum, twiddles, packed, half);
}

void unpack(SimdLevel level, const StereoComplex* packed, const int* reversed, StereoComplex* frames,
            int half) noexcept {
    if (level == SimdLevel::avx2) unpackAvx2(packed, reversed, frames, half);
    else unpackBaseline(packed, reversed, frames, half);
}

}  // namespace fftloops
