// The AVX2 functions carry their own target attribute, so the rest of the library stays baseline code
// and runs on any x86-64 processor.
#include "capture/CaptureKernels.h"

#include "capture/Activation.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#define COBALT_AVX2 __attribute__((target("avx2,fma")))

namespace capture {

namespace {

// e^r on |r| <= ln 2 / 2: its Taylor series to the 7th power (error below 6e-9 relative).
constexpr float expC2 = 1.0f / 2, expC3 = 1.0f / 6, expC4 = 1.0f / 24, expC5 = 1.0f / 120, expC6 = 1.0f / 720,
                expC7 = 1.0f / 5040;
constexpr float log2e = 1.44269504088896341f;
constexpr float ln2High = 0.693359375f;  // ln 2 split so that n * ln2High is exact for |n| < 256
constexpr float ln2Low = -2.12194440e-4f;
constexpr float expLow = -87.0f, expHigh = 88.0f;

// tanh x on |x| < 0.55: x times its Taylor series in x^2 to the 18th power (error below 1e-9 relative).
constexpr float tanhC[] = {1.0f,
                           static_cast<float>(-1.0 / 3),
                           static_cast<float>(2.0 / 15),
                           static_cast<float>(-17.0 / 315),
                           static_cast<float>(62.0 / 2835),
                           static_cast<float>(-1382.0 / 155925),
                           static_cast<float>(21844.0 / 6081075),
                           static_cast<float>(-929569.0 / 638512875),
                           static_cast<float>(6404582.0 / 10854718875.0),
                           static_cast<float>(-443861162.0 / 1856156927625.0)};
constexpr float tanhSeriesLimit = 0.55f;
constexpr float tanhSaturation = 9.5f;  // tanh rounds to 1 in float beyond about 9.01

float expScalar(float y) noexcept {
    y = std::fmin(std::fmax(y, expLow), expHigh);
    const float n = std::nearbyint(y * log2e);
    float r = y - n * ln2High;
    r = r - n * ln2Low;
    float p = expC7;
    p = p * r + expC6;
    p = p * r + expC5;
    p = p * r + expC4;
    p = p * r + expC3;
    p = p * r + expC2;
    p = p * r + 1.0f;
    p = p * r + 1.0f;
    const std::int32_t bits = (static_cast<std::int32_t>(n) + 127) << 23;
    float scale;
    std::memcpy(&scale, &bits, sizeof scale);
    return p * scale;
}

float tanhScalar(float x) noexcept {
    const float a = std::fabs(x);
    float t;
    if (a < tanhSeriesLimit) {
        const float s = a * a;
        float p = tanhC[9];
        for (int i = 8; i >= 0; --i) p = p * s + tanhC[i];
        t = a * p;
    } else if (a < tanhSaturation) {
        t = 1.0f - 2.0f / (expScalar(2.0f * a) + 1.0f);
    } else {
        t = 1.0f;
    }
    return std::copysign(t, x);
}

float sigmoidScalar(float x) noexcept { return 1.0f / (1.0f + expScalar(-x)); }

COBALT_AVX2 __m256 exp8(__m256 y) noexcept {
    y = _mm256_min_ps(_mm256_max_ps(y, _mm256_set1_ps(expLow)), _mm256_set1_ps(expHigh));
    const __m256 n =
        _mm256_round_ps(_mm256_mul_ps(y, _mm256_set1_ps(log2e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(ln2High), y);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(ln2Low), r);
    __m256 p = _mm256_set1_ps(expC7);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(expC6));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(expC5));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(expC4));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(expC3));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(expC2));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    const __m256i bits = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(bits));
}

COBALT_AVX2 __m256 tanh8(__m256 x) noexcept {
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    const __m256 a = _mm256_andnot_ps(signMask, x);
    const __m256 s = _mm256_mul_ps(a, a);
    __m256 p = _mm256_set1_ps(tanhC[9]);
    for (int i = 8; i >= 0; --i) p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(tanhC[i]));
    const __m256 series = _mm256_mul_ps(a, p);
    const __m256 e = exp8(_mm256_add_ps(a, a));
    const __m256 far = _mm256_sub_ps(_mm256_set1_ps(1.0f),
                                     _mm256_div_ps(_mm256_set1_ps(2.0f), _mm256_add_ps(e, _mm256_set1_ps(1.0f))));
    __m256 t = _mm256_blendv_ps(far, series, _mm256_cmp_ps(a, _mm256_set1_ps(tanhSeriesLimit), _CMP_LT_OQ));
    t = _mm256_blendv_ps(_mm256_set1_ps(1.0f), t, _mm256_cmp_ps(a, _mm256_set1_ps(tanhSaturation), _CMP_LT_OQ));
    return _mm256_or_ps(t, _mm256_and_ps(signMask, x));
}

