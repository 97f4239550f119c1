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

/// The value at the vertex of that parabola (b when it opens downwards).
double vertexValue(double a, double b, double c) {
    const double curvature = a - 2.0 * b + c;
    if (!(curvature > 0.0)) return b;
    return std::min(b, b - (a - c) * (a - c) / (8.0 * curvature));
}

/// Whole periods of `hz` in a measuring window.
double measuringPeriods(double hz) {
    return std::max<double>(PitchDetector::windowPeriods, std::ceil(PitchDetector::windowSeconds * hz));
}

/// Whole periods of `hz` between the two measuring windows.
double hopPeriods(double hz) { return std::max(1.0, std::ceil(PitchDetector::hopSeconds * hz)); }

}  // namespace

PitchDetector::PitchDetector() { prepare(48000.0); }

void PitchDetector::prepare(double rate) {
    decimation = std::max(1, static_cast<int>(std::lround(rate / fastRateHz)));
    fastScale = 1.0 / decimation;
    fast.rate = rate / decimation;
    slow.rate = fast.rate / slowFactor;
    fastLongest = static_cast<int>(std::ceil(fast.rate / splitHz)) + 1;
    fastShortest = static_cast<int>(std::floor(fast.rate / highestHz));
    slowLongest = static_cast<int>(std::ceil(slow.rate / lowestHz)) + 2;
    slowShortest = 2;
    hopFast = std::max(1, static_cast<int>(std::lround(analysisSeconds * fast.rate)));

    // Each ring holds a search window and the measuring windows of the longest period it measures.
    const auto measured = [](double streamRate, double lowest) {
        const double period = streamRate / lowest;
        return static_cast<std::uint64_t>(std::ceil((measuringPeriods(lowest) + hopPeriods(lowest) + 1.0) * period)) +
               4;
    };
    const std::uint64_t fastSize =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(2 * fastLongest + 2), measured(fast.rate, slowBelowHz));
    const std::uint64_t slowSize =
        std::max<std::uint64_t>(static_cast<std::uint64_t>(2 * slowLongest + 2), measured(slow.rate, lowestHz));
    for (auto [stream, size] : {std::pair{&fast, fastSize}, std::pair{&slow, slowSize}}) {
        stream->ring.assign(powerOfTwoAtLeast(size), 0.0f);
        stream->mask = stream->ring.size() - 1;
    }
    frame.assign(static_cast<std::size_t>(2 * std::max(fastLongest, slowLongest) + 2), 0.0f);
    difference.assign(static_cast<std::size_t>(std::max(fastLongest, slowLongest)) + 2, 0.0);
    reset();
}

void PitchDetector::reset() noexcept {
    sum = 0.0;
    phase = 0;
    slowNow = slowNext = 0.0;
    slowPhase = 0;
    for (Stream* stream : {&fast, &slow}) {
        std::fill(stream->ring.begin(), stream->ring.end(), 0.0f);
        stream->count = 0;
    }
    runLength = 0;
    shownHz = 0.0;
    analysisCount = 0;
}

void PitchDetector::pushFast(double x) noexcept {
    fast.write(static_cast<float>(x));
    // The slow stream: a triangle over seven fast samples, every fourth.
    slowNow += (slowPhase + 1) * x;
    slowNext += (slowFactor - 1 - slowPhase) * x;
    if (++slowPhase == slowFactor) {
        slow.write(static_cast<float>(slowNow * (1.0 / (slowFactor * slowFactor))));
        slowNow = slowNext;
        slowNext = 0.0;
        slowPhase = 0;
    }
    if (fast.count % hopFast == 0) analyse();
}

