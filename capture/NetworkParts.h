// The pieces capture networks are built from, working on blocks stored channel by channel
// (row c of a block starts at c * stride). Each sizes its memory when built; their processing
// functions allocate nothing.
#pragma once

#include "cabinet/SimdLevel.h"
#include "capture/CaptureKernels.h"
#include "capture/WeightCursor.h"

#include <vector>

namespace capture {

/// A grouped 1x1 convolution: out[o] = bias[o] + sum over the inputs of o's group of w[o][i] * in[i].
class PointwiseConv {
public:
    PointwiseConv() = default;
    PointwiseConv(int inputs, int outputs, int groups, bool bias, WeightCursor& weights);
    /// Writes (or with `accumulate` adds) `frames` frames of every output row.
    void apply(const float* in, int inStride, float* out, int outStride, int frames, bool accumulate) const noexcept;
    /// Writes out[o] = addend[o] + this convolution of `in` (`out` may be `addend`).
    void applyAdding(const float* in, int inStride, const float* addend, int addendStride, float* out, int outStride,
                     int frames) const noexcept;
    int outputs() const noexcept { return outputs_; }
    int groups() const noexcept { return groups_; }

private:
    friend class DilatedConv;
    int inputs_ = 0, outputs_ = 0, groups_ = 1;
    bool bias_ = false;
    SimdLevel level_ = SimdLevel::baseline;
    std::vector<float> weights_;  ///< per group: [input within the group][output within the group]
    std::vector<float> biases_;
};

/// A causal grouped convolution over a signal's past: out[o][t] = bias[o] + sum over i, k of
/// w[o][i][k] * in[i][t - (kernel - 1 - k) * dilation].
class DilatedConv {
public:
    DilatedConv() = default;
    DilatedConv(int inputs, int outputs, int kernel, int dilation, int groups, bool bias, WeightCursor& weights);
    /// `in` points at frame 0 of the block in a history buffer that holds the past before it.
    void apply(const float* in, int inStride, float* out, int outStride, int frames) const noexcept;
    /// As apply, with `mixer` (a 1x1 convolution of the rows `mixIn`) added into the same sums and
    /// `activation` applied to them; both must be ungrouped (canMix). With `total`, each finished row is
    /// also added into the matching row there.
    void applyMixed(const float* in, int inStride, const PointwiseConv& mixer, const float* mixIn, int mixStride,
                    float* out, int outStride, int frames, SumActivation activation = SumActivation::none,
                    float slope = 0.0f, float* total = nullptr, int totalStride = 0) const noexcept;
    /// Whether applyMixed takes `mixer`.
    bool canMix(const PointwiseConv& mixer) const noexcept {
        return groups_ == 1 && mixer.groups_ == 1 && !mixer.bias_ && mixer.outputs_ == outputs_;
    }
    int history() const noexcept { return (kernel_ - 1) * dilation_; }
    int outputs() const noexcept { return outputs_; }

private:
    int inputs_ = 0, outputs_ = 0, kernel_ = 1, dilation_ = 1, groups_ = 1;
    bool bias_ = false;
    SimdLevel level_ = SimdLevel::baseline;
    std::vector<float> weights_;  ///< per group: [input within the group][tap][output within the group]
    std::vector<float> biases_;
};

/// Rows of a signal with the past the convolutions read: the block being worked on starts at
/// `current()`; `history` frames before it are always readable.
class HistoryBuffer {
public:
    HistoryBuffer() = default;
    HistoryBuffer(int channels, int history, int maxFrames);
    /// Makes room for `frames` new frames (moving the kept past to the front when the end is near).
    void prepare(int frames) noexcept;
    /// Frame 0 of the block for channel 0; channel c is `stride()` further on.
    float* current() noexcept { return data_.data() + position_; }
    int stride() const noexcept { return capacity_; }
    /// Moves past the block just written.
    void advance(int frames) noexcept { position_ += frames; }
    /// Forgets everything (all zeros).
    void clear() noexcept;

private:
    int channels_ = 0, history_ = 0, capacity_ = 0, position_ = 0;
    std::vector<float> data_;
};

/// A feature-wise affine map driven by the condition: x[c] = scale[c](cond) * x[c] + shift[c](cond),
/// scale and shift being a 1x1 convolution of the condition.
class Film {
public:
    Film() = default;
    Film(int conditionSize, int width, bool shift, int groups, int maxFrames, WeightCursor& weights);
    void apply(float* x, int stride, const float* condition, int conditionStride, int frames) noexcept;
    bool active() const noexcept { return width_ > 0; }

private:
    int width_ = 0;
    bool shift_ = false;
    PointwiseConv map_;
    std::vector<float> scratch_;
    int maxFrames_ = 0;
    SimdLevel level_ = SimdLevel::baseline;
};

}  // namespace capture
