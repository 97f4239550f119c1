/*
 * Measures each block's per-channel peaks and output overs with SSE, four samples per step plus a
 * scalar tail, and publishes the results into LevelMeters' atomics. measure takes up to two
 * channels of a bus, showing a mono channel on both meters, and raises the stored peaks with a
 * lock-free compare-and-swap; measureOutput adds a full-scale scan that latches the clip flag.
 */
#include "shell/LevelMeters.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <emmintrin.h>

namespace {

/// The block's highest magnitude of one channel; NaN and infinities count as silence here, the
/// output's clip check catches them separately. Four samples at a time without branches: meters run
/// on every block.
float blockPeak(const float* samples, std::uint32_t frames) noexcept {
    if (samples == nullptr) return 0.f;
    // -0.f has only the sign bit set, so andnot with it clears the sign and yields magnitudes.
    const __m128 signBits = _mm_set1_ps(-0.f);
    const __m128 largest = _mm_set1_ps(std::numeric_limits<float>::max());
    __m128 peaks = _mm_setzero_ps();
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4) {
        const __m128 magnitude = _mm_andnot_ps(signBits, _mm_loadu_ps(samples + i));
        // NaN and infinity fail the comparison and count as 0
        peaks = _mm_max_ps(peaks, _mm_and_ps(magnitude, _mm_cmple_ps(magnitude, largest)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, peaks);
    // Folds the four lanes; the scalar loop then takes the leftover frames, e.g. 10 frames: 8 in
    // vectors, 2 here.
    float peak = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
    for (; i < frames; ++i) {
        const float magnitude = std::fabs(samples[i]);
        if (magnitude > peak && std::isfinite(magnitude)) peak = magnitude;
    }
    return peak;
}

/// Whether any sample is over full scale or not finite.
bool overFullScale(const float* samples, std::uint32_t frames) noexcept {
    if (samples == nullptr) return false;
    const __m128 signBits = _mm_set1_ps(-0.f);
    const __m128 limit = _mm_set1_ps(LevelMeters::fullScale);
    // All bits set: a lane stays set only while every sample it saw compared <= fullScale, and NaN
    // always compares false.
    __m128 within = _mm_castsi128_ps(_mm_set1_epi32(-1));
    std::uint32_t i = 0;
    for (; i + 4 <= frames; i += 4)
        within = _mm_and_ps(within, _mm_cmple_ps(_mm_andnot_ps(signBits, _mm_loadu_ps(samples + i)), limit));
    // Any lane that failed returns at once, before the scalar tail is looked at.
    if (_mm_movemask_ps(within) != 0xF) return true;
    for (; i < frames; ++i)
        if (!(std::fabs(samples[i]) <= LevelMeters::fullScale)) return true;
    return false;
}

}  // namespace

void LevelMeters::raise(Channel channel, float value) noexcept {
    float current = peaks[channel].load(std::memory_order_relaxed);
    // On failure compare_exchange_weak reloads current, so the loop retries until the stored peak
    // already reaches value or the swap lands; 0.5 against a stored 0.7 stores nothing.
    while (value > current && !peaks[channel].compare_exchange_weak(current, value, std::memory_order_relaxed)) {
    }
}

float LevelMeters::measure(const float* const* channels, std::uint32_t busChannels, std::uint32_t frames,
                           Channel first) noexcept {
    if (channels == nullptr || busChannels == 0) return 0.f;
    const float left = blockPeak(channels[0], frames);
    const float right = busChannels > 1 ? blockPeak(channels[1], frames) : left;
    raise(first, left);
    raise(static_cast<Channel>(first + 1), right);
    return std::max(left, right);
}

void LevelMeters::measureInput(const float* const* channels, std::uint32_t busChannels, std::uint32_t frames) noexcept {
    measure(channels, busChannels, frames, inputLeft);
}

void LevelMeters::measureOutput(const float* const* channels, std::uint32_t busChannels,
                                std::uint32_t frames) noexcept {
    measure(channels, busChannels, frames, outputLeft);
    if (channels == nullptr) return;
    bool over = false;
    // Only the first two channels are checked, matching the two output meters; the loop stops at
    // the first over.
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(busChannels, 2) && !over; ++c)
        over = overFullScale(channels[c], frames);
    if (over) clipped.store(true, std::memory_order_relaxed);
}
