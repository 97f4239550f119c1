#include "cabinet/DirectConvolver.h"

#include <algorithm>

#include <stdexcept>

DirectConvolver::DirectConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int taps, int start)
    : taps_(taps), start_(start), end_(start + taps), leftImpulse_(impulseLength), rightImpulse_(impulseLength) {
    if (taps <= 0 || start < 0 || impulseLength > ImpulseLibrary::impulseLength || end_ > impulseLength)
        throw std::invalid_argument("DirectConvolver: taps from start must lie inside the impulse");
    coefficients_.assign(static_cast<std::size_t>(taps), StereoFrame{});
    history_.assign(static_cast<std::size_t>(taps), StereoFrame{});
    selectImpulses(leftModel, rightModel, sampleRate);
    writePosition_ = 0;
}

void DirectConvolver::selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept {
    ImpulseLibrary::selectImpulse(leftImpulse_, leftModel, sampleRate);
    ImpulseLibrary::selectImpulse(rightImpulse_, rightModel, sampleRate);
    for (int i = start_; i < end_; ++i)
        coefficients_[i - start_] = {leftImpulse_[i] * leftImpulse_.gain, rightImpulse_[i] * rightImpulse_.gain};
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
