// A delay line whose delay changes by a short crossfade between the old and the new tap.
#pragma once

#include <vector>

/// Threads: construction off the audio thread; the rest on the audio thread (or processing stopped).
class FadingDelay {
public:
    /// Room for delays up to `longestDelay` samples.
    explicit FadingDelay(int longestDelay);

    /// The delay from now on, reached by a crossfade of `fadeSamples` (at once when 0 or nothing sounds
    /// yet). A change asked for during a crossfade waits for its end. Clamped to 0 ... longest.
    void setDelay(int delay, int fadeSamples) noexcept;
    /// Jumps to `delay` at once and forgets the history.
    void restart(int delay) noexcept;
    /// The delay asked for last.
    int delay() const noexcept { return wanted_; }
    /// Whether a crossfade is in progress or a change waits for one.
    bool changing() const noexcept { return fadeLeft_ > 0 || wanted_ != current_; }

    /// One sample in, the delayed sample out; at a steady delay of 0 exactly the input.
    double process(double x) noexcept;

private:
    std::vector<double> ring_;
    int mask_;
    int longest_;
    int position_ = 0;
    int current_ = 0;   ///< the tap faded to
    int previous_ = 0;  ///< the tap faded from
    int wanted_ = 0;
    int fadeLength_ = 0;
    int fadeLeft_ = 0;
    int fadeOnNext_ = 0;
};

inline double FadingDelay::process(double x) noexcept {
    if (fadeLeft_ == 0 && wanted_ != current_) {
        previous_ = current_;
        current_ = wanted_;
        fadeLength_ = fadeLeft_ = fadeOnNext_;
    }
    ring_[static_cast<std::size_t>(position_)] = x;
    double y = ring_[static_cast<std::size_t>((position_ - current_) & mask_)];
    if (fadeLeft_ > 0) {
        const double from = ring_[static_cast<std::size_t>((position_ - previous_) & mask_)];
        const double g = static_cast<double>(fadeLeft_) / fadeLength_;
        y = from * g + y * (1.0 - g);
        --fadeLeft_;
    }
    position_ = (position_ + 1) & mask_;
    return y;
}
