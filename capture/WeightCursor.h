// Hands out a model's weights in file order to the layers that take them.
#pragma once

#include <cstddef>
#include <vector>

namespace capture {

class WeightCursor {
public:
    explicit WeightCursor(const std::vector<float>& weights) : weights_(weights) {}
    /// The next weight (0 past the end; the reader has already checked the count).
    float next() noexcept { return position_ < weights_.size() ? weights_[position_++] : 0.0f; }
    /// Fills `count` values in order.
    void take(float* out, std::size_t count) noexcept {
        for (std::size_t i = 0; i < count; ++i) out[i] = next();
    }
    std::size_t used() const noexcept { return position_; }

private:
    const std::vector<float>& weights_;
    std::size_t position_ = 0;
};

}  // namespace capture
