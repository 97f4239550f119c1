// Carries a host-rate signal to a model's own rate and the model's output back, with a fixed delay.
//
// Both directions interpolate with the same windowed-sinc kernel (a Kaiser window over
// `zeroCrossings` zero crossings each side) whose cutoff lies below the lower rate's Nyquist
// frequency. Every model sample and every host sample sits at an exact position worked out from
// whole-number sample counters, so the result does not depend on how the signal is split into
// blocks, and the whole round trip is a delay of exactly latency() host samples (for a model that
// passes its input through). At equal rates nothing is resampled and nothing is delayed.
#pragma once

#include <cstdint>
#include <vector>

namespace capture {

class RateBridge {
public:
    static constexpr int zeroCrossings = 16;     ///< kernel half-width, in zero crossings
    static constexpr double cutoffShare = 0.45;  ///< cutoff as a share of the lower rate
    static constexpr int tablePoints = 512;      ///< kernel points per zero crossing
    /// Most tap weights kept per direction: when the rates' ratio repeats its positions within this
    /// (as 44.1 kHz to 48 kHz does every 160 samples), every position's weights are worked out once;
    /// otherwise each tap interpolates the kernel's table.
    static constexpr long maxPhaseWeights = 1L << 18;

    /// Loader thread: a bridge between `hostRate` and `modelRate` (whole hertz, 8000 and up) for host
    /// blocks of up to `maxFrames`, whose model may hold back up to `modelSlack` of its answers (they
    /// come with a later block; the latency covers them). Allocates.
    RateBridge(int hostRate, int modelRate, int maxFrames, int modelSlack = 0);

    /// Whether the rates are equal (the bridge then does nothing and the model takes host samples).
    bool passesThrough() const noexcept { return hostRate_ == modelRate_; }
    /// The delay of the round trip in host samples; 0 when passing through.
    int latency() const noexcept { return latency_; }
    /// The most model samples one host block of maxFrames can give.
    int maxModelFrames() const noexcept { return maxModelFrames_; }

    /// Audio thread: `frames` host samples in; writes the model samples they complete to `modelInput`
    /// (room for maxModelFrames) and returns their count.
    int toModel(const float* input, int frames, float* modelInput) noexcept;
    /// Audio thread: the model's next `modelFrames` answers, in the order toModel gave their samples
    /// (at most modelSlack behind it), then the next `frames` host samples out (the same count as went
    /// into toModel).
    void fromModel(const float* modelOutput, int modelFrames, float* output, int frames) noexcept;
    /// Audio thread: forgets every sample (the history is silence) and restarts the counters.
    void reset() noexcept;

private:
    /// The kernel at `x` zero crossings from its centre (0 beyond the window), from the table.
    float kernel(double x) const noexcept;

    int hostRate_, modelRate_;
    double spanHost_ = 0.0;                      ///< the kernel's half-width in host samples
    double spanModel_ = 0.0;                     ///< the same in model samples
    double hostStep_ = 0.0;                      ///< zero crossings per host sample
    double modelStep_ = 0.0;                     ///< zero crossings per model sample
    double hostScale_ = 0.0, modelScale_ = 0.0;  ///< tap weights' scale per direction (unit gain at 0 Hz)
    int hostTaps_ = 0, modelTaps_ = 0;           ///< taps looked at per output sample
    int latency_ = 0;
    int maxModelFrames_ = 0;
    std::vector<float> table_;  ///< the kernel from 0 to zeroCrossings, tablePoints per crossing
    long step_ = 1;             ///< the rates' greatest common divisor
    /// Per position (phase) of a model sample among the host samples, its hostTaps weights (empty
    /// when there are too many positions); likewise per position of a host sample among the model
    /// samples, its modelTaps weights and where its last tap lies.
    std::vector<float> toModelWeights_, fromModelWeights_;
    std::vector<int> fromModelLast_;

    // state
    std::vector<float> hostRing_, modelRing_;
    std::int64_t hostMask_ = 0, modelMask_ = 0;
    std::int64_t hostCount_ = 0;    ///< host samples taken in
    std::int64_t modelCount_ = 0;   ///< model samples made
    std::int64_t modelDone_ = 0;    ///< model answers taken in
    std::int64_t outputCount_ = 0;  ///< host samples given out
};

}  // namespace capture
