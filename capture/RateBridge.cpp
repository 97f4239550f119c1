/*
 * Resamples a host-rate stream to a model's rate and brings the model's answers back, each output
 * sample being a windowed-sinc sum over a ring of past input. The constructor derives the kernel's
 * width in each rate, the tap counts and the delay, and fills a kernel table. When the rates'
 * repeating pattern of positions is short enough, it also fills per-position weight tables that
 * replace table lookups. toModel and fromModel place every sample by 64-bit whole-number counters,
 * so calls must come in stream order; reset() zeroes the rings and counters.
 */
#include "capture/RateBridge.h"

#include <algorithm>
#include <cmath>

namespace capture {

namespace {

/// Shape of the Kaiser window: about 80 dB of stop-band attenuation.
constexpr double windowBeta = 8.0;

/// The modified Bessel function of the first kind, order 0 (its series; converges fast for x < 30).
double besselI0(double x) {
    // Sums (x/2)^(2k)/(k!)² term by term, each term being the previous one times (x/2k)². It stops
    // once a term falls below 1e-17 of the sum, or after at most 63 terms past the first.
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

/// The windowed sinc at `x` zero crossings from its centre, worked out exactly.
double windowedSinc(double x, double window0) {
    const double t = x / RateBridge::zeroCrossings;
    // t is the distance in window half-widths. The negated test also returns 0 for a NaN argument.
    if (!(std::fabs(t) < 1.0)) return 0.0;
    const double sinc = x == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
    return sinc * besselI0(windowBeta * std::sqrt(1.0 - t * t)) / window0;
}

std::int64_t powerOfTwoAtLeast(std::int64_t n) {
    std::int64_t size = 1;
    while (size < n) size <<= 1;
    return size;
}

/// The largest whole number at most a / b (b > 0), for negative a too.
std::int64_t floorDivide(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    // C++ division truncates toward zero, so an inexact negative quotient is stepped down: -7 / 2
    // gives -3, corrected to -4.
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

RateBridge::RateBridge(int hostRate, int modelRate, int maxFrames, int modelSlack)
    : hostRate_(hostRate), modelRate_(modelRate) {
    // At equal rates nothing else is set up: the latency stays 0 and no tables or rings are
    // allocated.
    if (passesThrough()) {
        maxModelFrames_ = maxFrames;
        return;
    }
    // Example with a 44.1 kHz host and a 48 kHz model: the cutoff is 19845 Hz and the half-width
    // about 17.78 host or 19.35 model samples. That gives 0.9 zero crossings per host sample, 37
    // host and 40 model taps, and a latency of 36 with no slack.
    const double cutoffHz = cutoffShare * std::min(hostRate, modelRate);
    const double halfWidthSeconds = zeroCrossings / (2.0 * cutoffHz);
    spanHost_ = halfWidthSeconds * hostRate;
    spanModel_ = halfWidthSeconds * modelRate;
    hostStep_ = hostScale_ = 2.0 * cutoffHz / hostRate;
    modelStep_ = modelScale_ = 2.0 * cutoffHz / modelRate;
    hostTaps_ = static_cast<int>(std::floor(2.0 * spanHost_)) + 2;
    modelTaps_ = static_cast<int>(std::floor(2.0 * spanModel_)) + 2;
    // The host sample given out now needs model samples up to twice the kernel's half-width after
    // its own position; those exist once the host samples up to now have gone in, and the model has
    // answered all but modelSlack of them.
    latency_ =
        static_cast<int>(std::ceil(2.0 * spanHost_ + static_cast<double>(modelSlack) * hostRate / modelRate - 1e-9));
    // With 512-frame blocks in the example this is 558 + 2 = 560.
    maxModelFrames_ = static_cast<int>(std::ceil(static_cast<double>(maxFrames) * modelRate / hostRate)) + 2;

    // Entries 0 to zeroCrossings·tablePoints hold the kernel from its centre out to the window's
    // edge, where it is 0.
    table_.resize(static_cast<std::size_t>(zeroCrossings * tablePoints + 2), 0.0f);
    const double window0 = besselI0(windowBeta);
    for (int i = 0; i <= zeroCrossings * tablePoints; ++i)
        table_[static_cast<std::size_t>(i)] =
            static_cast<float>(windowedSinc(static_cast<double>(i) / tablePoints, window0));

    // The positions repeat with the rates' greatest common divisor: model sample j lies
    // (j·h mod m)/m after a host sample, host sample n (n·m mod h)/h after a model sample.
    long a = hostRate, b = modelRate;
    while (b != 0) {
        const long r = a % b;
        a = b;
        b = r;
    }
    // gcd(44100, 48000) = 300, giving 160 positions of a model sample among host samples and 147
    // the other way. Both 160·37 and 147·40 weights fit well inside maxPhaseWeights.
    step_ = a;
    const long toModelPhases = modelRate / step_, fromModelPhases = hostRate / step_;
    if (toModelPhases * hostTaps_ <= maxPhaseWeights && fromModelPhases * modelTaps_ <= maxPhaseWeights) {
        toModelWeights_.resize(static_cast<std::size_t>(toModelPhases * hostTaps_));
        for (long phase = 0; phase < toModelPhases; ++phase) {
            // These are the weights toModel would otherwise compute tap by tap with kernel(), for
            // a model sample phase·step_/modelRate past its last host tap, moved back by the
            // half-width.
            const double offset = static_cast<double>(phase * step_) / modelRate - spanHost_;
            for (int tap = 0; tap < hostTaps_; ++tap)
                toModelWeights_[static_cast<std::size_t>(phase * hostTaps_ + tap)] =
                    static_cast<float>(windowedSinc((tap + offset) * hostStep_, window0) * hostScale_);
        }
        fromModelWeights_.resize(static_cast<std::size_t>(fromModelPhases * modelTaps_));
        fromModelLast_.resize(static_cast<std::size_t>(fromModelPhases));
        for (long phase = 0; phase < fromModelPhases; ++phase) {
            const double fraction = static_cast<double>(phase * step_) / hostRate + spanModel_;
            // last is the newest model sample inside the window, counted from the host sample's
            // whole-number position q.
            const int last = static_cast<int>(std::floor(fraction + spanModel_));
            fromModelLast_[static_cast<std::size_t>(phase)] = last;
            for (int tap = 0; tap < modelTaps_; ++tap)
                fromModelWeights_[static_cast<std::size_t>(phase * modelTaps_ + tap)] = static_cast<float>(
                    windowedSinc((static_cast<double>(tap - last) + fraction) * modelStep_, window0) * modelScale_);
        }
    }

    // The rings are powers of two, so a counter ANDed with the mask indexes them. The model ring
    // must also hold answers that arrive ahead of the outputs that need them.
    hostRing_.assign(static_cast<std::size_t>(powerOfTwoAtLeast(hostTaps_ + 2)), 0.0f);
    hostMask_ = static_cast<std::int64_t>(hostRing_.size()) - 1;
    const double heldModelFrames = static_cast<double>(maxFrames + latency_ + 2) * modelRate / hostRate + modelTaps_ +
                                   maxModelFrames_ + modelSlack + 8;
    modelRing_.assign(static_cast<std::size_t>(powerOfTwoAtLeast(static_cast<std::int64_t>(heldModelFrames))), 0.0f);
    modelMask_ = static_cast<std::int64_t>(modelRing_.size()) - 1;
}

float RateBridge::kernel(double x) const noexcept {
    // Interpolates linearly between table points. At 0.5 crossings, at is exactly 256, so
    // table[256] is used as is.
    const double at = std::fabs(x) * tablePoints;
    const int i = static_cast<int>(at);
    if (i >= zeroCrossings * tablePoints) return 0.0f;
    const float share = static_cast<float>(at - i);
    const float a = table_[static_cast<std::size_t>(i)];
    return a + share * (table_[static_cast<std::size_t>(i) + 1] - a);
}

int RateBridge::toModel(const float* input, int frames, float* modelInput) noexcept {
    if (passesThrough()) {
        std::copy_n(input, frames, modelInput);
        return frames;
    }
    int made = 0;
    const std::int64_t h = hostRate_, m = modelRate_;
    for (int i = 0; i < frames; ++i) {
        const std::int64_t newest = hostCount_++;
        hostRing_[static_cast<std::size_t>(newest & hostMask_)] = input[i];
        // Model sample j sits at host position j·h/m - spanHost: its last tap is host sample q.
        for (;;) {
            const std::int64_t j = modelCount_;
            // Each host sample completes every model sample whose last tap it is. Example at 44.1
            // to 48 kHz: model samples 0 and 1 both have q = 0, so the first host sample makes
            // two.
            const std::int64_t q = j * h / m;
            if (q > newest) break;
            const std::int64_t remainder = j * h - q * m;
            // Fewer taps near the start keep q - tap at or above host sample 0.
            const int taps = static_cast<int>(std::min<std::int64_t>(hostTaps_, q + 1));
            double sum = 0.0;
            if (!toModelWeights_.empty()) {
                // remainder is a multiple of the gcd and is below modelRate, so remainder / step_
                // is a valid phase.
                const float* weights = toModelWeights_.data() + (remainder / step_) * hostTaps_;
                for (int tap = 0; tap < taps; ++tap)
                    sum +=
                        static_cast<double>(hostRing_[static_cast<std::size_t>((q - tap) & hostMask_)]) * weights[tap];
            } else {
                const double offset = static_cast<double>(remainder) / static_cast<double>(m) - spanHost_;
                for (int tap = 0; tap < taps; ++tap)
                    sum += static_cast<double>(hostRing_[static_cast<std::size_t>((q - tap) & hostMask_)]) *
                           kernel((tap + offset) * hostStep_) * hostScale_;
            }
            modelInput[made++] = static_cast<float>(sum);
            ++modelCount_;
        }
    }
    return made;
}

void RateBridge::fromModel(const float* modelOutput, int modelFrames, float* output, int frames) noexcept {
    if (passesThrough()) {
        std::copy_n(modelOutput, frames, output);
        return;
    }
    // Answers are stored by their own count, so each one lands at its position even when the model
    // answers late.
    for (int i = 0; i < modelFrames; ++i)
        modelRing_[static_cast<std::size_t>((modelDone_++) & modelMask_)] = modelOutput[i];
    const std::int64_t h = hostRate_, m = modelRate_;
    for (int i = 0; i < frames; ++i) {
        // Host sample n sits, in model samples, at (n - latency)·m/h + spanModel.
        const std::int64_t a = (outputCount_++ - latency_) * m;
        const std::int64_t q = floorDivide(a, h);
        const std::int64_t remainder = a - q * h;
        double sum = 0.0;
        if (!fromModelWeights_.empty()) {
            const std::int64_t phase = remainder / step_;
            const std::int64_t last = q + fromModelLast_[static_cast<std::size_t>(phase)];
            const float* weights = fromModelWeights_.data() + phase * modelTaps_;
            // the latency keeps `last` below modelDone_: the model's answers are there
            const int taps = static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(modelTaps_, last + 1)));
            for (int tap = 0; tap < taps; ++tap)
                sum +=
                    static_cast<double>(modelRing_[static_cast<std::size_t>((last - tap) & modelMask_)]) * weights[tap];
        } else {
            const double fraction = static_cast<double>(remainder) / static_cast<double>(h) + spanModel_;
            const std::int64_t last = q + static_cast<std::int64_t>(std::floor(fraction + spanModel_));
            for (int tap = 0; tap < modelTaps_; ++tap) {
                const std::int64_t j = last - tap;
                if (j < 0) break;
                sum += static_cast<double>(modelRing_[static_cast<std::size_t>(j & modelMask_)]) *
                       kernel((static_cast<double>(q - j) + fraction) * modelStep_) * modelScale_;
            }
        }
        output[i] = static_cast<float>(sum);
    }
}

// Zeroed rings stand for silent history, and the counters restart so the next sample in each
// direction is position 0.
void RateBridge::reset() noexcept {
    std::fill(hostRing_.begin(), hostRing_.end(), 0.0f);
    std::fill(modelRing_.begin(), modelRing_.end(), 0.0f);
    hostCount_ = modelCount_ = modelDone_ = outputCount_ = 0;
}

}  // namespace capture
