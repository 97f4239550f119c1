/*
 * The ring is a power of two so taps wrap by mask; setDelay only records the request, which
 * process applies at the next sample once no crossfade is running.
 */
#include "cabinet/user/FadingDelay.h"

#include <algorithm>

namespace {

int ringSizeFor(int longestDelay) {
    int size = 2;
    while (size < longestDelay + 1) size *= 2;
    return size;
}

}  // namespace

FadingDelay::FadingDelay(int longestDelay)
    : ring_(static_cast<std::size_t>(ringSizeFor(longestDelay)), 0.0),
      mask_(ringSizeFor(longestDelay) - 1),
      longest_(longestDelay) {}

void FadingDelay::setDelay(int delay, int fadeSamples) noexcept {
    wanted_ = std::clamp(delay, 0, longest_);
    fadeOnNext_ = std::max(fadeSamples, 0);
}

void FadingDelay::restart(int delay) noexcept {
    std::fill(ring_.begin(), ring_.end(), 0.0);
    wanted_ = current_ = previous_ = std::clamp(delay, 0, longest_);
    fadeLeft_ = fadeLength_ = 0;
}
