#include "cabinet/ConvolutionKernels.h"

#include <immintrin.h>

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

// ----- spectral delay line ---------------------------------------------------------------------

const double* doubles(const StereoComplex& value) noexcept { return reinterpret_cast<const double*>(&value); }

/// Folds the two running sums of one channel, [sum xr*hr, sum xi*hi] and [sum xr*hi, sum xi*hr], into
/// its complex result.
std::complex<double> channelResult(const double* direct, const double* crossed, bool packedRealBin) noexcept {
    if (packedRealBin) return {direct[0], direct[1]};
    return {direct[0] - direct[1], crossed[0] + crossed[1]};
}

inline StereoComplex accumulateBinBaseline(const StereoComplex* inputs, const StereoComplex* partitions, int terms,
                                           bool packedRealBin) noexcept {
    // Two interleaved partial sums per product keep the additions from waiting on each other.
    __m128d directLeft[2], crossedLeft[2], directRight[2], crossedRight[2];
    for (int p = 0; p < 2; ++p) directLeft[p] = crossedLeft[p] = directRight[p] = crossedRight[p] = _mm_setzero_pd();
    for (int k = 0; k < terms; ++k) {
        const int p = k & 1;
        const double* x = doubles(inputs[-k]);
        const double* h = doubles(partitions[k]);
        const __m128d xLeft = _mm_loadu_pd(x), xRight = _mm_loadu_pd(x + 2);
        const __m128d hLeft = _mm_loadu_pd(h), hRight = _mm_loadu_pd(h + 2);
        directLeft[p] = _mm_add_pd(directLeft[p], _mm_mul_pd(xLeft, hLeft));
        directRight[p] = _mm_add_pd(directRight[p], _mm_mul_pd(xRight, hRight));
        crossedLeft[p] = _mm_add_pd(crossedLeft[p], _mm_mul_pd(xLeft, _mm_shuffle_pd(hLeft, hLeft, 1)));
        crossedRight[p] = _mm_add_pd(crossedRight[p], _mm_mul_pd(xRight, _mm_shuffle_pd(hRight, hRight, 1)));
    }
    alignas(16) double sums[8];
    _mm_store_pd(sums, _mm_add_pd(directLeft[0], directLeft[1]));
    _mm_store_pd(sums + 2, _mm_add_pd(crossedLeft[0], crossedLeft[1]));
    _mm_store_pd(sums + 4, _mm_add_pd(directRight[0], directRight[1]));
    _mm_store_pd(sums + 6, _mm_add_pd(crossedRight[0], crossedRight[1]));
    return {channelResult(sums, sums + 2, packedRealBin), channelResult(sums + 4, sums + 6, packedRealBin)};
}

COBALT_AVX2 inline StereoComplex accumulateBinAvx2(const StereoComplex* inputs, const StereoComplex* partitions,
                                                   int terms, bool packedRealBin) noexcept {
    // One register holds a whole stereo bin (left re, im, right re, im); four partial sums per product.
    __m256d direct[4], crossed[4];
    for (int p = 0; p < 4; ++p) direct[p] = crossed[p] = _mm256_setzero_pd();
    int k = 0;
    for (; k + 4 <= terms; k += 4)
        for (int p = 0; p < 4; ++p) {
            const __m256d x = _mm256_loadu_pd(doubles(inputs[-(k + p)]));
            const __m256d h = _mm256_loadu_pd(doubles(partitions[k + p]));
            direct[p] = _mm256_fmadd_pd(x, h, direct[p]);
            crossed[p] = _mm256_fmadd_pd(x, _mm256_permute_pd(h, 0x5), crossed[p]);
        }
    for (; k < terms; ++k) {
        const __m256d x = _mm256_loadu_pd(doubles(inputs[-k]));
        const __m256d h = _mm256_loadu_pd(doubles(partitions[k]));
        direct[0] = _mm256_fmadd_pd(x, h, direct[0]);
        crossed[0] = _mm256_fmadd_pd(x, _mm256_permute_pd(h, 0x5), crossed[0]);
    }
    alignas(32) double directSum[4], crossedSum[4];
    _mm256_store_pd(directSum, _mm256_add_pd(_mm256_add_pd(direct[0], direct[1]), _mm256_add_pd(direct[2], direct[3])));
    _mm256_store_pd(crossedSum,
                    _mm256_add_pd(_mm256_add_pd(crossed[0], crossed[1]), _mm256_add_pd(crossed[2], crossed[3])));
    return {channelResult(directSum, crossedSum, packedRealBin),
            channelResult(directSum + 2, crossedSum + 2, packedRealBin)};
}

void accumulateBinsBaseline(const StereoComplex* inputs, const StereoComplex* partitions, int rowStride, int terms,
                            int count, bool firstIsPackedReal, StereoComplex* sums) noexcept {
    for (int b = 0; b < count; ++b)
        sums[b] = accumulateBinBaseline(inputs + b * rowStride, partitions + b * rowStride, terms,
                                        b == 0 && firstIsPackedReal);
}

COBALT_AVX2 void accumulateBinsAvx2(const StereoComplex* inputs, const StereoComplex* partitions, int rowStride,
                                    int terms, int count, bool firstIsPackedReal, StereoComplex* sums) noexcept {
    for (int b = 0; b < count; ++b)
        sums[b] =
            accumulateBinAvx2(inputs + b * rowStride, partitions + b * rowStride, terms, b == 0 && firstIsPackedReal);
}

}  // namespace

void accumulateBins(SimdLevel level, const StereoComplex* inputs, const StereoComplex* partitions, int rowStride,
                    int terms, int count, bool firstIsPackedReal, StereoComplex* sums) noexcept {
    if (level == SimdLevel::avx2)
        accumulateBinsAvx2(inputs, partitions, rowStride, terms, count, firstIsPackedReal, sums);
    else accumulateBinsBaseline(inputs, partitions, rowStride, terms, count, firstIsPackedReal, sums);
}

void convolveDirect(SimdLevel level, const double* samples, const double* coefficients, int taps, int count,
                    double* out) noexcept {
    if (level == SimdLevel::avx2) convolveDirectAvx2(samples, coefficients, taps, count, out);
    else convolveDirectBaseline(samples, coefficients, taps, count, out);
}

StereoComplex accumulateBin(SimdLevel level, const StereoComplex* inputs, const StereoComplex* partitions, int terms,
                            bool packedRealBin) noexcept {
    if (level == SimdLevel::avx2) return accumulateBinAvx2(inputs, partitions, terms, packedRealBin);
    return accumulateBinBaseline(inputs, partitions, terms, packedRealBin);
}
