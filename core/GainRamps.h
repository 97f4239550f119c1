// Gains that glide to a new value along a straight per-sample ramp instead of jumping to it.
#pragma once

#include <array>
#include <cstddef>

/// One gain: its value this sample, and the ramp toward its target (audio thread only).
class GainRamp {
public:
    /// Length of every ramp: long enough that a moved gain makes no click, short enough to follow
    /// a fast move of the host's automation.
    static constexpr double rampSeconds = 0.02;

    /// Takes `to` at once, ending any ramp.
    void snap(double to) noexcept {
        value = target = to;
        framesLeft = 0;
    }
    /// Takes `to` at once when it is not the target already (a ramp toward it goes on).
    void settle(double to) noexcept {
        if (to < target || to > target) snap(to);
    }
    /// Starts a ramp of `frames` samples from the current value to `to`, unless `to` is the target
    /// already (a NaN never counts as a move).
    void aim(double to, int frames) noexcept {
        if (!(to < target || to > target)) return;
        target = to;
        framesLeft = frames > 0 ? frames : 1;
        step = (target - value) / framesLeft;
    }
    /// Advances one sample; the last sample of a ramp lands exactly on the target.
    void advance() noexcept {
        if (framesLeft <= 0) return;
        value = --framesLeft == 0 ? target : value + step;
    }
    /// Whether a ramp is under way.
    bool moving() const noexcept { return framesLeft > 0; }
    /// The value this sample.
    double current() const noexcept { return value; }

private:
    double value = 0.0;
    double target = 0.0;
    double step = 0.0;
    int framesLeft = 0;
};

/// The ramped gains of one amplifier side.
enum RampedGain : std::size_t {
    volumeGain,
    trimGain,
    stage1PushGain,
    stage2PushGain,
    powerPushGain,
    toneGain,
    dirtGain
};
/// Number of ramped gains per side.
inline constexpr std::size_t rampedGainCount = 7;

/// The ramped gains of one side, by RampedGain.
using SideGainRamps = std::array<GainRamp, rampedGainCount>;
