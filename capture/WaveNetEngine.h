// The WaveNet family: stacks of dilated causal convolutions with gating, bottlenecks, grouped
// convolutions, FiLM conditioning, a conditioning network, head kernels and a post-stack head.
#pragma once

#include "capture/CaptureEngine.h"
#include "capture/NetworkParts.h"

#include <memory>
#include <vector>

namespace capture {

/// A WaveNet that gives all its output channels (the conditioning network of another WaveNet is one).
class WaveNetNetwork {
public:
    WaveNetNetwork(const ModelSpec& model, int maxFrames);
    ~WaveNetNetwork();
    /// Processes up to maxFrames frames of one input row; returns the output rows (stride maxFrames).
    const float* process(const float* input, int frames) noexcept;
    int outputChannels() const noexcept { return outputChannels_; }
    /// Forgets all history (zeros everywhere; not yet the steady state).
    void clear() noexcept;

private:
    class LayerArray;
    int maxFrames_;
    SimdLevel level_;
    int outputChannels_ = 1;
    int lastHeadChannels_ = 1;
    int postHeadWidth_ = 1;
    float headScale_ = 1.0f;
    std::unique_ptr<WaveNetNetwork> conditionNetwork_;
    std::vector<std::unique_ptr<LayerArray>> arrays_;
    std::vector<PointwiseConv> postHead_;
    ActivationSpec postHeadActivation_;
    std::vector<float> postScratch_[2];
};

class WaveNetEngine final : public CaptureEngine {
public:
    explicit WaveNetEngine(const ModelSpec& model);
    void process(const float* input, float* output, int frames) noexcept override;
    void reset() noexcept override;

private:
    WaveNetNetwork network_;
    long settleFrames_;
};

}  // namespace capture
