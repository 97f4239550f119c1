// The AVX2 functions carry their own target attribute, so the rest of the library stays baseline code
// and runs on any x86-64 processor.
#include "capture/CaptureKernels.h"

#include "capture/Activation.h"

#include <immintrin.h>

#include <atomic>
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

// e^r - 1 on |r| <= ln 2 / 2: r + r^2 times its Taylor series to the 8th power (error below 1e-9 relative).
constexpr float expm1C8 = 1.0f / 40320;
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

/// The scalar form (the baseline path and the recurrent engines): the series near 0, the exponential
/// beyond, both without fused operations, which the baseline instruction set lacks.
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

COBALT_AVX2 inline __attribute__((always_inline)) __m256 exp8(__m256 y) noexcept {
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

/// tanh |x| = E / (E + 2) with E = e^(2|x|) - 1, E found as 2^n (1 + expm1 r) - 1: no cancellation
/// near 0, one exponential and no division, a few units in the last place everywhere.
COBALT_AVX2 inline __attribute__((always_inline)) __m256 tanh8(__m256 x) noexcept {
    const __m256 signMask = _mm256_set1_ps(-0.0f);
    const __m256 a = _mm256_min_ps(_mm256_andnot_ps(signMask, x), _mm256_set1_ps(tanhSaturation));
    const __m256 y = _mm256_add_ps(a, a);
    const __m256 n =
        _mm256_round_ps(_mm256_mul_ps(y, _mm256_set1_ps(log2e)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256 r = _mm256_fnmadd_ps(n, _mm256_set1_ps(ln2High), y);
    r = _mm256_fnmadd_ps(n, _mm256_set1_ps(ln2Low), r);
    __m256 q = _mm256_set1_ps(expm1C8);
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(expC7));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(expC6));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(expC5));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(expC4));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(expC3));
    q = _mm256_fmadd_ps(q, r, _mm256_set1_ps(expC2));
    const __m256 p = _mm256_fmadd_ps(_mm256_mul_ps(r, r), q, r);
    const __m256 scale =
        _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(n), _mm256_set1_epi32(127)), 23));
    const __m256 e = _mm256_fmadd_ps(scale, p, _mm256_sub_ps(scale, _mm256_set1_ps(1.0f)));
    const __m256 two = _mm256_set1_ps(2.0f);
    const __m256 d = _mm256_add_ps(e, two);
    const __m256 dError = _mm256_add_ps(_mm256_sub_ps(two, d), e);
    // 1 / d from the processor's estimate and one Newton step; the quotient's remainder then takes
    // both that and the sum's rounding back.
    const __m256 estimate = _mm256_rcp_ps(d);
    const __m256 reciprocal = _mm256_fmadd_ps(estimate, _mm256_fnmadd_ps(d, estimate, _mm256_set1_ps(1.0f)), estimate);
    const __m256 quotient = _mm256_mul_ps(e, reciprocal);
    const __m256 remainder = _mm256_fnmadd_ps(quotient, dError, _mm256_fnmadd_ps(quotient, d, e));
    __m256 t = _mm256_fmadd_ps(remainder, reciprocal, quotient);
    // Beyond the saturation point tanh is 1 in float; the min above turned NaN into the saturation
    // point, so NaN lanes are put back.
    t = _mm256_blendv_ps(_mm256_set1_ps(1.0f), t, _mm256_cmp_ps(a, _mm256_set1_ps(tanhSaturation), _CMP_LT_OQ));
    t = _mm256_blendv_ps(t, x, _mm256_cmp_ps(x, x, _CMP_UNORD_Q));
    return _mm256_or_ps(t, _mm256_and_ps(signMask, x));
}

COBALT_AVX2 inline __attribute__((always_inline)) __m256 sigmoid8(__m256 x) noexcept {
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(one, _mm256_add_ps(one, exp8(_mm256_sub_ps(_mm256_setzero_ps(), x))));
}

