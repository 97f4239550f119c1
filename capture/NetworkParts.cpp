/*
 * Builds grouped 1x1 and dilated convolutions by pulling their weights from a WeightCursor and
 * reordering them into kernel order, then runs them group by group through convolveRows or
 * convolve at the SIMD level fixed when built. Each constructor takes all convolution weights
 * first, then the biases, so the cursor must be laid out in that order. HistoryBuffer keeps each
 * channel's past in one row of `capacity_` floats and slides the kept past to the front only when
 * a block would overrun the row. Film uses a biased PointwiseConv to turn the condition into scale
 * (and shift) rows in its scratch, then rewrites the signal rows in place.
 */
#include "capture/NetworkParts.h"

#include "capture/CaptureKernels.h"

#include <algorithm>
#include <cstring>

namespace capture {

namespace {

/// Reads a grouped convolution's weights, stored in the file as [output][input within the group][tap],
/// into the kernels' order: per group, [input within the group][tap][output within the group].
std::vector<float> readGroupedWeights(int inputs, int outputs, int taps, int groups, WeightCursor& cursor) {
    // Example: inputs 4, outputs 6, groups 2 give inPerGroup 2 and outPerGroup 3, so the vector
    // holds 6 * 2 * taps floats, the same as groups * inPerGroup * taps * outPerGroup.
    const int inPerGroup = inputs / groups, outPerGroup = outputs / groups;
    std::vector<float> weights(static_cast<std::size_t>(outputs) * static_cast<std::size_t>(inPerGroup) *
                               static_cast<std::size_t>(taps));
    for (int o = 0; o < outputs; ++o) {
        // The cursor yields weights in file order (output, then input, then tap). Output 4 with
        // outPerGroup 3 is group 1, position 1: its block starts at 1 * 3 * 2 * taps, and input i,
        // tap k lands at (i * taps + k) * 3 + 1, so one (input, tap) pair's outputs sit side by
        // side.
        const int group = o / outPerGroup, within = o % outPerGroup;
        float* block = weights.data() + static_cast<std::ptrdiff_t>(group) * outPerGroup * inPerGroup * taps;
        for (int i = 0; i < inPerGroup; ++i)
            for (int k = 0; k < taps; ++k)
                block[static_cast<std::ptrdiff_t>(i * taps + k) * outPerGroup + within] = cursor.next();
    }
    return weights;
}

}  // namespace

PointwiseConv::PointwiseConv(int inputs, int outputs, int groups, bool bias, WeightCursor& weights)
    : inputs_(inputs), outputs_(outputs), groups_(groups), bias_(bias), level_(captureSimdLevel()) {
    // With one tap the layout per group becomes [input][output], as `weights_` expects.
    weights_ = readGroupedWeights(inputs, outputs, 1, groups, weights);
    // Zero-filled even without bias; apply then passes nullptr instead of these zeros.
    biases_.assign(static_cast<std::size_t>(outputs), 0.0f);
    if (bias) weights.take(biases_.data(), biases_.size());
}

void PointwiseConv::apply(const float* in, int inStride, float* out, int outStride, int frames,
                          bool accumulate) const noexcept {
    const int inPerGroup = inputs_ / groups_, outPerGroup = outputs_ / groups_;
    // Group g reads the inPerGroup input rows from row g * inPerGroup onward and writes its
    // outPerGroup rows from row g * outPerGroup; one tap with spacing 0 makes this a pure 1x1
    // convolution.
    for (int g = 0; g < groups_; ++g)
        convolveRows(level_, in + static_cast<std::ptrdiff_t>(g) * inPerGroup * inStride, inStride, inPerGroup, 1, 0,
                     weights_.data() + static_cast<std::ptrdiff_t>(g) * inPerGroup * outPerGroup,
                     bias_ ? biases_.data() + g * outPerGroup : nullptr, outPerGroup,
                     out + static_cast<std::ptrdiff_t>(g) * outPerGroup * outStride, outStride, frames, accumulate);
}

void PointwiseConv::applyAdding(const float* in, int inStride, const float* addend, int addendStride, float* out,
                                int outStride, int frames) const noexcept {
    const int inPerGroup = inputs_ / groups_, outPerGroup = outputs_ / groups_;
    for (int g = 0; g < groups_; ++g) {
        ConvolutionTask task;
        task.in = in + static_cast<std::ptrdiff_t>(g) * inPerGroup * inStride;
        task.inStride = inStride;
        task.inputs = inPerGroup;
        task.weights = weights_.data() + static_cast<std::ptrdiff_t>(g) * inPerGroup * outPerGroup;
        task.bias = bias_ ? biases_.data() + g * outPerGroup : nullptr;
        // The addend rows are offset exactly as the out rows, which is what lets `out` and
        // `addend` be the same block.
        task.addend = addend + static_cast<std::ptrdiff_t>(g) * outPerGroup * addendStride;
        task.addendStride = addendStride;
        task.outputs = outPerGroup;
        task.out = out + static_cast<std::ptrdiff_t>(g) * outPerGroup * outStride;
        task.outStride = outStride;
        task.frames = frames;
        convolve(level_, task);
    }
}

DilatedConv::DilatedConv(int inputs, int outputs, int kernel, int dilation, int groups, bool bias,
                         WeightCursor& weights)
    : inputs_(inputs),
      outputs_(outputs),
      kernel_(kernel),
      dilation_(dilation),
      groups_(groups),
      bias_(bias),
      level_(captureSimdLevel()) {
    weights_ = readGroupedWeights(inputs, outputs, kernel, groups, weights);
    biases_.assign(static_cast<std::size_t>(outputs), 0.0f);
    if (bias) weights.take(biases_.data(), biases_.size());
}

void DilatedConv::apply(const float* in, int inStride, float* out, int outStride, int frames) const noexcept {
    const int inPerGroup = inputs_ / groups_, outPerGroup = outputs_ / groups_;
    for (int g = 0; g < groups_; ++g)
        convolveRows(level_, in + static_cast<std::ptrdiff_t>(g) * inPerGroup * inStride, inStride, inPerGroup, kernel_,
                     dilation_, weights_.data() + static_cast<std::ptrdiff_t>(g) * inPerGroup * kernel_ * outPerGroup,
                     bias_ ? biases_.data() + g * outPerGroup : nullptr, outPerGroup,
                     out + static_cast<std::ptrdiff_t>(g) * outPerGroup * outStride, outStride, frames, false);
}

void DilatedConv::applyMixed(const float* in, int inStride, const PointwiseConv& mixer, const float* mixIn,
                             int mixStride, float* out, int outStride, int frames, SumActivation activation,
                             float slope, float* total, int totalStride) const noexcept {
    // No per-group offsets are taken here, so this relies on canMix having held: both convolutions
    // are single-group, and the mixer has no bias, so only this convolution's biases enter the
    // sums.
    ConvolutionTask task;
    task.in = in;
    task.inStride = inStride;
    task.inputs = inputs_;
    task.taps = kernel_;
    task.spacing = dilation_;
    task.weights = weights_.data();
    task.mixIn = mixIn;
    task.mixStride = mixStride;
    task.mixInputs = mixer.inputs_;
    task.mixWeights = mixer.weights_.data();
    task.bias = bias_ ? biases_.data() : nullptr;
    task.outputs = outputs_;
    task.out = out;
    task.outStride = outStride;
    task.frames = frames;
    task.activation = activation;
    task.slope = slope;
    task.total = total;
    task.totalStride = totalStride;
    convolve(level_, task);
}

// Example: history 6, maxFrames 64 give capacity 6 + 256 = 262 frames per row. Starting at
// `history` means the first block's past reads as zeros.
HistoryBuffer::HistoryBuffer(int channels, int history, int maxFrames)
    : channels_(channels),
      history_(history),
      capacity_(history + std::max(4 * maxFrames, history)),
      position_(history) {
    data_.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(capacity_), 0.0f);
}

