// What the host hears of a bypassed plug-in: the input delayed by the plug-in's latency, reached and
// left through a short crossfade.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

/// The dry path of the bypass switch. It remembers the last input frames of the main bus, so that a
/// bypassed block can be the input delayed by the latency the host compensates (a track does not jump
/// when bypass is toggled); a switch fades between the amplifier's output and that delayed input over
/// `fadeSeconds` with a raised-cosine curve instead of jumping. Buffers are sized at construction.
/// Threads: `prepare` while processing is stopped; everything else on the audio thread.
class BypassPath {
public:
    static constexpr std::uint32_t channelCount = 2;     ///< main-bus channels the dry path carries
    static constexpr std::uint32_t longestDelay = 2047;  ///< frames; the largest latency it can delay by
    static constexpr std::uint32_t stepFrames = 256;     ///< frames per step while the dry path sounds
    static constexpr double fadeSeconds = 0.005;

    /// Sized for the longest delay; prepared for 44.1 kHz, not bypassed.
    BypassPath();

    /// Processing stopped: forgets the remembered input, sets the fade length for `sampleRate` and
    /// settles on `bypassed`; the first block after this takes its switch position without a fade.
    void prepare(double sampleRate, bool bypassed) noexcept;

    /// Whether a block with the switch at `bypassed` needs the dry path (bypassed, or fading); when
    /// not, `remember` the input and let the amplifier process the block as usual. Adopts the switch
    /// position at once on the first block after `prepare`.
    bool needsDryPath(bool bypassed) noexcept;
    /// Whether the amplifier's output is heard in the next step (anything but settled on bypass).
    bool needsWetPath() const noexcept { return !(target && fadePosition >= fadeFrames); }

    /// Copies `frames` input frames of `channels` channels (missing channels count as silence) into
    /// the remembered input; keeps only the most recent ones when there are more than it holds.
    void remember(const float* const* inputs, std::uint32_t channels, std::uint32_t frames) noexcept;
    /// After `remember` of the same (at most stepFrames) frames, with the amplifier's output in
    /// `outputs` when `withWet`: writes the blend of that output and the input delayed by `delay`
    /// frames (at most longestDelay), moving the fade one frame at a time toward the switch position.
    /// Output channels with no input channel carry only the amplifier's share.
    void blend(float* const* outputs, std::uint32_t outputChannels, std::uint32_t inputChannels, std::uint32_t frames,
               std::uint32_t delay, bool withWet) noexcept;

private:
    static constexpr std::uint32_t capacity = 4096;  ///< a power of two above longestDelay + stepFrames

    // settings
    std::uint32_t fadeFrames = 0;
    // state
    bool fresh = true;                ///< no block since prepare
    bool target = false;              ///< the switch position the fade moves toward
    std::uint32_t fadePosition = 0;   ///< 0: the amplifier only ... fadeFrames: the dry input only
    std::uint32_t writePosition = 0;  ///< total frames remembered, modulo capacity
    std::array<std::vector<float>, channelCount> history;
};
