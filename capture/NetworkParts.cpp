#include "capture/NetworkParts.h"

#include <algorithm>
#include <cstring>

namespace capture {

PointwiseConv::PointwiseConv(int inputs, int outputs, int groups, bool bias, WeightCursor& weights)
    : inputs_(inputs), outputs_(outputs), groups_(groups), bias_(bias) {
    weights_.resize(static_cast<std::size_t>(outputs) * static_cast<std::size_t>(inputs / groups));
    weights.take(weights_.data(), weights_.size());
    biases_.assign(static_cast<std::size_t>(outputs), 0.0f);
    if (bias) weights.take(biases_.data(), biases_.size());
}

void PointwiseConv::apply(const float* in, int inStride, float* out, int outStride, int frames,
                          bool accumulate) const noexcept {
    const int inPerGroup = inputs_ / groups_, outPerGroup = outputs_ / groups_;
    for (int o = 0; o < outputs_; ++o) {
        float* y = out + static_cast<std::ptrdiff_t>(o) * outStride;
        if (!accumulate) {
            const float b = biases_[static_cast<std::size_t>(o)];
            for (int t = 0; t < frames; ++t) y[t] = b;
        } else if (bias_) {
            const float b = biases_[static_cast<std::size_t>(o)];
            for (int t = 0; t < frames; ++t) y[t] += b;
        }
        const int firstInput = (o / outPerGroup) * inPerGroup;
        const float* w = weights_.data() + static_cast<std::ptrdiff_t>(o) * inPerGroup;
        for (int i = 0; i < inPerGroup; ++i) {
            const float* x = in + static_cast<std::ptrdiff_t>(firstInput + i) * inStride;
            const float wi = w[i];
            for (int t = 0; t < frames; ++t) y[t] += wi * x[t];
        }
    }
}

DilatedConv::DilatedConv(int inputs, int outputs, int kernel, int dilation, int groups, bool bias,
                         WeightCursor& weights)
    : inputs_(inputs), outputs_(outputs), kernel_(kernel), dilation_(dilation), groups_(groups), bias_(bias) {
    weights_.resize(static_cast<std::size_t>(outputs) * static_cast<std::size_t>(inputs / groups) *
                    static_cast<std::size_t>(kernel));
    weights.take(weights_.data(), weights_.size());
    biases_.assign(static_cast<std::size_t>(outputs), 0.0f);
    if (bias) weights.take(biases_.data(), biases_.size());
}

void DilatedConv::apply(const float* in, int inStride, float* out, int outStride, int frames) const noexcept {
    const int inPerGroup = inputs_ / groups_, outPerGroup = outputs_ / groups_;
    for (int o = 0; o < outputs_; ++o) {
        float* y = out + static_cast<std::ptrdiff_t>(o) * outStride;
        const float b = biases_[static_cast<std::size_t>(o)];
        for (int t = 0; t < frames; ++t) y[t] = b;
        const int firstInput = (o / outPerGroup) * inPerGroup;
        const float* w = weights_.data() + static_cast<std::ptrdiff_t>(o) * inPerGroup * kernel_;
        for (int i = 0; i < inPerGroup; ++i) {
            const float* xi = in + static_cast<std::ptrdiff_t>(firstInput + i) * inStride;
            for (int k = 0; k < kernel_; ++k) {
                const float* x = xi - static_cast<std::ptrdiff_t>(kernel_ - 1 - k) * dilation_;
                const float wk = w[i * kernel_ + k];
                for (int t = 0; t < frames; ++t) y[t] += wk * x[t];
            }
        }
    }
}

HistoryBuffer::HistoryBuffer(int channels, int history, int maxFrames)
    : channels_(channels), history_(history), capacity_(history + std::max(4 * maxFrames, history)),
      position_(history) {
    data_.assign(static_cast<std::size_t>(channels) * static_cast<std::size_t>(capacity_), 0.0f);
}

void HistoryBuffer::prepare(int frames) noexcept {
    if (position_ + frames <= capacity_) return;
    for (int c = 0; c < channels_; ++c) {
        float* row = data_.data() + static_cast<std::ptrdiff_t>(c) * capacity_;
        std::memmove(row, row + position_ - history_, static_cast<std::size_t>(history_) * sizeof(float));
    }
    position_ = history_;
}

void HistoryBuffer::clear() noexcept {
    std::fill(data_.begin(), data_.end(), 0.0f);
    position_ = history_;
}

Film::Film(int conditionSize, int width, bool shift, int groups, int maxFrames, WeightCursor& weights)
    : width_(width), shift_(shift), map_(conditionSize, (shift ? 2 : 1) * width, groups, true, weights),
      maxFrames_(maxFrames) {
    scratch_.assign(static_cast<std::size_t>(map_.outputs()) * static_cast<std::size_t>(maxFrames), 0.0f);
}

void Film::apply(float* x, int stride, const float* condition, int conditionStride, int frames) noexcept {
    map_.apply(condition, conditionStride, scratch_.data(), maxFrames_, frames, false);
    for (int c = 0; c < width_; ++c) {
        float* row = x + static_cast<std::ptrdiff_t>(c) * stride;
        const float* scale = scratch_.data() + static_cast<std::ptrdiff_t>(c) * maxFrames_;
        if (shift_) {
            const float* offset = scratch_.data() + static_cast<std::ptrdiff_t>(width_ + c) * maxFrames_;
            for (int t = 0; t < frames; ++t) row[t] = row[t] * scale[t] + offset[t];
        } else {
            for (int t = 0; t < frames; ++t) row[t] *= scale[t];
        }
    }
}

}  // namespace capture
