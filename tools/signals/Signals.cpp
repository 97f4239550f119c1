/*
 * Builds deterministic test signals and measures their level. Noise and both kinds of pluck draw
 * from a seeded xorshift32, so the same seed always gives the same samples. The riffs add seeded
 * plucked notes at fixed start times into one buffer. Plucks and riffs are finally rescaled so
 * their peak equals the requested level.
 */
#include "tools/signals/Signals.h"

#include <algorithm>
#include <cmath>

namespace signals {
namespace {

constexpr double kTwoPi = 6.283185307179586;

/// Small fixed-seed generator (xorshift32), identical on every platform.
class Xorshift {
public:
    // A zero state would stay zero under the shifts and xors, so a zero seed is replaced by a
    // fixed non-zero one.
    explicit Xorshift(std::uint32_t seed) : state(seed == 0 ? 0x9E3779B9u : seed) {}
    /// Next value uniform in [-1, 1).
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The state is never zero and stays below 2^32, so dividing by 2^31 lands in (0, 2) before
        // the shift down by 1.
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state;
};

}  // namespace

std::vector<double> impulse(std::size_t length, std::size_t position) {
    std::vector<double> out(length, 0.0);
    // A position at or past the end leaves an all-zero signal.
    if (position < length) out[position] = 1.0;
    return out;
}

std::vector<double> sine(std::size_t length, double frequencyHz, double rateHz, double amplitude) {
    std::vector<double> out(length);
    for (std::size_t n = 0; n < length; ++n)
        out[n] = amplitude * std::sin(kTwoPi * frequencyHz * static_cast<double>(n) / rateHz);
    return out;
}

std::vector<double> noise(std::size_t length, std::uint32_t seed, double amplitude) {
    Xorshift random(seed);
    std::vector<double> out(length);
    for (auto& sample : out) sample = amplitude * random.next();
    return out;
}

std::vector<double> pluckedNote(double frequencyHz, double rateHz, double seconds, double amplitude,
                                std::uint32_t seed) {
    const auto length = static_cast<std::size_t>(seconds * rateHz);
    // The delay length is the period in whole samples, truncated and at least 2. At 48000 Hz an
    // 82.41 Hz note gets 582 samples.
    const auto period = std::max<std::size_t>(2, static_cast<std::size_t>(rateHz / frequencyHz));
    Xorshift random(seed);
    // The delay line starts as a burst of noise, brighter near the pick position.
    std::vector<double> line(period);
    for (auto& sample : line) sample = random.next();
    std::vector<double> out(length);
    double previous = 0.0;
    const double decay = 0.996;
    for (std::size_t n = 0; n < length; ++n) {
        // Each cell is read once per pass around the line and written out. It is then replaced by
        // the decayed average of itself and the cell read just before it, which dulls and fades
        // the note on every pass.
        const std::size_t i = n % period;
        const double current = line[i];
        out[n] = current;
        line[i] = decay * 0.5 * (current + previous);
        previous = current;
    }
    const double top = peak(out);
    // The loudest sample is scaled to amplitude, and an all-zero result is left untouched.
    if (top > 0.0)
        for (auto& sample : out) sample *= amplitude / top;
    return out;
}

std::vector<double> guitarRiff(double rateHz, double seconds, double peakLevel, std::uint32_t seed) {
    const auto length = static_cast<std::size_t>(seconds * rateHz);
    std::vector<double> out(length, 0.0);
    // E2, A2, D3, G3, B3 and E4 in a looping figure with a power chord every fourth step.
    const double notes[] = {82.41, 110.0, 146.83, 110.0, 82.41, 196.0, 246.94, 329.63};
    const double step = 0.5;
    std::uint32_t noteSeed = seed;
    std::size_t index = 0;
    // A new step starts every 0.5 s through the eight-entry note table. Steps 3, 7, 11 and so on
    // add the fifth (1.5×) and octave (2×) to form a chord.
    for (double start = 0.0; start < seconds; start += step, ++index) {
        const auto offset = static_cast<std::size_t>(start * rateHz);
        const double root = notes[index % 8];
        const bool chord = index % 4 == 3;
        const double voices[] = {root, root * 1.5, root * 2.0};
        const int voiceCount = chord ? 3 : 1;
        for (int v = 0; v < voiceCount; ++v) {
            // Each voice lasts 1.5 s, so it rings over later steps and is cut at the buffer's end.
            // Pre-incrementing the seed gives every voice its own noise burst.
            const auto note = pluckedNote(voices[v], rateHz, 1.5, 1.0, ++noteSeed);
            for (std::size_t n = 0; n < note.size() && offset + n < length; ++n) out[offset + n] += note[n];
        }
    }
    const double top = peak(out);
    if (top > 0.0)
        for (auto& sample : out) sample *= peakLevel / top;
    return out;
}

std::vector<double> bassRiff(double rateHz, double seconds, double peakLevel, std::uint32_t seed) {
    const auto length = static_cast<std::size_t>(seconds * rateHz);
    std::vector<double> out(length, 0.0);
    // E1, A1, D2 and G2 in a walking figure of eighth notes and quarter notes, one note at a time.
    const double notes[] = {41.20, 41.20, 55.0, 61.74, 73.42, 55.0, 98.0, 82.41};
    const double steps[] = {0.25, 0.25, 0.5, 0.25, 0.5, 0.25, 0.5, 0.5};
    std::uint32_t noteSeed = seed;
    double start = 0.0;
    // Step lengths vary per note, and one cycle of eight spans 3 s. Each note lasts its step plus
    // 0.2 s, so it overlaps the next.
    for (std::size_t index = 0; start < seconds; start += steps[index % 8], ++index) {
        const auto offset = static_cast<std::size_t>(start * rateHz);
        const auto note = pluckedNote(notes[index % 8], rateHz, steps[index % 8] + 0.2, 1.0, ++noteSeed);
        for (std::size_t n = 0; n < note.size() && offset + n < length; ++n) out[offset + n] += note[n];
    }
    const double top = peak(out);
    if (top > 0.0)
        for (auto& sample : out) sample *= peakLevel / top;
    return out;
}

std::vector<double> harmonicPluck(double frequencyHz, double rateHz, double seconds, double amplitude,
                                  std::uint32_t seed) {
    return stiffPluck(frequencyHz, 0.0, rateHz, seconds, amplitude, seed);
}

std::vector<double> stiffPluck(double frequencyHz, double inharmonicity, double rateHz, double seconds,
                               double amplitude, std::uint32_t seed) {
    const auto length = static_cast<std::size_t>(seconds * rateHz);
    Xorshift random(seed);
    std::vector<double> out(length, 0.0);
    // There are at most 40 partials. Partials rise with k when B ≥ 0, so the loop stops at the
    // first one at or above 0.45 of the rate. For example, a 1000 Hz harmonic pluck at 48000 Hz
    // keeps k = 1 to 21.
    for (int k = 1; k <= 40; ++k) {
        const double partialHz = k * frequencyHz * std::sqrt(1.0 + inharmonicity * k * k);
        if (partialHz >= 0.45 * rateHz) break;
        // Levels fall as 1/k with a seeded spread of ±30 %. Two draws are taken per partial, so
        // the output is fixed for a given seed.
        const double level = (1.0 + 0.3 * random.next()) / k;
        const double phase = kTwoPi * random.next();
        // The k-th partial loses 60 dB in 3 s / sqrt(k).
        const double decayPerSample = std::exp(-6.9 * std::sqrt(static_cast<double>(k)) / (3.0 * rateHz));
        const double step = kTwoPi * partialHz / rateHz;
        double envelope = level;
        for (std::size_t n = 0; n < length; ++n) {
            out[n] += envelope * std::sin(step * static_cast<double>(n) + phase);
            envelope *= decayPerSample;
        }
    }
    const double highest = peak(out);
    if (highest > 0.0)
        for (double& sample : out) sample *= amplitude / highest;
    return out;
}

double peak(const std::vector<double>& signal) {
    double top = 0.0;
    // An empty signal gives 0.
    for (double sample : signal) top = std::max(top, std::fabs(sample));
    return top;
}

double rms(const std::vector<double>& signal) {
    // An empty signal reads 0 instead of dividing by zero.
    if (signal.empty()) return 0.0;
    double sum = 0.0;
    for (double sample : signal) sum += sample * sample;
    return std::sqrt(sum / static_cast<double>(signal.size()));
}

}  // namespace signals
