#include "dsp/PitchDetector.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double pi = 3.14159265358979323846;

std::uint64_t powerOfTwoAtLeast(std::uint64_t n) {
    std::uint64_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

/// The vertex of the parabola through (−1, a), (0, b), (1, c), limited to ±1.
double vertexOffset(double a, double b, double c) {
    const double curvature = a - 2.0 * b + c;
    if (!(curvature > 0.0)) return 0.0;
    return std::clamp(0.5 * (a - c) / curvature, -1.0, 1.0);
}

}  // namespace

PitchDetector::PitchDetector() { prepare(48000.0); }

void PitchDetector::prepare(double sampleRate) {
    rate = sampleRate;
    decimation = std::max(1, static_cast<int>(std::lround(rate / coarseRateHz)));
    const double coarseRate = rate / decimation;
    coarseLongest = static_cast<int>(std::ceil(coarseRate / lowestHz)) + 1;
    coarseShortest = std::max(2, static_cast<int>(std::floor(coarseRate / highestHz)));
    hopCoarse = std::max(1, static_cast<int>(std::lround(analysisSeconds * coarseRate)));

    // Fourth-order Butterworth low-pass at 0.3 of the coarse rate (two sections, Q 0.541 and 1.307).
    const double cutoff = 2.0 * pi * 0.3 * coarseRate;
    for (auto [filter, q] : {std::pair{&lowpass1, 0.5411961}, std::pair{&lowpass2, 1.3065630}})
        filter->designAnalog(0.0, 0.0, cutoff * cutoff, 1.0, cutoff / q, cutoff * cutoff, rate);

    // The coarse window: the longest lag plus a window as long, and one more sample.
    const int frameLength = 2 * coarseLongest + 1;
    coarseRing.assign(powerOfTwoAtLeast(static_cast<std::uint64_t>(frameLength)), 0.0);
    coarseMask = coarseRing.size() - 1;
    // The fine window spans the same time at the full rate, with room for the interpolation.
    fineRing.assign(powerOfTwoAtLeast(static_cast<std::uint64_t>((frameLength + 2) * decimation + 8)), 0.0);
    fineMask = fineRing.size() - 1;
    frame.assign(static_cast<std::size_t>(frameLength), 0.0);
    difference.assign(static_cast<std::size_t>(coarseLongest) + 1, 0.0);
    reset();
}

void PitchDetector::reset() noexcept {
    lowpass1.reset();
    lowpass2.reset();
    std::fill(fineRing.begin(), fineRing.end(), 0.0);
    std::fill(coarseRing.begin(), coarseRing.end(), 0.0);
    fineCount = 0;
    coarseCount = 0;
    previousHz = 0.0;
    shownHz = 0.0;
    analysisCount = 0;
}

void PitchDetector::push(double x) noexcept {
    const double y = lowpass2.processSample(lowpass1.processSample(x));
    fineRing[static_cast<std::uint64_t>(fineCount) & fineMask] = y;
    ++fineCount;
    if (fineCount % decimation != 0) return;
    coarseRing[static_cast<std::uint64_t>(coarseCount) & coarseMask] = y;
    ++coarseCount;
    if (coarseCount >= static_cast<std::int64_t>(frame.size()) && coarseCount % hopCoarse == 0) analyse();
}

void PitchDetector::analyse() noexcept {
    ++analysisCount;
    const auto length = static_cast<std::int64_t>(frame.size());
    double peak = 0.0;
    for (std::int64_t i = 0; i < length; ++i) {
        const double v = coarseRing[static_cast<std::uint64_t>(coarseCount - length + i) & coarseMask];
        frame[static_cast<std::size_t>(i)] = v;
        peak = std::max(peak, std::fabs(v));
    }
    // The fine window starts at the full-rate sample of the coarse window's first sample.
    fineWindowStart = fineCount - length * decimation;

    double found = 0.0;
    if (peak >= silenceLevel) {
        const double coarse = coarsePeriod();
        if (coarse > 0.0) {
            const double period = finePeriod(coarse * decimation);
            if (period > 0.0) found = rate / period;
        }
    }

    const bool agree =
        found > 0.0 && previousHz > 0.0 && std::fabs(1200.0 * std::log2(found / previousHz)) < agreementCents;
    shownHz = agree ? 0.5 * (found + previousHz) : 0.0;
    previousHz = found;
}