void convolveBaseline(const ConvolutionTask& task) noexcept {
    for (int o = 0; o < task.outputs; ++o) {
        float* y = task.out + static_cast<std::ptrdiff_t>(o) * task.outStride;
        const float b = task.bias ? task.bias[o] : 0.0f;
        if (task.addend) {
            const float* a = task.addend + static_cast<std::ptrdiff_t>(o) * task.addendStride;
            for (int t = 0; t < task.frames; ++t) y[t] = b + a[t];
        } else {
            for (int t = 0; t < task.frames; ++t) y[t] = b;
        }
        for (int i = 0; i < task.inputs; ++i) {
            for (int k = 0; k < task.taps; ++k) {
                const float* x = task.in + static_cast<std::ptrdiff_t>(i) * task.inStride -
                                 static_cast<std::ptrdiff_t>(task.taps - 1 - k) * task.spacing;
                const float w = task.weights[static_cast<std::ptrdiff_t>(i * task.taps + k) * task.outputs + o];
                for (int t = 0; t < task.frames; ++t) y[t] += w * x[t];
            }
        }
        for (int i = 0; i < task.mixInputs; ++i) {
            const float* x = task.mixIn + static_cast<std::ptrdiff_t>(i) * task.mixStride;
            const float w = task.mixWeights[static_cast<std::ptrdiff_t>(i) * task.outputs + o];
            for (int t = 0; t < task.frames; ++t) y[t] += w * x[t];
        }
        if (task.activation == SumActivation::tanh) tanhRow(SimdLevel::baseline, y, task.frames);
        else if (task.activation == SumActivation::leakyRelu)
            leakyReluRow(SimdLevel::baseline, y, task.frames, task.slope);
        if (task.total) {
            float* total = task.total + static_cast<std::ptrdiff_t>(o) * task.totalStride;
            for (int t = 0; t < task.frames; ++t) total[t] += y[t];
        }
    }
}

/// The task's nonlinearity on eight finished sums.
COBALT_AVX2 inline __attribute__((always_inline)) __m256 activateSums(const ConvolutionTask& task, __m256 v) noexcept {
    switch (task.activation) {
        case SumActivation::tanh:
            return tanh8(v);
        case SumActivation::leakyRelu: {
            const __m256 zero = _mm256_setzero_ps();
            return _mm256_add_ps(_mm256_max_ps(v, zero),
                                 _mm256_mul_ps(_mm256_set1_ps(task.slope), _mm256_min_ps(v, zero)));
        }
        case SumActivation::none:
            break;
    }
    return v;
}

/// The nonlinearity `Act` on eight finished sums (the same function as activateSums).
template <SumActivation Act>
COBALT_AVX2 inline __attribute__((always_inline)) __m256 activateAs(__m256 v, float slope) noexcept {
    if constexpr (Act == SumActivation::tanh) return tanh8(v);
    if constexpr (Act == SumActivation::leakyRelu) {
        const __m256 zero = _mm256_setzero_ps();
        return _mm256_add_ps(_mm256_max_ps(v, zero), _mm256_mul_ps(_mm256_set1_ps(slope), _mm256_min_ps(v, zero)));
    }
    return v;
}

/// `Outs` outputs over `Vecs` times eight frames from frame `t`, all sums held in registers. The
/// task's fields are read once into locals (the stores could otherwise alias them).
template <int Outs, int Vecs, SumActivation Act>
COBALT_AVX2 inline void convolveTileAvx2(const ConvolutionTask& task, int o, int t) noexcept {
    const float* const bias = task.bias;
    const float* const addend = task.addend;
    const std::ptrdiff_t addendStride = task.addendStride;
    const float* const in = task.in;
    const std::ptrdiff_t inStride = task.inStride, spacing = task.spacing;
    const int inputs = task.inputs, taps = task.taps, outputs = task.outputs, mixInputs = task.mixInputs;
    const float* const weights = task.weights;
    const float* const mixIn = task.mixIn;
    const std::ptrdiff_t mixStride = task.mixStride;
    const float* const mixWeights = task.mixWeights;
    float* const out = task.out;
    const std::ptrdiff_t outStride = task.outStride;
    float* const totals = task.total;
    const std::ptrdiff_t totalStride = task.totalStride;
    const float slope = task.slope;

    __m256 acc[Outs][Vecs];
#pragma GCC unroll 8
    for (int q = 0; q < Outs; ++q) {
        const __m256 b = _mm256_set1_ps(bias ? bias[o + q] : 0.0f);
        const float* a = addend ? addend + (o + q) * addendStride + t : nullptr;
#pragma GCC unroll 8
        for (int v = 0; v < Vecs; ++v) acc[q][v] = a ? _mm256_add_ps(b, _mm256_loadu_ps(a + 8 * v)) : b;
    }
    const std::ptrdiff_t back = (taps - 1) * spacing;
    for (int i = 0; i < inputs; ++i) {
        const float* x = in + i * inStride + t - back;
        const float* w = weights + static_cast<std::ptrdiff_t>(i * taps) * outputs + o;
        for (int k = 0; k < taps; ++k, x += spacing, w += outputs) {
            __m256 xv[Vecs];
#pragma GCC unroll 8
            for (int v = 0; v < Vecs; ++v) xv[v] = _mm256_loadu_ps(x + 8 * v);
#pragma GCC unroll 8
            for (int q = 0; q < Outs; ++q) {
                const __m256 wq = _mm256_broadcast_ss(w + q);
#pragma GCC unroll 8
                for (int v = 0; v < Vecs; ++v) acc[q][v] = _mm256_fmadd_ps(wq, xv[v], acc[q][v]);
            }
        }
    }
    for (int i = 0; i < mixInputs; ++i) {
        const float* x = mixIn + i * mixStride + t;
        const float* w = mixWeights + static_cast<std::ptrdiff_t>(i) * outputs + o;
        __m256 xv[Vecs];
#pragma GCC unroll 8
        for (int v = 0; v < Vecs; ++v) xv[v] = _mm256_loadu_ps(x + 8 * v);
#pragma GCC unroll 8
        for (int q = 0; q < Outs; ++q) {
            const __m256 wq = _mm256_broadcast_ss(w + q);
#pragma GCC unroll 8
            for (int v = 0; v < Vecs; ++v) acc[q][v] = _mm256_fmadd_ps(wq, xv[v], acc[q][v]);
        }
    }
#pragma GCC unroll 8
    for (int q = 0; q < Outs; ++q) {
#pragma GCC unroll 8
        for (int v = 0; v < Vecs; ++v) {
            const __m256 y = activateAs<Act>(acc[q][v], slope);
            _mm256_storeu_ps(out + (o + q) * outStride + t + 8 * v, y);
            if (totals) {
                float* total = totals + (o + q) * totalStride + t + 8 * v;
                _mm256_storeu_ps(total, _mm256_add_ps(_mm256_loadu_ps(total), y));
            }
        }
    }
}