void PitchDetector::analyse() noexcept {
    ++analysisCount;
    double found = 0.0;

    float peak = 0.0f;
    const std::int64_t recent = std::min<std::int64_t>(fast.count, hopFast);
    for (std::int64_t i = fast.count - recent; i < fast.count; ++i) peak = std::max(peak, std::fabs(fast.at(i)));

    if (peak >= silenceLevel && fast.count >= 2 * fastLongest + 2) {
        // The fast search first, unless the last reading was a low note: then the slow one, which
        // finds it at once. A low note's short fragment that the fast search takes for a period
        // carries no fundamental there, and the slow search finds the note; a period shorter than
        // the highest pitch's shows nothing.
        const bool lowFirst = runLength > 0 && run[(runLength - 1) % runCapacity] < splitHz;
        double fastPeriod = 0.0;
        bool slowSearched = false;
        const auto searchSlow = [&] {
            slowSearched = true;
            if (slow.count < 2 * slowLongest + 2) return 0.0;
            const double slowPeriod = yinPeriod(slow, slowLongest, slowShortest);
            return slowPeriod > 0.0 ? measure(slow.rate / slowPeriod) : 0.0;
        };
        if (lowFirst) found = searchSlow();
        if (found == 0.0) {
            fastPeriod = yinPeriod(fast, fastLongest, fastShortest);
            if (fastPeriod > 0.0) found = measure(fast.rate / fastPeriod);
        }
        if (found == 0.0 && fastPeriod >= 0.0 && !slowSearched) found = searchSlow();
    }

    // A run of readings each within the agreement of the one before shows the mean of its latest
    // ones from the second on; a reading that breaks the run starts a new one.
    const double previousHz = runLength > 0 ? run[(runLength - 1) % runCapacity] : 0.0;
    const bool agree =
        found > 0.0 && previousHz > 0.0 && std::fabs(1200.0 * std::log2(found / previousHz)) < agreementCents;
    if (!agree) runLength = 0;
    if (found > 0.0) run[runLength++ % runCapacity] = found;
    if (runLength == 2 * runCapacity) runLength = runCapacity;  // the same place in the ring
    if (runLength < 2) {
        shownHz = 0.0;
        return;
    }
    const int count = std::min(runLength, runCapacity);
    double sumHz = 0.0;
    for (int i = 0; i < count; ++i) sumHz += run[i];
    shownHz = sumHz / count;
}

double PitchDetector::measure(double hz) noexcept {
    if (!(hz >= 0.97 * lowestHz && hz <= 1.03 * highestHz)) return 0.0;
    const double measured = partialFrequency(hz < slowBelowHz ? slow : fast, hz);
    const bool consistent = measured > 0.0 && std::fabs(1200.0 * std::log2(measured / hz)) < consistencyCents;
    return consistent && measured >= lowestHz && measured < highestHz ? measured : 0.0;
}

double PitchDetector::yinPeriod(const Stream& stream, int longest, int shortest) noexcept {
    const int window = longest;
    const int length = 2 * longest + 1;
    for (int i = 0; i < length; ++i) frame[static_cast<std::size_t>(i)] = stream.at(stream.count - length + i);
    const float* x = frame.data();
    // Four partial sums, so that the compiler runs the inner loop on vector lanes; then the rest.
    const int whole = window - window % 4;
    for (int lag = 1; lag <= longest; ++lag) {
        const float* y = x + lag;
        float partial[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int j = 0; j < whole; j += 4)
            for (int k = 0; k < 4; ++k) {
                const float d = x[j + k] - y[j + k];
                partial[k] += d * d;
            }
        double total = static_cast<double>((partial[0] + partial[1]) + (partial[2] + partial[3]));
        for (int j = whole; j < window; ++j) total += static_cast<double>((x[j] - y[j]) * (x[j] - y[j]));
        difference[static_cast<std::size_t>(lag)] = total;
    }

    // Cumulative-mean normalisation in place of d; the first local minimum below the threshold.
    const auto at = [this](int lag) { return difference[static_cast<std::size_t>(lag)]; };
    double cumulative = 0.0;
    double normalised[3] = {1.0, 1.0, 1.0};  // d' at lag − 2, lag − 1, lag
    for (int lag = 1; lag <= longest; ++lag) {
        cumulative += at(lag);
        normalised[0] = normalised[1];
        normalised[1] = normalised[2];
        normalised[2] = cumulative > 0.0 ? at(lag) * lag / cumulative : 1.0;
        // Is lag − 1 a local minimum deep enough?
        const int candidate = lag - 1;
        if (candidate < 2) continue;
        if (!(normalised[1] <= normalised[0] && normalised[1] <= normalised[2])) continue;
        if (vertexValue(normalised[0], normalised[1], normalised[2]) >= dipThreshold) continue;
        if (candidate < shortest) return -1.0;
        return candidate + vertexOffset(at(candidate - 1), at(candidate), at(candidate + 1));
    }
    return 0.0;
}

