// The recurrent and plain convolutional capture families, and the container that holds others.
#pragma once

#include "capture/CaptureEngine.h"
#include "capture/NetworkParts.h"

#include <memory>
#include <vector>

namespace capture {

/// Stacked LSTM cells with a linear head; the file gives each cell's starting state.
class LstmEngine final : public CaptureEngine {
public:
    explicit LstmEngine(const ModelSpec& model);
    void process(const float* input, float* output, int frames) noexcept override;
    void reset() noexcept override;

private:
    struct Cell {
        int inputs = 1;
        /// Baseline: [4 * hidden][inputs + hidden] (gates i, f, g, o) and [4 * hidden]; wide path: as
        /// LstmStepTask packs them.
        std::vector<float> weights, biases;
        /// The state, padded to whole blocks of eight on the wide path.
        std::vector<float> settledHidden, settledCell;
        std::vector<float> hidden, cell, joined, gates, newHidden;
    };
    float step(float x) noexcept;
    SimdLevel level_;
    int hiddenSize_;
    int blocks_ = 0;
    std::vector<Cell> cells_;
    std::vector<float> headWeights_;
    float headBias_ = 0.0f;
};

/// Dilated convolutions of kernel 2 with optional batch normalisation, then a linear head.
class ConvNetEngine final : public CaptureEngine {
public:
    explicit ConvNetEngine(const ModelSpec& model);
    void process(const float* input, float* output, int frames) noexcept override;
    void reset() noexcept override;

private:
    struct Block {
        DilatedConv conv;
        HistoryBuffer input;
        std::vector<float> scale, offset;  ///< batch normalisation folded into one affine map
    };
    const float* run(const float* input, int frames) noexcept;
    SimdLevel level_;
    ActivationSpec activation_;
    int channels_;
    std::vector<Block> blocks_;
    PointwiseConv head_;
    std::vector<float> scratch_[2];
    long settleFrames_;
};

/// A causal FIR filter with optional bias.
class LinearEngine final : public CaptureEngine {
public:
    explicit LinearEngine(const ModelSpec& model);
    void process(const float* input, float* output, int frames) noexcept override;
    void reset() noexcept override;

private:
    DilatedConv filter_;
    HistoryBuffer history_;
    long settleFrames_;
};

}  // namespace capture
