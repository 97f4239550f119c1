// Zero-latency stereo FIR over a short stretch of the bound impulses (the core uses the first 128).
#pragma once

#include "cabinet/ImpulseLibrary.h"
#include "cabinet/StereoTypes.h"

#include <vector>

class ResampledImpulses;

class DirectConvolver {
public:
    /// Binds (leftModel, rightModel) for `sampleRate` and takes impulse samples start ... start+taps-1
    /// as coefficients. Storage is sized for `largestScale` times that stretch (see setScale). Throws
    /// std::invalid_argument when the stretch does not fit the impulse length or the scale is below 1.
    DirectConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int taps, int start,
                    int largestScale = 1);

    /// Processing stopped: covers `scale` times the constructed stretch (taps and start times scale,
    /// 1 ... largestScale) and forgets the history; the caller rebinds the impulses. False (nothing
    /// changed) for a scale outside that range.
    bool setScale(int scale) noexcept;
    /// Processing stopped: impulses come from `tables` at the rate it was prepared for (and from the
    /// library's bands at any other rate); null for the library only. Not owned.
    void useResampledTables(const ResampledImpulses* tables) noexcept { resampled_ = tables; }

    /// Rebinds both impulses (out-of-range model -> default; at a rate above 96000 without resampled
    /// tables the bound tables stay) and recopies the coefficients. Not while process runs.
    void selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept;
    /// selectImpulses, then the history ring restarts at position 0; the history itself is kept.
    void reset(int leftModel, int rightModel, int sampleRate) noexcept;

    /// Forgets all input heard so far: the engine continues as if just constructed. Not while process runs.
    void clear() noexcept;

    /// Advances by one stereo sample (audio thread).
    void process(double left, double right) noexcept;
    /// Left result of the last process.
    double leftOutput() const noexcept { return leftOutput_; }
    /// Right result of the last process.
    double rightOutput() const noexcept { return rightOutput_; }
    /// Number of impulse samples the engine covers at its current scale.
    int taps() const noexcept { return taps_; }

private:
    // settings
    int baseTaps_;
    int baseStart_;
    int largestScale_;
    int taps_;
    int start_;
    int end_;  ///< start + taps
    // impulses and coefficients
    const ResampledImpulses* resampled_ = nullptr;
    ImpulseBuffer leftImpulse_;
    ImpulseBuffer rightImpulse_;
    std::vector<StereoFrame> coefficients_;  ///< taps entries: impulse samples start ... end-1
    // state
    std::vector<StereoFrame> history_;  ///< ring of taps input frames
    int writePosition_ = 0;
    double leftOutput_ = 0.0;
    double rightOutput_ = 0.0;
};

inline void DirectConvolver::process(double left, double right) noexcept {
    const StereoFrame* coefficients = coefficients_.data();
    StereoFrame* history = history_.data();
    const int w = writePosition_;
    history[w] = {left, right};

    // sum over j of history[(w - j) mod taps] * coefficient[j], as two runs without a modulo
    double accumulatorLeft = 0.0;
    double accumulatorRight = 0.0;
    for (int j = 0; j <= w; ++j) {
        accumulatorLeft += history[w - j].left * coefficients[j].left;
        accumulatorRight += history[w - j].right * coefficients[j].right;
    }
    for (int j = w + 1; j < taps_; ++j) {
        accumulatorLeft += history[w - j + taps_].left * coefficients[j].left;
        accumulatorRight += history[w - j + taps_].right * coefficients[j].right;
    }
    leftOutput_ = accumulatorLeft;
    rightOutput_ = accumulatorRight;
    writePosition_ = w + 1 < taps_ ? w + 1 : 0;
}