template <bool Full>
COBALT_AVX2 inline __attribute__((always_inline)) __m256 loadColumn(const float* p, __m256i mask) noexcept {
    return Full ? _mm256_loadu_ps(p) : _mm256_maskload_ps(p, mask);
}

/// `Blocks` times eight outputs (or the `width` first of one eight) at `Frames` frames from frame `t`,
/// outputs across the lanes: each sum takes the same operations in the same order as in the tiles, so
/// a frame comes out alike whatever the length of the call it arrives in. For the last few frames.
template <int Frames, int Blocks, bool Full>
COBALT_AVX2 inline void convolveColumnsAvx2(const ConvolutionTask& task, int o, int width, int t) noexcept {
    const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(width), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    __m256 acc[Blocks][Frames];
#pragma GCC unroll 2
    for (int j = 0; j < Blocks; ++j) {
        const int first = o + 8 * j;
        const __m256 b = task.bias ? loadColumn<Full>(task.bias + first, mask) : _mm256_setzero_ps();
#pragma GCC unroll 4
        for (int f = 0; f < Frames; ++f) {
            if (task.addend) {
                alignas(32) float lanes[8] = {};
                for (int q = 0; q < width; ++q)
                    lanes[q] = task.addend[static_cast<std::ptrdiff_t>(first + q) * task.addendStride + t + f];
                acc[j][f] = _mm256_add_ps(b, _mm256_load_ps(lanes));
            } else {
                acc[j][f] = b;
            }
        }
    }
    const std::ptrdiff_t back = static_cast<std::ptrdiff_t>(task.taps - 1) * task.spacing;
    for (int i = 0; i < task.inputs; ++i) {
        const float* x = task.in + static_cast<std::ptrdiff_t>(i) * task.inStride + t - back;
        const float* w = task.weights + static_cast<std::ptrdiff_t>(i * task.taps) * task.outputs + o;
        for (int k = 0; k < task.taps; ++k, x += task.spacing, w += task.outputs) {
#pragma GCC unroll 2
            for (int j = 0; j < Blocks; ++j) {
                const __m256 wv = loadColumn<Full>(w + 8 * j, mask);
#pragma GCC unroll 4
                for (int f = 0; f < Frames; ++f) acc[j][f] = _mm256_fmadd_ps(wv, _mm256_broadcast_ss(x + f), acc[j][f]);
            }
        }
    }
    for (int i = 0; i < task.mixInputs; ++i) {
        const float* x = task.mixIn + static_cast<std::ptrdiff_t>(i) * task.mixStride + t;
        const float* w = task.mixWeights + static_cast<std::ptrdiff_t>(i) * task.outputs + o;
#pragma GCC unroll 2
        for (int j = 0; j < Blocks; ++j) {
            const __m256 wv = loadColumn<Full>(w + 8 * j, mask);
#pragma GCC unroll 4
            for (int f = 0; f < Frames; ++f) acc[j][f] = _mm256_fmadd_ps(wv, _mm256_broadcast_ss(x + f), acc[j][f]);
        }
    }
    float* const out = task.out;
    float* const totals = task.total;
    const std::ptrdiff_t outStride = task.outStride, totalStride = task.totalStride;
#pragma GCC unroll 2
    for (int j = 0; j < Blocks; ++j) {
#pragma GCC unroll 4
        for (int f = 0; f < Frames; ++f) {
            alignas(32) float lanes[8];
            _mm256_store_ps(lanes, activateSums(task, acc[j][f]));
            for (int q = 0; q < width; ++q) {
                const std::ptrdiff_t row = o + 8 * j + q;
                out[row * outStride + t + f] = lanes[q];
                if (totals) totals[row * totalStride + t + f] += lanes[q];
            }
        }
    }
}