COBALT_AVX2 __m256 sigmoid8(__m256 x) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(one, _mm256_add_ps(one, exp8(_mm256_sub_ps(_mm256_setzero_ps(), x))));
}

void convolveRowsBaseline(const float* in, int inStride, int inputs, int taps, int spacing, const float* weights,
                          const float* bias, int outputs, float* out, int outStride, int frames,
                          bool accumulate) noexcept {
    for (int o = 0; o < outputs; ++o) {
        float* y = out + static_cast<std::ptrdiff_t>(o) * outStride;
        const float b = bias ? bias[o] : 0.0f;
        if (accumulate)
            for (int t = 0; t < frames; ++t) y[t] += b;
        else
            for (int t = 0; t < frames; ++t) y[t] = b;
        for (int i = 0; i < inputs; ++i) {
            for (int k = 0; k < taps; ++k) {
                const float* x = in + static_cast<std::ptrdiff_t>(i) * inStride -
                                 static_cast<std::ptrdiff_t>(taps - 1 - k) * spacing;
                const float w = weights[static_cast<std::ptrdiff_t>(i * taps + k) * outputs + o];
                for (int t = 0; t < frames; ++t) y[t] += w * x[t];
            }
        }
    }
}

/// `Outs` outputs at once over 16 frames, then 8, then one by one.
template <int Outs>
COBALT_AVX2 inline void convolveBlockAvx2(const float* in, int inStride, int inputs, int taps, int spacing,
                                          const float* weights, const float* bias, int outputs, int o, float* out,
                                          int outStride, int frames, bool accumulate) noexcept {
    float* y[Outs];
    float b[Outs];
    for (int q = 0; q < Outs; ++q) {
        y[q] = out + static_cast<std::ptrdiff_t>(o + q) * outStride;
        b[q] = bias ? bias[o + q] : 0.0f;
    }
    int t = 0;
    for (; t + 16 <= frames; t += 16) {
        __m256 lo[Outs], hi[Outs];
        for (int q = 0; q < Outs; ++q) {
            lo[q] = _mm256_set1_ps(b[q]);
            hi[q] = lo[q];
            if (accumulate) {
                lo[q] = _mm256_add_ps(lo[q], _mm256_loadu_ps(y[q] + t));
                hi[q] = _mm256_add_ps(hi[q], _mm256_loadu_ps(y[q] + t + 8));
            }
        }
        for (int i = 0; i < inputs; ++i) {
            const float* row = in + static_cast<std::ptrdiff_t>(i) * inStride + t;
            for (int k = 0; k < taps; ++k) {
                const float* x = row - static_cast<std::ptrdiff_t>(taps - 1 - k) * spacing;
                const __m256 x0 = _mm256_loadu_ps(x), x1 = _mm256_loadu_ps(x + 8);
                const float* w = weights + static_cast<std::ptrdiff_t>(i * taps + k) * outputs + o;
                for (int q = 0; q < Outs; ++q) {
                    const __m256 wq = _mm256_broadcast_ss(w + q);
                    lo[q] = _mm256_fmadd_ps(wq, x0, lo[q]);
                    hi[q] = _mm256_fmadd_ps(wq, x1, hi[q]);
                }
            }
        }
        for (int q = 0; q < Outs; ++q) {
            _mm256_storeu_ps(y[q] + t, lo[q]);
            _mm256_storeu_ps(y[q] + t + 8, hi[q]);
        }
    }
    for (; t < frames; ++t) {
        for (int q = 0; q < Outs; ++q) {
            float sum = b[q] + (accumulate ? y[q][t] : 0.0f);
            for (int i = 0; i < inputs; ++i) {
                const float* row = in + static_cast<std::ptrdiff_t>(i) * inStride + t;
                for (int k = 0; k < taps; ++k)
                    sum = std::fma(weights[static_cast<std::ptrdiff_t>(i * taps + k) * outputs + o + q],
                                   row[-static_cast<std::ptrdiff_t>(taps - 1 - k) * spacing], sum);
            }
            y[q][t] = sum;
        }
    }
}

