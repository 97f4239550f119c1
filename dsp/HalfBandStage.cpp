#include "dsp/HalfBandStage.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace {

/// The modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200 && term > 1e-20 * sum; ++k) {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
    }
    return sum;
}

constexpr double pi = 3.14159265358979323846;

// The AVX2 functions carry their own target attribute, so the rest stays baseline code; they run only
// when the caller has checked the processor.
#define COBALT_AVX2 __attribute__((target("avx2,fma")))

/// The symmetric branch over a run: out[n] = Σ_{i < pairs} taps[i]·(newest[n − i] + oldest[n + i]) for
/// n < count, the taps in order, each term added after its multiply. `vectors` pairs of outputs per
/// step keep several sums in flight.
template <int vectors>
inline void branchTileBaseline(const double* taps, int pairs, const double* newest, const double* oldest,
                               double* out) noexcept {
    __m128d sums[vectors];
    for (auto& sum : sums) sum = _mm_setzero_pd();
    for (int i = 0; i < pairs; ++i) {
        const __m128d tap = _mm_set1_pd(taps[i]);
        for (int v = 0; v < vectors; ++v) {
            const __m128d pair = _mm_add_pd(_mm_loadu_pd(newest + 2 * v - i), _mm_loadu_pd(oldest + 2 * v + i));
            sums[v] = _mm_add_pd(sums[v], _mm_mul_pd(tap, pair));
        }
    }
    for (int v = 0; v < vectors; ++v) _mm_storeu_pd(out + 2 * v, sums[v]);
}

void branchRunBaseline(const double* taps, int pairs, const double* newest, const double* oldest, int count,
                       double* out) noexcept {
    int n = 0;
    for (; n + 8 <= count; n += 8) branchTileBaseline<4>(taps, pairs, newest + n, oldest + n, out + n);
    for (; n + 2 <= count; n += 2) branchTileBaseline<1>(taps, pairs, newest + n, oldest + n, out + n);
    for (; n < count; ++n) {
        __m128d sum = _mm_setzero_pd();
        for (int i = 0; i < pairs; ++i) {
            const __m128d pair = _mm_add_sd(_mm_load_sd(newest + n - i), _mm_load_sd(oldest + n + i));
            sum = _mm_add_sd(sum, _mm_mul_sd(_mm_load_sd(taps + i), pair));
        }
        out[n] = _mm_cvtsd_f64(sum);
    }
}

/// The same with four outputs per vector, each term fused into its sum.
template <int vectors>
COBALT_AVX2 inline void branchTileAvx2(const double* taps, int pairs, const double* newest, const double* oldest,
                                       double* out) noexcept {
    __m256d sums[vectors];
    for (auto& sum : sums) sum = _mm256_setzero_pd();
    for (int i = 0; i < pairs; ++i) {
        const __m256d tap = _mm256_broadcast_sd(taps + i);
        for (int v = 0; v < vectors; ++v) {
            const __m256d pair =
                _mm256_add_pd(_mm256_loadu_pd(newest + 4 * v - i), _mm256_loadu_pd(oldest + 4 * v + i));
            sums[v] = _mm256_fmadd_pd(tap, pair, sums[v]);
        }
    }
    for (int v = 0; v < vectors; ++v) _mm256_storeu_pd(out + 4 * v, sums[v]);
}

COBALT_AVX2 void branchRunAvx2(const double* taps, int pairs, const double* newest, const double* oldest, int count,
                               double* out) noexcept {
    int n = 0;
    for (; n + 16 <= count; n += 16) branchTileAvx2<4>(taps, pairs, newest + n, oldest + n, out + n);
    for (; n + 4 <= count; n += 4) branchTileAvx2<1>(taps, pairs, newest + n, oldest + n, out + n);
    for (; n < count; ++n) {
        __m128d sum = _mm_setzero_pd();
        for (int i = 0; i < pairs; ++i) {
            const __m128d pair = _mm_add_sd(_mm_load_sd(newest + n - i), _mm_load_sd(oldest + n + i));
            sum = _mm_fmadd_sd(_mm_load_sd(taps + i), pair, sum);
        }
        out[n] = _mm_cvtsd_f64(sum);
    }
}

void branchRun(bool wide, const std::vector<double>& taps, const double* newest, const double* oldest, int count,
               double* out) noexcept {
    const int pairs = static_cast<int>(taps.size() / 2);
    if (wide) branchRunAvx2(taps.data(), pairs, newest, oldest, count, out);
    else branchRunBaseline(taps.data(), pairs, newest, oldest, count, out);
}

}  // namespace

