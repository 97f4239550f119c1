// Runs a signal at 2, 4 or 8 times its rate: a cascade of linear-phase half-band stages up, and the
// same stages down, with a short delay making the round trip a whole number of input samples.
#pragma once

#include "dsp/HalfBandStage.h"

#include <array>
#include <vector>

/// Up- and downsampling of up to two channels by 1, 2, 4 or 8. Each doubling is one half-band
/// stage (HalfBandStage.h): flat within 0.001 dB to 0.45 of the input rate, at least 90 dB down
/// from 0.55 of it (what folds back below 0.45 of the input rate), linear in phase so the round trip
/// is a pure delay of `latency()` input samples. Everything is sized at construction for `maxFrames`
/// input frames per call at 8×; `setFactor`, `upsample` and `downsample` allocate nothing and give the
/// same samples however a stream is split into calls. Audio thread, or processing stopped.
class Oversampler {
public:
    static constexpr int maxFactor = 8;
    static constexpr int channels = 2;

    /// Sized for `maxFrames` input frames per call, at factor 1. `wide`: the stages' branches run on
    /// AVX2 with fused multiply-adds (the caller checks the processor first); the baseline (SSE2)
    /// otherwise. The two differ only in rounding.
    explicit Oversampler(int maxFrames, bool wide = false);
    Oversampler(const Oversampler&) = delete;
    Oversampler& operator=(const Oversampler&) = delete;

    /// 1, 2, 4 or 8 (anything else counts as 1); clears every history when the factor or the chain
    /// delay changes. `chainDelay`: whole high-rate samples by which what runs between the up- and
    /// the downsampling delays the signal; the pad rounds the whole trip to whole input samples.
    void setFactor(int newFactor, int chainDelay = 0) noexcept;
    /// The factor in use.
    int factor() const noexcept { return currentFactor; }
    /// Clears every history.
    void reset() noexcept;
    /// `count` (≤ maxFrames) samples of `input` to factor·`count` samples of `output` at the high rate.
    void upsample(int channel, const double* input, int count, double* output) noexcept;
    /// factor·`count` samples of `input` (overwritten as work space) to `count` samples of `output`.
    void downsample(int channel, double* input, int count, double* output) noexcept;
    /// The round trip's delay in input samples at a factor (0 at 1): the stages' delays, the chain's
    /// (high-rate samples, as for setFactor) and the pad.
    static int latencyOf(int factor, int chainDelay = 0) noexcept;

private:
    static constexpr int stageCount = 3;
    /// The stages' side-tap pairs, host rate ↔ 2× first; later stages have wider transition bands.
    static constexpr std::array<int, stageCount> stageHalves{34, 8, 5};
    /// Samples at the high rate that round the trip up to whole input samples.
    static int padOf(int factor, int chainDelay) noexcept;
    static int stagesOf(int factor) noexcept;

    struct Channel {
        Channel(const std::array<HalfBandDesign, stageCount>& designs, bool wide);
        std::array<HalfBandUpsampler, stageCount> up;
        std::array<HalfBandDownsampler, stageCount> down;
        std::array<double, maxFactor> pad{};  ///< ring of the pad delay at the high rate (< factor)
        int padPosition = 0;
    };

    std::array<HalfBandDesign, stageCount> designs;
    std::vector<Channel> lanes;
    std::vector<double> work;  ///< two halves of 4·maxFrames for the intermediate rates
    int maxFrames = 0;
    int currentFactor = 1;
    int currentChainDelay = 0;
};