COBALT_AVX2 void convolveRowsAvx2(const float* in, int inStride, int inputs, int taps, int spacing,
                                  const float* weights, const float* bias, int outputs, float* out, int outStride,
                                  int frames, bool accumulate) noexcept {
    int o = 0;
    for (; o + 4 <= outputs; o += 4)
        convolveBlockAvx2<4>(in, inStride, inputs, taps, spacing, weights, bias, outputs, o, out, outStride, frames,
                             accumulate);
    for (; o < outputs; ++o)
        convolveBlockAvx2<1>(in, inStride, inputs, taps, spacing, weights, bias, outputs, o, out, outStride, frames,
                             accumulate);
}

// Each row is mapped eight samples at a time; the tail goes through the vector form too, so that
// every sample is computed alike whatever the block size.
#define COBALT_MAP_ROW(name, expression)                             \
    COBALT_AVX2 void name(float* x, int frames) noexcept {           \
        int t = 0;                                                   \
        for (; t + 8 <= frames; t += 8) {                            \
            const __m256 v = _mm256_loadu_ps(x + t);                 \
            _mm256_storeu_ps(x + t, expression);                     \
        }                                                            \
        if (t < frames) {                                            \
            alignas(32) float lane[8] = {};                          \
            for (int i = 0; t + i < frames; ++i) lane[i] = x[t + i]; \
            const __m256 v = _mm256_load_ps(lane);                   \
            _mm256_store_ps(lane, expression);                       \
            for (int i = 0; t + i < frames; ++i) x[t + i] = lane[i]; \
        }                                                            \
    }

COBALT_MAP_ROW(tanhRowAvx2, tanh8(v))
COBALT_MAP_ROW(sigmoidRowAvx2, sigmoid8(v))
COBALT_MAP_ROW(siluRowAvx2, _mm256_mul_ps(v, sigmoid8(v)))

#undef COBALT_MAP_ROW

// max(x, 0) + slope * min(x, 0) is x or slope * x exactly, as the select form.
COBALT_AVX2 void leakyReluRowAvx2(float* x, int frames, float slope) noexcept {
    const __m256 zero = _mm256_setzero_ps(), s = _mm256_set1_ps(slope);
    int t = 0;
    for (; t + 8 <= frames; t += 8) {
        const __m256 v = _mm256_loadu_ps(x + t);
        _mm256_storeu_ps(x + t, _mm256_add_ps(_mm256_max_ps(v, zero), _mm256_mul_ps(s, _mm256_min_ps(v, zero))));
    }
    for (; t < frames; ++t) x[t] = x[t] > 0.0f ? x[t] : slope * x[t];
}

}  // namespace

void convolveRows(SimdLevel level, const float* in, int inStride, int inputs, int taps, int spacing,
                  const float* weights, const float* bias, int outputs, float* out, int outStride, int frames,
                  bool accumulate) noexcept {
    if (level == SimdLevel::avx2)
        convolveRowsAvx2(in, inStride, inputs, taps, spacing, weights, bias, outputs, out, outStride, frames,
                         accumulate);
    else
        convolveRowsBaseline(in, inStride, inputs, taps, spacing, weights, bias, outputs, out, outStride, frames,
                             accumulate);
}

void tanhRow(SimdLevel level, float* x, int frames) noexcept {
    if (level == SimdLevel::avx2) return tanhRowAvx2(x, frames);
    for (int t = 0; t < frames; ++t) x[t] = tanhScalar(x[t]);
}

void sigmoidRow(SimdLevel level, float* x, int frames) noexcept {
    if (level == SimdLevel::avx2) return sigmoidRowAvx2(x, frames);
    for (int t = 0; t < frames; ++t) x[t] = sigmoidScalar(x[t]);
}

void siluRow(SimdLevel level, float* x, int frames) noexcept {
    if (level == SimdLevel::avx2) return siluRowAvx2(x, frames);
    for (int t = 0; t < frames; ++t) x[t] = x[t] * sigmoidScalar(x[t]);
}

void leakyReluRow(SimdLevel level, float* x, int frames, float slope) noexcept {
    if (level == SimdLevel::avx2) return leakyReluRowAvx2(x, frames, slope);
    for (int t = 0; t < frames; ++t) x[t] = x[t] > 0.0f ? x[t] : slope * x[t];
}

SimdLevel captureSimdLevel() noexcept { return detectedSimdLevel(); }

float exactTanh(float x) noexcept { return tanhScalar(x); }

float exactSigmoid(float x) noexcept { return sigmoidScalar(x); }

}  // namespace capture