HalfBandDesign::HalfBandDesign(int halfTaps, double beta) : half(halfTaps < 1 ? 1 : halfTaps) {
    // Doubled-rate filter h[j], j = 0 .. 4·half − 2, centred on c = 2·half − 1: h[j] = ½·sinc((j − c)/2)
    // under the window; the even j (odd distance from the centre) are the branch.
    const int taps = 4 * half - 1;
    const int centre = 2 * half - 1;
    const double windowNorm = besselI0(beta);
    branch.resize(static_cast<std::size_t>(2 * half));
    double sum = 0.0;
    for (int i = 0; i < 2 * half; ++i) {
        const int j = 2 * i;
        const double distance = 0.5 * (j - centre);
        const double ratio = 2.0 * j / (taps - 1) - 1.0;
        const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - ratio * ratio))) / windowNorm;
        const double tap = std::sin(pi * distance) / (pi * distance) * window;
        branch[static_cast<std::size_t>(i)] = tap;
        sum += tap;
    }
    // The branch sums to 1: the upsampler's two phases, and so its DC gain, match exactly.
    for (double& tap : branch) tap /= sum;
}

double HalfBandDesign::gainAt(double cycles) const noexcept {
    // H(f) = ½·e^{−iωc} + Σ ½·branch[i]·e^{−iω·2i}; its magnitude with the linear phase removed.
    const int centre = 2 * half - 1;
    const double omega = 2.0 * pi * cycles;
    double real = 0.5;
    for (int i = 0; i < 2 * half; ++i)
        real += 0.5 * branch[static_cast<std::size_t>(i)] * std::cos(omega * (2 * i - centre));
    return real;
}

HalfBandUpsampler::HalfBandUpsampler(const HalfBandDesign& design, bool wideVectors)
    : branch(design.branch),
      length(2 * design.half),
      wide(wideVectors),
      line(static_cast<std::size_t>(length - 1 + halfBandRun), 0.0) {}

void HalfBandUpsampler::reset() noexcept {
    std::fill(line.begin(), line.end(), 0.0);
    start = 0;
}

void HalfBandUpsampler::process(const double* input, int count, double* output) noexcept {
    // From `start`, line[length − 1 + n] is input n of the run: input n − k is newest[n − k], and the
    // branch's mirrored term, input n − (length − 1 − i), is oldest[n + i]. The history moves back to
    // the front of the line only when the run would not fit behind it, so short calls (a frame at a
    // time) do not copy it every time.
    const int history = length - 1;
    const int half = length / 2;
    alignas(32) double sums[halfBandRun];
    for (int done = 0; done < count; done += halfBandRun) {
        const int run = std::min(halfBandRun, count - done);
        if (start + run > halfBandRun) {
            std::copy_n(line.begin() + start, history, line.begin());
            start = 0;
        }
        double* oldest = line.data() + start;
        double* newest = oldest + history;
        std::copy_n(input + done, run, newest);
        branchRun(wide, branch, newest, oldest, run, sums);
        double* out = output + 2 * done;
        for (int n = 0; n < run; ++n) {
            out[2 * n] = sums[n];
            out[2 * n + 1] = oldest[half + n];  // the input half − 1 back
        }
        start += run;
    }
}

HalfBandDownsampler::HalfBandDownsampler(const HalfBandDesign& design, bool wideVectors)
    : branch(design.branch),
      length(2 * design.half),
      wide(wideVectors),
      evenLine(static_cast<std::size_t>(length - 1 + halfBandRun), 0.0),
      oddLine(static_cast<std::size_t>(design.half + halfBandRun), 0.0) {}

void HalfBandDownsampler::reset() noexcept {
    std::fill(evenLine.begin(), evenLine.end(), 0.0);
    std::fill(oddLine.begin(), oddLine.end(), 0.0);
    start = 0;
}

void HalfBandDownsampler::process(const double* input, int count, double* output) noexcept {
    // The pairs' first samples as the upsampler's line; from `start`, oddLine[half + n] is the second
    // sample of pair n, so oddLine[n] is the one half pairs back.
    const int history = length - 1;
    const int half = length / 2;
    alignas(32) double sums[halfBandRun];
    for (int done = 0; done < count; done += halfBandRun) {
        const int run = std::min(halfBandRun, count - done);
        if (start + run > halfBandRun) {
            std::copy_n(evenLine.begin() + start, history, evenLine.begin());
            std::copy_n(oddLine.begin() + start, half, oddLine.begin());
            start = 0;
        }
        double* oldestEven = evenLine.data() + start;
        double* newestEven = oldestEven + history;
        const double* halfBack = oddLine.data() + start;
        double* newestOdd = oddLine.data() + start + half;
        const double* in = input + 2 * done;
        for (int n = 0; n < run; ++n) {
            newestEven[n] = in[2 * n];
            newestOdd[n] = in[2 * n + 1];
        }
        branchRun(wide, branch, newestEven, oldestEven, run, sums);
        double* out = output + done;  // may be the input: this run's samples are in the lines now
        for (int n = 0; n < run; ++n) out[n] = 0.5 * (sums[n] + halfBack[n]);
        start += run;
    }
}