/// The frames from `t` on (fewer than eight), all outputs, sixteen at a time where there are as many
/// (two independent sums per frame).
template <int Frames>
COBALT_AVX2 inline void convolveTailAvx2(const ConvolutionTask& task, int t) noexcept {
    int o = 0;
    for (; o + 16 <= task.outputs; o += 16) convolveColumnsAvx2<Frames, 2, true>(task, o, 8, t);
    if (o + 8 <= task.outputs) {
        convolveColumnsAvx2<Frames, 1, true>(task, o, 8, t);
        o += 8;
    }
    if (o < task.outputs) convolveColumnsAvx2<Frames, 1, false>(task, o, task.outputs - o, t);
}

/// The whole eights of frames left after the widest tiles (fewer than `Vecs` of them), in one tile.
template <int Outs, int Vecs, SumActivation Act>
COBALT_AVX2 inline void convolveRestAvx2(const ConvolutionTask& task, int o, int t) noexcept {
    if constexpr (Vecs > 0) {
        if (t + 8 * Vecs <= task.frames) convolveTileAvx2<Outs, Vecs, Act>(task, o, t);
        else convolveRestAvx2<Outs, Vecs - 1, Act>(task, o, t);
    }
}

/// `Outs` outputs over the block's whole eights of frames, in tiles of `Vecs` eights: as many sums as
/// the registers hold, so that fewer outputs get longer tiles (more sums under way at once, and less
/// setting up per frame).
template <int Outs, int Vecs, SumActivation Act>
COBALT_AVX2 inline void convolveOutputsAvx2(const ConvolutionTask& task, int o) noexcept {
    int t = 0;
    for (; t + 8 * Vecs <= task.frames; t += 8 * Vecs) convolveTileAvx2<Outs, Vecs, Act>(task, o, t);
    convolveRestAvx2<Outs, Vecs - 1, Act>(task, o, t);
}

template <SumActivation Act>
COBALT_AVX2 void convolveWholeEightsAvx2(const ConvolutionTask& task) noexcept {
    int o = 0;
    for (; o + 4 <= task.outputs; o += 4) convolveOutputsAvx2<4, 3, Act>(task, o);
    switch (task.outputs - o) {
        case 3:
            convolveOutputsAvx2<3, 3, Act>(task, o);
            break;
        case 2:
            convolveOutputsAvx2<2, 5, Act>(task, o);
            break;
        case 1:
            convolveOutputsAvx2<1, 8, Act>(task, o);
            break;
        default:
            break;
    }
}

COBALT_AVX2 void convolveAvx2(const ConvolutionTask& task) noexcept {
    // The frames past the last whole eight, all outputs at once.
    int t = task.frames & ~7;
    for (; t + 4 <= task.frames; t += 4) convolveTailAvx2<4>(task, t);
    switch (task.frames - t) {
        case 3:
            convolveTailAvx2<3>(task, t);
            break;
        case 2:
            convolveTailAvx2<2>(task, t);
            break;
        case 1:
            convolveTailAvx2<1>(task, t);
            break;
        default:
            break;
    }
    switch (task.activation) {
        case SumActivation::none:
            convolveWholeEightsAvx2<SumActivation::none>(task);
            break;
        case SumActivation::tanh:
            convolveWholeEightsAvx2<SumActivation::tanh>(task);
            break;
        case SumActivation::leakyRelu:
            convolveWholeEightsAvx2<SumActivation::leakyRelu>(task);
            break;
    }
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

// The product and the sum are rounded apart, as on the baseline path (the compiler is told not to fuse them).
COBALT_AVX2 __attribute__((optimize("fp-contract=off"))) void scaleRowAvx2(float* x, const float* scale,
                                                                           const float* offset, int frames) noexcept {
    int t = 0;
    if (offset) {
        for (; t + 8 <= frames; t += 8)
            _mm256_storeu_ps(x + t, _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(x + t), _mm256_loadu_ps(scale + t)),
                                                  _mm256_loadu_ps(offset + t)));
        for (; t < frames; ++t) x[t] = x[t] * scale[t] + offset[t];
    } else {
        for (; t + 8 <= frames; t += 8)
            _mm256_storeu_ps(x + t, _mm256_mul_ps(_mm256_loadu_ps(x + t), _mm256_loadu_ps(scale + t)));
        for (; t < frames; ++t) x[t] *= scale[t];
    }
}

}  // namespace

