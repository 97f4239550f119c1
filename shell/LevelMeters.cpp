#include "shell/LevelMeters.h"

#include <algorithm>
#include <cmath>

namespace {

/// The block's highest magnitude of one channel; NaN and infinities count as silence here, the
/// output's clip check catches them separately.
float blockPeak(const float* samples, std::uint32_t frames) noexcept {
    float peak = 0.f;
    if (samples == nullptr) return peak;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const float magnitude = std::fabs(samples[i]);
        if (magnitude > peak && std::isfinite(magnitude)) peak = magnitude;
    }
    return peak;
}

/// Whether any sample is over full scale or not finite.
bool overFullScale(const float* samples, std::uint32_t frames) noexcept {
    if (samples == nullptr) return false;
    for (std::uint32_t i = 0; i < frames; ++i)
        if (!(std::fabs(samples[i]) <= LevelMeters::fullScale)) return true;
    return false;
}

}  // namespace

void LevelMeters::raise(Channel channel, float value) noexcept {
    float current = peaks[channel].load(std::memory_order_relaxed);
    while (value > current && !peaks[channel].compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

float LevelMeters::measure(const float* const* channels, std::uint32_t channelCount, std::uint32_t frames,
                           Channel first) noexcept {
    if (channels == nullptr || channelCount == 0) return 0.f;
    const float left = blockPeak(channels[0], frames);
    const float right = channelCount > 1 ? blockPeak(channels[1], frames) : left;
    raise(first, left);
    raise(static_cast<Channel>(first + 1), right);
    return std::max(left, right);
}

void LevelMeters::measureInput(const float* const* channels, std::uint32_t channelCount,
                               std::uint32_t frames) noexcept {
    measure(channels, channelCount, frames, inputLeft);
}

void LevelMeters::measureOutput(const float* const* channels, std::uint32_t channelCount,
                                std::uint32_t frames) noexcept {
    measure(channels, channelCount, frames, outputLeft);
    if (channels == nullptr) return;
    bool over = false;
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(channelCount, 2) && !over; ++c)
        over = overFullScale(channels[c], frames);
    if (over) clipped.store(true, std::memory_order_relaxed);
}
