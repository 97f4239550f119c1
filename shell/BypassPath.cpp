#include "shell/BypassPath.h"

#include <algorithm>
#include <cmath>

static_assert((BypassPath::longestDelay + BypassPath::stepFrames) < 4096, "the history holds a delayed step");

BypassPath::BypassPath() {
    for (auto& channel : history) channel.assign(capacity, 0.0f);
    prepare(44100.0, false);  // a host that processes without activating still gets a fade
}

void BypassPath::prepare(double sampleRate, bool bypassed) noexcept {
    fadeFrames = static_cast<std::uint32_t>(std::max(1.0, std::round(fadeSeconds * sampleRate)));
    fresh = true;
    target = bypassed;
    fadePosition = bypassed ? fadeFrames : 0;
    writePosition = 0;
    for (auto& channel : history) std::fill(channel.begin(), channel.end(), 0.0f);
}

bool BypassPath::needsDryPath(bool bypassed) noexcept {
    if (fresh) {
        // Nothing has sounded since activation: there is nothing to fade from.
        fresh = false;
        fadePosition = bypassed ? fadeFrames : 0;
    }
    target = bypassed;
    return bypassed || fadePosition > 0;
}

void BypassPath::remember(const float* const* inputs, std::uint32_t channels, std::uint32_t frames) noexcept {
    const std::uint32_t kept = std::min(frames, capacity);
    const std::uint32_t skipped = frames - kept;
    for (std::uint32_t c = 0; c < channelCount; ++c) {
        const float* input = c < channels && inputs ? inputs[c] : nullptr;
        float* ring = history[c].data();
        // The kept frames go to the ring as at most two straight runs: up to its end, then from its start.
        const std::uint32_t from = (writePosition + skipped) & (capacity - 1);
        const std::uint32_t firstRun = std::min(kept, capacity - from);
        if (input) {
            std::copy(input + skipped, input + skipped + firstRun, ring + from);
            std::copy(input + skipped + firstRun, input + skipped + kept, ring);
        } else {
            std::fill(ring + from, ring + from + firstRun, 0.0f);
            std::fill(ring, ring + (kept - firstRun), 0.0f);
        }
    }
    writePosition = (writePosition + frames) & (capacity - 1);
}

void BypassPath::blend(float* const* outputs, std::uint32_t outputChannels, std::uint32_t inputChannels,
                       std::uint32_t frames, std::uint32_t delay, bool withWet) noexcept {
    constexpr double pi = 3.141592653589793;
    delay = std::min(delay, longestDelay);
    frames = std::min(frames, stepFrames);
    const std::uint32_t dryChannels = std::min(inputChannels, channelCount);
    // Frame i of this step was remembered at writePosition - frames + i.
    const std::uint32_t first = writePosition + capacity - frames - delay;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (target && fadePosition < fadeFrames) ++fadePosition;
        else if (!target && fadePosition > 0) --fadePosition;
        // raised cosine from 0 (the amplifier only) to 1 (the delayed input only)
        const double dryWeight = 0.5 - 0.5 * std::cos(pi * fadePosition / fadeFrames);
        for (std::uint32_t c = 0; c < outputChannels; ++c) {
            const double dry = c < dryChannels ? history[c][(first + i) & (capacity - 1)] : 0.0;
            const double wet = withWet ? outputs[c][i] : 0.0;
            if (fadePosition == 0) outputs[c][i] = static_cast<float>(wet);
            else if (fadePosition == fadeFrames) outputs[c][i] = static_cast<float>(dry);
            else outputs[c][i] = static_cast<float>(wet + dryWeight * (dry - wet));
        }
    }
}