void scaleRow(SimdLevel level, float* x, const float* scale, const float* offset, int frames) noexcept {
    if (level == SimdLevel::avx2) return scaleRowAvx2(x, scale, offset, frames);
    if (offset) {
        for (int t = 0; t < frames; ++t) x[t] = x[t] * scale[t] + offset[t];
    } else {
        for (int t = 0; t < frames; ++t) x[t] *= scale[t];
    }
}

COBALT_AVX2 void lstmStepAvx2(const LstmStepTask& task) noexcept {
    const int width = task.inputs + task.hiddenSize;
    for (int b = 0; b < task.blocks; ++b) {
        const float* w = task.weights + static_cast<std::ptrdiff_t>(b) * width * 32;
        const float* bias = task.bias + static_cast<std::ptrdiff_t>(b) * 32;
        __m256 gates[4];
        for (int g = 0; g < 4; ++g) gates[g] = _mm256_loadu_ps(bias + 8 * g);
        for (int j = 0; j < width; ++j, w += 32) {
            const __m256 x = _mm256_broadcast_ss(j < task.inputs ? task.input + j : task.hidden + (j - task.inputs));
            for (int g = 0; g < 4; ++g) gates[g] = _mm256_fmadd_ps(_mm256_loadu_ps(w + 8 * g), x, gates[g]);
        }
        const __m256 inputGate = sigmoid8(gates[0]), forgetGate = sigmoid8(gates[1]);
        const __m256 candidate = tanh8(gates[2]), outputGate = sigmoid8(gates[3]);
        float* cell = task.cell + 8 * b;
        const __m256 c = _mm256_fmadd_ps(forgetGate, _mm256_loadu_ps(cell), _mm256_mul_ps(inputGate, candidate));
        _mm256_storeu_ps(cell, c);
        _mm256_storeu_ps(task.newHidden + 8 * b, _mm256_mul_ps(outputGate, tanh8(c)));
    }
}

void convolve(SimdLevel level, const ConvolutionTask& task) noexcept {
    if (level == SimdLevel::avx2) convolveAvx2(task);
    else convolveBaseline(task);
}

void convolveRows(SimdLevel level, const float* in, int inStride, int inputs, int taps, int spacing,
                  const float* weights, const float* bias, int outputs, float* out, int outStride, int frames,
                  bool accumulate) noexcept {
    ConvolutionTask task;
    task.in = in;
    task.inStride = inStride;
    task.inputs = inputs;
    task.taps = taps;
    task.spacing = spacing;
    task.weights = weights;
    task.bias = bias;
    task.addend = accumulate ? out : nullptr;
    task.addendStride = outStride;
    task.outputs = outputs;
    task.out = out;
    task.outStride = outStride;
    task.frames = frames;
    convolve(level, task);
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

namespace {

/// -1 for the detected level, else a SimdLevel.
std::atomic<int> simdOverride{-1};

}  // namespace

SimdLevel captureSimdLevel() noexcept {
    const int forced = simdOverride.load(std::memory_order_relaxed);
    if (forced == static_cast<int>(SimdLevel::baseline)) return SimdLevel::baseline;
    return detectedSimdLevel();
}

void overrideCaptureSimdLevel(SimdLevel level) noexcept {
    simdOverride.store(static_cast<int>(level), std::memory_order_relaxed);
}

void clearCaptureSimdOverride() noexcept { simdOverride.store(-1, std::memory_order_relaxed); }

float exactTanh(float x) noexcept { return tanhScalar(x); }

float exactSigmoid(float x) noexcept { return sigmoidScalar(x); }

}  // namespace capture
