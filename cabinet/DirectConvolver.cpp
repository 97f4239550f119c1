#include "cabinet/DirectConvolver.h"

#include "cabinet/ResampledImpulses.h"

#include <algorithm>

#include <stdexcept>

DirectConvolver::DirectConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int taps, int start,
                                 int largestScale)
    : baseTaps_(taps),
      baseStart_(start),
      largestScale_(largestScale),
      taps_(taps),
      start_(start),
      end_(start + taps),
      leftImpulse_(impulseLength),
      rightImpulse_(impulseLength) {
    if (taps <= 0 || start < 0 || largestScale < 1 || impulseLength > ImpulseLibrary::impulseLength ||
        end_ > impulseLength)
        throw std::invalid_argument("DirectConvolver: taps from start must lie inside the impulse");
    coefficients_.assign(static_cast<std::size_t>(taps) * static_cast<std::size_t>(largestScale), StereoFrame{});
    history_.assign(coefficients_.size(), StereoFrame{});
    selectImpulses(leftModel, rightModel, sampleRate);
    writePosition_ = 0;
}

bool DirectConvolver::setScale(int scale) noexcept {
    if (scale < 1 || scale > largestScale_) return false;
    taps_ = baseTaps_ * scale;
    start_ = baseStart_ * scale;
    end_ = start_ + taps_;
    std::fill(coefficients_.begin(), coefficients_.end(), StereoFrame{});
    clear();
    return true;
}

namespace {

/// Sample i of a bound table times its band gain; zero past the table's end.
double scaledSample(const ImpulseBuffer& impulse, int i) noexcept {
    return i < impulse.length ? impulse[i] * impulse.gain : 0.0;
}

}  // namespace

void DirectConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulse(resampled_, leftImpulse_, leftModel, sampleRate);
    selectImpulse(resampled_, rightImpulse_, rightModel, sampleRate);
    for (int i = start_; i < end_; ++i)
        coefficients_[i - start_] = {scaledSample(leftImpulse_, i), scaledSample(rightImpulse_, i)};
}

void DirectConvolver::reset(int leftModel, int rightModel, int sampleRate) noexcept {
    selectImpulses(leftModel, rightModel, sampleRate);
    writePosition_ = 0;
}

void DirectConvolver::clear() noexcept {
    std::fill(history_.begin(), history_.end(), StereoFrame{});
    writePosition_ = 0;
    leftOutput_ = 0.0;
    rightOutput_ = 0.0;
}
