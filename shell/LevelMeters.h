// The levels the editor's meters show: each block's peaks of the main input and output, published by
// the audio thread in atomics and taken by the user-interface thread at its own rate. Format-neutral:
// any binding's editor reads the same object.
#pragma once

#include <atomic>
#include <cstdint>

/// Peak levels of two input and two output channels since the last read, and whether an output sample
/// went over full scale. The audio thread only raises the values (a compare-and-swap per channel and
/// block, never a lock); the reader takes them and starts the next period from zero. A mono bus shows
/// its one channel on both meters of its side.
class LevelMeters {
public:
    enum Channel { inputLeft, inputRight, outputLeft, outputRight, channelCount };
    /// An output sample above this magnitude lights the clip light (full scale of a fixed-point converter).
    static constexpr float fullScale = 1.0f;

    /// Audio thread: the input of a block, before the block's output is written (a host may hand the
    /// same buffers in and out). Null channels and non-finite samples count as silence.
    void measureInput(const float* const* channels, std::uint32_t busChannels, std::uint32_t frames) noexcept;
    /// Audio thread: the output of a block; a sample over full scale (or not finite) latches the clip flag.
    void measureOutput(const float* const* channels, std::uint32_t busChannels, std::uint32_t frames) noexcept;

    /// Any thread: the highest magnitude of the channel since the last takePeak of it, then zero.
    float takePeak(Channel channel) noexcept { return peaks[channel].exchange(0.f, std::memory_order_relaxed); }
    /// Any thread: whether an output sample went over full scale since the last takeClip, then false.
    bool takeClip() noexcept { return clipped.exchange(false, std::memory_order_relaxed); }

private:
    /// Raises a channel's peak to `value` unless it is higher already.
    void raise(Channel channel, float value) noexcept;
    /// Measures up to two channels into the pair starting at `first`; returns the block's highest peak.
    float measure(const float* const* channels, std::uint32_t busChannels, std::uint32_t frames,
                  Channel first) noexcept;

    std::atomic<float> peaks[channelCount] = {};
    std::atomic<bool> clipped{false};
    static_assert(std::atomic<float>::is_always_lock_free, "the audio thread publishes without locks");
};