void HistoryBuffer::prepare(int frames) noexcept {
    // Example with capacity 262 and history 6: at position 260 a 64-frame block needs 324 > 262,
    // so frames 254..259 move to 0..5 and the block starts at 6. A block of at most maxFrames
    // always fits after this, since capacity - history >= 4 * maxFrames.
    if (position_ + frames <= capacity_) return;
    for (int c = 0; c < channels_; ++c) {
        float* row = data_.data() + static_cast<std::ptrdiff_t>(c) * capacity_;
        std::memmove(row, row + position_ - history_, static_cast<std::size_t>(history_) * sizeof(float));
    }
    position_ = history_;
}

void HistoryBuffer::clear() noexcept {
    std::fill(data_.begin(), data_.end(), 0.0f);
    // Resetting the position along with the zeros makes the next block's past silent.
    position_ = history_;
}

Film::Film(int conditionSize, int width, bool shift, int groups, int maxFrames, WeightCursor& weights)
    : width_(width),
      shift_(shift),
      map_(conditionSize, (shift ? 2 : 1) * width, groups, true, weights),
      maxFrames_(maxFrames),
      level_(captureSimdLevel()) {
    // Rows 0..width-1 of the map output are the scales and rows width..2*width-1 the shifts. Each
    // scratch row is maxFrames long.
    scratch_.assign(static_cast<std::size_t>(map_.outputs()) * static_cast<std::size_t>(maxFrames), 0.0f);
}

void Film::apply(float* x, int stride, const float* condition, int conditionStride, int frames) noexcept {
    // The scratch row stride is maxFrames_, so `frames` must not exceed the maxFrames given when
    // built.
    map_.apply(condition, conditionStride, scratch_.data(), maxFrames_, frames, false);
    for (int c = 0; c < width_; ++c) {
        float* row = x + static_cast<std::ptrdiff_t>(c) * stride;
        const float* scale = scratch_.data() + static_cast<std::ptrdiff_t>(c) * maxFrames_;
        const float* offset = shift_ ? scratch_.data() + static_cast<std::ptrdiff_t>(width_ + c) * maxFrames_ : nullptr;
        scaleRow(level_, row, scale, offset, frames);
    }
}

}  // namespace capture