double PitchDetector::coarsePeriod() noexcept {
    const int window = coarseLongest;
    const double* x = frame.data();
    // Four partial sums, so that the compiler runs the inner loop on vector lanes; then the rest.
    const int whole = window - window % 4;
    for (int lag = 1; lag <= coarseLongest; ++lag) {
        const double* y = x + lag;
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (int j = 0; j < whole; j += 4)
            for (int k = 0; k < 4; ++k) {
                const double d = x[j + k] - y[j + k];
                sum[k] += d * d;
            }
        double total = (sum[0] + sum[1]) + (sum[2] + sum[3]);
        for (int j = whole; j < window; ++j) total += (x[j] - y[j]) * (x[j] - y[j]);
        difference[static_cast<std::size_t>(lag)] = total;
    }

    // Cumulative-mean normalisation; the first dip below the threshold, followed to its bottom.
    double cumulative = 0.0;
    int chosen = 0;
    double chosenValue = 1.0;
    int deepest = 0;
    double deepestValue = 1e300;
    double previous = 1.0;
    for (int lag = 1; lag < coarseLongest; ++lag) {
        cumulative += difference[static_cast<std::size_t>(lag)];
        const double normalised = cumulative > 0.0 ? difference[static_cast<std::size_t>(lag)] * lag / cumulative : 1.0;
        if (lag >= coarseShortest) {
            if (chosen == 0 && normalised < dipThreshold) {
                chosen = lag;
                chosenValue = normalised;
            } else if (chosen == lag - 1 && normalised < chosenValue) {
                chosen = lag;
                chosenValue = normalised;
            }
            if (normalised < deepestValue) {
                deepestValue = normalised;
                deepest = lag;
            }
        }
        previous = normalised;
    }
    (void)previous;
    if (chosen == 0) {
        if (deepestValue > periodicityLimit) return 0.0;
        chosen = deepest;
    }
    if (chosen < 1 || chosen + 1 > coarseLongest) return 0.0;
    const auto at = [this](int lag) { return difference[static_cast<std::size_t>(lag)]; };
    return chosen + vertexOffset(at(chosen - 1), at(chosen), at(chosen + 1));
}

double PitchDetector::fineSample(std::int64_t index) const noexcept {
    return fineRing[static_cast<std::uint64_t>(index) & fineMask];
}

double PitchDetector::fineDifference(double lag) const noexcept {
    const double whole = std::floor(lag);
    const double t = lag - whole;
    // Four-point Lagrange weights for the fraction t between samples 0 and 1 of (−1, 0, 1, 2).
    const double wm1 = -t * (t - 1.0) * (t - 2.0) / 6.0;
    const double w0 = (t + 1.0) * (t - 1.0) * (t - 2.0) / 2.0;
    const double w1 = -(t + 1.0) * t * (t - 2.0) / 2.0;
    const double w2 = (t + 1.0) * t * (t - 1.0) / 6.0;
    const auto shift = static_cast<std::int64_t>(whole);
    double sum = 0.0;
    for (int k = 0; k < fineGridPoints; ++k) {
        const std::int64_t i = fineWindowStart + static_cast<std::int64_t>(k) * decimation;
        const std::int64_t j = i + shift;
        const double delayed =
            wm1 * fineSample(j - 1) + w0 * fineSample(j) + w1 * fineSample(j + 1) + w2 * fineSample(j + 2);
        const double d = fineSample(i) - delayed;
        sum += d * d;
    }
    return sum;
}

double PitchDetector::refineAround(double estimate, int reach) const noexcept {
    const auto centre = static_cast<int>(std::lround(estimate));
    const int lowest = std::max(2, centre - reach);
    const int highest = std::min(coarseLongest * decimation, centre + reach);
    int best = lowest;
    double bestValue = 1e300;
    for (int lag = lowest; lag <= highest; ++lag) {
        const double value = fineDifference(lag);
        if (value < bestValue) {
            bestValue = value;
            best = lag;
        }
    }
    double period = best + vertexOffset(fineDifference(best - 1.0), bestValue, fineDifference(best + 1.0));
    // Once more, five times closer: the difference is a parabola to within a fraction of a cent there.
    constexpr double step = 0.2;
    period += step * vertexOffset(fineDifference(period - step), fineDifference(period), fineDifference(period + step));
    return period;
}

double PitchDetector::normalisedDifference(double lag) const noexcept {
    double energy = 0.0;
    for (int k = 0; k < fineGridPoints; ++k) {
        const std::int64_t i = fineWindowStart + static_cast<std::int64_t>(k) * decimation;
        const double a = fineSample(i);
        const double b = fineSample(i + static_cast<std::int64_t>(std::lround(lag)));
        energy += a * a + b * b;
    }
    return energy > 0.0 ? fineDifference(lag) / energy : 1.0;
}

double PitchDetector::finePeriod(double estimate) noexcept {
    // The window holds a whole number of periods, so that the partials' cross terms cancel.
    const double span = static_cast<double>(coarseLongest) * decimation;
    const double periods = std::max(1.0, std::floor(span / estimate));
    fineGridPoints = std::clamp(static_cast<int>(std::lround(periods * estimate / decimation)), 8, coarseLongest);

    // Whole lags around the estimate (the coarse period is good to about one coarse sample).
    double period = refineAround(estimate, decimation + 1);
    // The refinement stays with the coarse period, or the reading is not trusted.
    if (!(std::fabs(1200.0 * std::log2(estimate / period)) < 50.0)) return 0.0;
    // Few coarse samples per period can make the coarse search land on twice or three times the
    // period: a lag a half or a third as long that matches as well is the period.
    const double shortest = rate / highestHz;
    for (const int divisor : {3, 2}) {
        const double candidate = period / divisor;
        if (candidate < shortest) continue;
        const double refined = refineAround(candidate, 2);
        if (normalisedDifference(refined) < 0.05) return refined;
    }
    return period;
}
