#include "dsp/HalfBandStage.h"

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

/// The symmetric branch over a window of `length` samples (newest first): four running sums, so the
/// processor overlaps the multiply-adds instead of waiting on one chain; the same order every call.
inline double branchSum(const double* taps, const double* window, int pairs, int length) noexcept {
    double sums[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= pairs; i += 4)
        for (int lane = 0; lane < 4; ++lane)
            sums[lane] += taps[i + lane] * (window[i + lane] + window[length - 1 - i - lane]);
    for (; i < pairs; ++i) sums[0] += taps[i] * (window[i] + window[length - 1 - i]);
    return (sums[0] + sums[1]) + (sums[2] + sums[3]);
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

HalfBandUpsampler::HalfBandUpsampler(const HalfBandDesign& design)
    : branch(design.branch), length(2 * design.half), history(static_cast<std::size_t>(2 * length), 0.0) {}

void HalfBandUpsampler::reset() noexcept {
    std::fill(history.begin(), history.end(), 0.0);
    position = 0;
}

void HalfBandUpsampler::process(const double* input, int count, double* output) noexcept {
    const double* taps = branch.data();
    const int pairs = length / 2;
    const int passDelay = pairs - 1;
    for (int n = 0; n < count; ++n) {
        position = position == 0 ? length - 1 : position - 1;
        history[static_cast<std::size_t>(position)] = input[n];
        history[static_cast<std::size_t>(position + length)] = input[n];
        const double* window = history.data() + position;  // window[k] = x[n − k]
        const double sum = branchSum(taps, window, pairs, length);
        output[2 * n] = sum;
        output[2 * n + 1] = window[passDelay];
    }
}

HalfBandDownsampler::HalfBandDownsampler(const HalfBandDesign& design)
    : branch(design.branch),
      length(2 * design.half),
      evenHistory(static_cast<std::size_t>(2 * length), 0.0),
      oddHistory(static_cast<std::size_t>(design.half), 0.0) {}

void HalfBandDownsampler::reset() noexcept {
    std::fill(evenHistory.begin(), evenHistory.end(), 0.0);
    std::fill(oddHistory.begin(), oddHistory.end(), 0.0);
    position = 0;
    oddPosition = 0;
}

void HalfBandDownsampler::process(const double* input, int count, double* output) noexcept {
    const double* taps = branch.data();
    const int pairs = length / 2;
    const int oddLength = pairs;
    for (int n = 0; n < count; ++n) {
        const double even = input[2 * n];
        const double odd = input[2 * n + 1];
        position = position == 0 ? length - 1 : position - 1;
        evenHistory[static_cast<std::size_t>(position)] = even;
        evenHistory[static_cast<std::size_t>(position + length)] = even;
        const double* window = evenHistory.data() + position;
        const double sum = branchSum(taps, window, pairs, length);
        // The ring holds the last `half` second samples; the oldest is half pairs back.
        const double centre = oddHistory[static_cast<std::size_t>(oddPosition)];
        oddHistory[static_cast<std::size_t>(oddPosition)] = odd;
        oddPosition = oddPosition + 1 == oddLength ? 0 : oddPosition + 1;
        output[n] = 0.5 * (sum + centre);
    }
}
