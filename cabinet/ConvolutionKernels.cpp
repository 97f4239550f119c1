#include "cabinet/ConvolutionKernels.h"

#include <immintrin.h>
#include <algorithm>
#include <cstdint>

// The AVX2 functions carry their own target attribute, so the rest of the library stays baseline code
// and they only run after the processor check. They call nothing but intrinsics.
#define COBALT_AVX2 __attribute__((target("avx2,fma")))

namespace {

// ----- direct FIR -------------------------------------------------------------------------------

/// Baseline: `vectors` pairs of outputs at once, each sum in the order of j (multiply, then add).
template <int vectors>
void directTileBaseline(const double* samples, const double* coefficients, int taps, double* out) noexcept {
    __m128d sums[vectors];
    for (auto& sum : sums) sum = _mm_setzero_pd();
    for (int j = 0; j < taps; ++j) {
        const __m128d h = _mm_set1_pd(coefficients[j]);
        const double* x = samples - j;
        for (int v = 0; v < vectors; ++v) sums[v] = _mm_add_pd(sums[v], _mm_mul_pd(_mm_loadu_pd(x + 2 * v), h));
    }
    for (int v = 0; v < vectors; ++v) _mm_storeu_pd(out + 2 * v, sums[v]);
}

void convolveDirectBaseline(const double* samples, const double* coefficients, int taps, int count,
                            double* out) noexcept {
    int i = 0;
    for (; i + 16 <= count; i += 16) directTileBaseline<8>(samples + i, coefficients, taps, out + i);
    for (; i + 4 <= count; i += 4) directTileBaseline<2>(samples + i, coefficients, taps, out + i);
    for (; i < count; ++i) {
        double sum = 0.0;
        for (int j = 0; j < taps; ++j) sum += samples[i - j] * coefficients[j];
        out[i] = sum;
    }
}

template <int vectors>
COBALT_AVX2 void directTileAvx2(const double* samples, const double* coefficients, int taps, double* out) noexcept {
    __m256d sums[vectors];
    for (auto& sum : sums) sum = _mm256_setzero_pd();
    for (int j = 0; j < taps; ++j) {
        const __m256d h = _mm256_broadcast_sd(coefficients + j);
        const double* x = samples - j;
        for (int v = 0; v < vectors; ++v) sums[v] = _mm256_fmadd_pd(_mm256_loadu_pd(x + 4 * v), h, sums[v]);
    }
    for (int v = 0; v < vectors; ++v) _mm256_storeu_pd(out + 4 * v, sums[v]);
}

COBALT_AVX2 void convolveDirectAvx2(const double* samples, const double* coefficients, int taps, int count,
                                    double* out) noexcept {
    int i = 0;
    for (; i + 32 <= count; i += 32) directTileAvx2<8>(samples + i, coefficients, taps, out + i);
    for (; i + 8 <= count; i += 8) directTileAvx2<2>(samples + i, coefficients, taps, out + i);
    for (; i < count; ++i) {
        __m128d sum = _mm_setzero_pd();
        for (int j = 0; j < taps; ++j)
            sum = _mm_fmadd_sd(_mm_load_sd(samples + i - j), _mm_load_sd(coefficients + j), sum);
        out[i] = _mm_cvtsd_f64(sum);
    }
}

/// `vectors` fours of outputs at once from four copies of the samples, each placed so that the run a tap
/// reads starts on a 32-byte boundary: tap j reads bases[j mod 4] + first - (j - j mod 4) onwards, so no
/// load splits a cache line. Each sum in the order of j, fused, as directTileAvx2.
template <int vectors>
COBALT_AVX2 void directTileAlignedAvx2(const double* const* bases, const double* coefficients, int taps, int first,
                                       double* out) noexcept {
    __m256d sums[vectors];
    for (auto& sum : sums) sum = _mm256_setzero_pd();
    int j = 0;
    for (; j + 4 <= taps; j += 4) {
#pragma GCC unroll 4
        for (int t = 0; t < 4; ++t) {
            const __m256d h = _mm256_broadcast_sd(coefficients + j + t);
            const double* x = bases[t] + first - j;
#pragma GCC unroll 16
            for (int v = 0; v < vectors; ++v) sums[v] = _mm256_fmadd_pd(_mm256_load_pd(x + 4 * v), h, sums[v]);
        }
    }
    for (int t = 0; j + t < taps; ++t) {
        const __m256d h = _mm256_broadcast_sd(coefficients + j + t);
        const double* x = bases[t] + first - j;
#pragma GCC unroll 16
        for (int v = 0; v < vectors; ++v) sums[v] = _mm256_fmadd_pd(_mm256_load_pd(x + 4 * v), h, sums[v]);
    }
    for (int v = 0; v < vectors; ++v) _mm256_storeu_pd(out + 4 * v, sums[v]);
}

/// convolveDirectAvx2 for blocks of at least 32 outputs: the samples it reads are first copied four
/// times into `scratch` (directScratchLength), copy k holding sample r (counted from the oldest one read)
/// at r + k, which makes every load an aligned one. The same sums, bit for bit.
COBALT_AVX2 void convolveDirectAlignedAvx2(const double* samples, const double* coefficients, int taps, int count,
                                           double* out, double* scratch) noexcept {
    const int span = count + taps - 1;
    const int stride = (span + 6) / 4 * 4;
    double* copies = reinterpret_cast<double*>((reinterpret_cast<std::uintptr_t>(scratch) + 31) & ~std::uintptr_t{31});
    const double* oldest = samples - (taps - 1);
    for (int k = 0; k < 4; ++k) std::copy(oldest, oldest + span, copies + k * stride + k);
    // Output i at tap j reads sample r = i - j + taps - 1 onwards; copy k = -r mod 4 holds it on a boundary.
    const double* bases[4];
    for (int t = 0; t < 4; ++t) {
        const int k = (t + 1 - taps) & 3;
        bases[t] = copies + k * stride + (taps - 1 - t + k);
    }
    int i = 0;
    for (; i + 32 <= count; i += 32) directTileAlignedAvx2<8>(bases, coefficients, taps, i, out + i);
    for (; i + 8 <= count; i += 8) directTileAlignedAvx2<2>(bases, coefficients, taps, i, out + i);
    convolveDirectAvx2(samples + i, coefficients, taps, count - i, out + i);
}

// ----- sum of spectrum products ---------------------------------------------------------------

const double* doubles(const StereoComplex* value) noexcept { return reinterpret_cast<const double*>(value); }

/// Baseline: one bin, one channel at a time; a running sum of [xr*hr, xi*hi] and one of [xr*hi, xi*hr].
void sumSpectrumProductsBaseline(const StereoComplex* const* inputs, const StereoComplex* const* partitions, int terms,
                                 int bins, StereoComplex* sums) noexcept {
    for (int b = 0; b < bins; ++b) {
        __m128d direct[2], crossed[2];
        for (int c = 0; c < 2; ++c) direct[c] = crossed[c] = _mm_setzero_pd();
        for (int k = 0; k < terms; ++k) {
            const double* x = doubles(inputs[k] + b);
            const double* h = doubles(partitions[k] + b);
            for (int c = 0; c < 2; ++c) {
                const __m128d xc = _mm_loadu_pd(x + 2 * c), hc = _mm_loadu_pd(h + 2 * c);
                direct[c] = _mm_add_pd(direct[c], _mm_mul_pd(xc, hc));
                crossed[c] = _mm_add_pd(crossed[c], _mm_mul_pd(xc, _mm_shuffle_pd(hc, hc, 1)));
            }
        }
        alignas(16) double d[2][2], x[2][2];
        for (int c = 0; c < 2; ++c) {
            _mm_store_pd(d[c], direct[c]);
            _mm_store_pd(x[c], crossed[c]);
        }
        sums[b] = {{d[0][0] - d[0][1], x[0][0] + x[0][1]}, {d[1][0] - d[1][1], x[1][0] + x[1][1]}};
    }
}

/// `Tile` bins at once, a whole stereo bin (left re, im, right re, im) per register.
template <int Tile>
COBALT_AVX2 inline void productTileAvx2(const StereoComplex* const* inputs, const StereoComplex* const* partitions,
                                        int terms, int first, StereoComplex* sums) noexcept {
    __m256d direct[Tile], crossed[Tile];
    for (int t = 0; t < Tile; ++t) direct[t] = crossed[t] = _mm256_setzero_pd();
    for (int k = 0; k < terms; ++k) {
        const double* x = doubles(inputs[k] + first);
        const double* h = doubles(partitions[k] + first);
        for (int t = 0; t < Tile; ++t) {
            const __m256d xt = _mm256_loadu_pd(x + 4 * t), ht = _mm256_loadu_pd(h + 4 * t);
            direct[t] = _mm256_fmadd_pd(xt, ht, direct[t]);
            crossed[t] = _mm256_fmadd_pd(xt, _mm256_permute_pd(ht, 0x5), crossed[t]);
        }
    }
    // [d0 - d1, c0 + c1, d2 - d3, c2 + c3]: the real parts from the differences, the imaginary from the sums
    for (int t = 0; t < Tile; ++t)
        _mm256_storeu_pd(
            reinterpret_cast<double*>(sums + first + t),
            _mm256_blend_pd(_mm256_hsub_pd(direct[t], crossed[t]), _mm256_hadd_pd(direct[t], crossed[t]), 0xA));
}

COBALT_AVX2 void sumSpectrumProductsAvx2(const StereoComplex* const* inputs, const StereoComplex* const* partitions,
                                         int terms, int bins, StereoComplex* sums) noexcept {
    int b = 0;
    for (; b + 4 <= bins; b += 4) productTileAvx2<4>(inputs, partitions, terms, b, sums);
    for (; b < bins; ++b) productTileAvx2<1>(inputs, partitions, terms, b, sums);
}

}  // namespace

void sumSpectrumProducts(SimdLevel level, const StereoComplex* const* inputs, const StereoComplex* const* partitions,
                         int terms, int bins, StereoComplex* sums) noexcept {
    if (level == SimdLevel::avx2) sumSpectrumProductsAvx2(inputs, partitions, terms, bins, sums);
    else sumSpectrumProductsBaseline(inputs, partitions, terms, bins, sums);
}

void convolveDirect(SimdLevel level, const double* samples, const double* coefficients, int taps, int count,
                    double* out, double* scratch) noexcept {
    if (level != SimdLevel::avx2) convolveDirectBaseline(samples, coefficients, taps, count, out);
    else if (scratch && count >= 32) convolveDirectAlignedAvx2(samples, coefficients, taps, count, out, scratch);
    else convolveDirectAvx2(samples, coefficients, taps, count, out);
}