double PitchDetector::partialFrequency(const Stream& stream, double hz) noexcept {
    const double period = stream.rate / hz;
    const auto length = static_cast<std::int64_t>(std::lround(measuringPeriods(hz) * period));
    const auto hop = static_cast<std::int64_t>(std::lround(hopPeriods(hz) * period));
    const auto shortHop = static_cast<std::int64_t>(std::lround(period));
    if (length < 8 || length + hop > static_cast<std::int64_t>(stream.ring.size()) || length + hop > stream.count)
        return 0.0;

    // Fourier sums at hz of three Hann windows: the last ending at the latest sample, the first a
    // hop before it and the middle one a period after the first.
    const std::int64_t first = stream.count - length - hop;
    const double omega = 2.0 * pi * hz / stream.rate;
    const double stepCos = std::cos(omega), stepSin = std::sin(omega);
    const double windowStep = 2.0 * pi / static_cast<double>(length);
    const double windowCos = std::cos(windowStep), windowSin = std::sin(windowStep);
    double c = 1.0, s = 0.0;    // e^{−jωi} as (c, −s)
    double wc = 1.0, ws = 0.0;  // cos, sin of 2πi/length
    double re[3] = {0.0, 0.0, 0.0}, im[3] = {0.0, 0.0, 0.0};
    double power = 0.0, firstQuarter = 0.0, lastQuarter = 0.0;
    // (whole periods, at least one, so that a waveform's shape does not sway them)
    const auto quarter =
        static_cast<std::int64_t>(std::lround(std::max(1.0, std::floor(measuringPeriods(hz) / 4.0)) * period));
    for (std::int64_t i = 0; i < quarter; ++i) {
        const double a = stream.at(first + i), d = stream.at(first + hop + length - quarter + i);
        firstQuarter += a * a;
        lastQuarter += d * d;
    }
    for (std::int64_t i = 0; i < length; ++i) {
        const double w = 0.5 - 0.5 * wc;
        const double a = w * static_cast<double>(stream.at(first + i));
        const double b = w * static_cast<double>(stream.at(first + shortHop + i));
        const double d = w * static_cast<double>(stream.at(first + hop + i));
        re[0] += a * c;
        im[0] -= a * s;
        re[1] += b * c;
        im[1] -= b * s;
        re[2] += d * c;
        im[2] -= d * s;
        power += d * d;
        const double nc = c * stepCos - s * stepSin;
        s = s * stepCos + c * stepSin;
        c = nc;
        const double nwc = wc * windowCos - ws * windowSin;
        ws = ws * windowCos + wc * windowSin;
        wc = nwc;
    }
    // The fundamental's power against the window's: a sinusoid of amplitude A sums to A·L/4 and
    // has power A²/2; the Hann window's squares sum to 3L/8.
    const auto n = static_cast<double>(length);
    const double fundamental = 8.0 * (re[2] * re[2] + im[2] * im[2]) / (n * n);
    const double total = power / (0.375 * n);
    if (!(total > 0.0) || fundamental < fundamentalShare * total) return 0.0;
    // A note that starts or stops within the span changes its level by far more than a decay does:
    // the span's first and last quarter windows would not hold the same tone.
    if (firstQuarter * levelChange < lastQuarter || lastQuarter * levelChange < firstQuarter) return 0.0;

    // The phase advanced from the first window to a later one beyond what `from` predicts, within
    // half a turn: over one period first (no doubt which turn it is), then over the whole hop.
    const auto advancedFrom = [&](int later, std::int64_t samples, double from) {
        const double advanced =
            std::atan2(im[later] * re[0] - re[later] * im[0], re[later] * re[0] + im[later] * im[0]);
        const double expected = 2.0 * pi * from * static_cast<double>(samples) / stream.rate;
        return from +
               std::remainder(advanced - expected, 2.0 * pi) * stream.rate / (2.0 * pi * static_cast<double>(samples));
    };
    return advancedFrom(2, hop, advancedFrom(1, shortHop, hz));
}
