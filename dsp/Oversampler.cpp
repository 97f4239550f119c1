/*
 * Builds the three half-band designs once and gives each of the two channels its own up and down
 * stages from them, plus a pad ring. upsample runs a channel through the first stagesOf(factor) up
 * stages, alternating between two halves of one shared work buffer. downsample delays the
 * high-rate signal by padOf samples, then runs the down stages from the last one back to the
 * first. setFactor clears every history when the factor or chain delay changes, and latencyOf adds
 * up the same delays that padOf rounds.
 */
#include "dsp/Oversampler.h"

#include <algorithm>

namespace {

/// Kaiser window parameter for about 100 dB of stop-band attenuation (β = 0.1102·(A − 8.7)).
constexpr double stageBeta = 10.06;

}  // namespace

Oversampler::Channel::Channel(const std::array<HalfBandDesign, stageCount>& d, bool wide)
    : up{HalfBandUpsampler(d[0], wide), HalfBandUpsampler(d[1], wide), HalfBandUpsampler(d[2], wide)},
      down{HalfBandDownsampler(d[0], wide), HalfBandDownsampler(d[1], wide), HalfBandDownsampler(d[2], wide)} {}

Oversampler::Oversampler(int frames, bool wide)
    : designs{HalfBandDesign(stageHalves[0], stageBeta), HalfBandDesign(stageHalves[1], stageBeta),
              HalfBandDesign(stageHalves[2], stageBeta)},
      maxFrames(frames < 1 ? 1 : frames) {
    lanes.reserve(channels);
    for (int c = 0; c < channels; ++c) lanes.emplace_back(designs, wide);
    // Each half takes 4·maxFrames, the largest intermediate rate at 8×; the 8× result goes
    // straight to the caller's output.
    work.assign(static_cast<std::size_t>(8 * maxFrames), 0.0);
}

int Oversampler::stagesOf(int factor) noexcept { return factor == 8 ? 3 : factor == 4 ? 2 : factor == 2 ? 1 : 0; }

int Oversampler::padOf(int factor, int chainDelay) noexcept {
    // Stage k (k = 1 .. stages) delays by its filter's delay twice (up and down) at 2^k times the
    // input rate, which is factor / 2^k samples of the high rate each.
    int highRateDelay = chainDelay < 0 ? 0 : chainDelay;
    for (int k = 1; k <= stagesOf(factor); ++k)
        highRateDelay += 2 * (2 * stageHalves[static_cast<std::size_t>(k - 1)] - 1) * (factor >> k);
    // The guard keeps the modulo off zero; such factors have no stages, so the loop above added
    // nothing.
    const int rest = highRateDelay % (factor < 1 ? 1 : factor);
    // Example at 4× with no chain delay: 2·67·2 + 2·15·1 = 298, 298 % 4 = 2, so the pad is 2 and
    // the trip is 300 high-rate samples.
    return rest == 0 ? 0 : factor - rest;
}

int Oversampler::latencyOf(int factor, int chainDelay) noexcept {
    const int stages = stagesOf(factor);
    if (stages == 0) return 0;
    int highRateDelay = padOf(factor, chainDelay) + (chainDelay < 0 ? 0 : chainDelay);
    for (int k = 1; k <= stages; ++k)
        highRateDelay += 2 * (2 * stageHalves[static_cast<std::size_t>(k - 1)] - 1) * (factor >> k);
    // For that example this gives 300 / 4 = 75 input samples; the pad makes the division exact.
    return highRateDelay / factor;
}

void Oversampler::setFactor(int newFactor, int chainDelay) noexcept {
    if (stagesOf(newFactor) == 0) newFactor = 1;
    // Repeating the same settings keeps the filter histories instead of clearing them.
    if (newFactor == currentFactor && chainDelay == currentChainDelay) return;
    currentFactor = newFactor;
    currentChainDelay = chainDelay;
    reset();
}

void Oversampler::reset() noexcept {
    for (Channel& lane : lanes) {
        for (HalfBandUpsampler& stage : lane.up) stage.reset();
        for (HalfBandDownsampler& stage : lane.down) stage.reset();
        lane.pad.fill(0.0);
        lane.padPosition = 0;
    }
}

void Oversampler::upsample(int channel, const double* input, int count, double* output) noexcept {
    Channel& lane = lanes[static_cast<std::size_t>(channel)];
    const int stages = stagesOf(currentFactor);
    if (stages == 0) {
        std::copy_n(input, count, output);
        return;
    }
    // Each stage writes the next rate into one half of the work space, the last one into `output`.
    double* halves[2] = {work.data(), work.data() + 4 * maxFrames};
    const double* from = input;
    int frames = count;
    for (int k = 0; k < stages; ++k) {
        // Alternating halves keeps a stage from reading and writing the same buffer.
        double* to = k + 1 == stages ? output : halves[k % 2];
        lane.up[static_cast<std::size_t>(k)].process(from, frames, to);
        from = to;
        frames *= 2;
    }
}

void Oversampler::downsample(int channel, double* input, int count, double* output) noexcept {
    Channel& lane = lanes[static_cast<std::size_t>(channel)];
    const int stages = stagesOf(currentFactor);
    if (stages == 0) {
        std::copy_n(input, count, output);
        return;
    }
    const int highFrames = count * currentFactor;
    const int pad = padOf(currentFactor, currentChainDelay);
    if (pad > 0) {
        // A ring of `pad` samples delays the high-rate signal by exactly that many.
        for (int i = 0; i < highFrames; ++i) {
            // The slot is read before it is overwritten, which yields exactly pad samples of
            // delay; pad < factor ≤ 8 fits the ring, and reset after any change keeps padPosition
            // below pad.
            const double delayed = lane.pad[static_cast<std::size_t>(lane.padPosition)];
            lane.pad[static_cast<std::size_t>(lane.padPosition)] = input[i];
            lane.padPosition = lane.padPosition + 1 == pad ? 0 : lane.padPosition + 1;
            input[i] = delayed;
        }
    }
    int frames = highFrames / 2;
    for (int k = stages - 1; k >= 0; --k) {
        // Each stage writes over the input buffer, and only the first stage writes to output;
        // frames is the stage's output count, halving each time.
        lane.down[static_cast<std::size_t>(k)].process(input, frames, k == 0 ? output : input);
        frames /= 2;
    }
}
