// Zero-latency stereo FIR over a short stretch of the bound impulses (the core uses the first 128).
#pragma once

#include "cabinet/ImpulseLibrary.h"
#include "cabinet/SimdLevel.h"
#include "cabinet/StereoTypes.h"

#include <vector>

class ResampledImpulses;

/// Each output is the sum over the taps of history times coefficient, taken in the order of the taps.
/// The input history is kept as one straight run per channel, so a whole block of outputs is computed
/// with the taps in the inner loop; the ring position of the classic form (taps entries, restarted at
/// 0 by reset without clearing) is tracked and honoured by reset.
class DirectConvolver {
public:
    static constexpr int blockCapacity = 512;  ///< frames the history takes between two moves

    /// Binds (leftModel, rightModel) for `sampleRate` and takes impulse samples start ... start+taps-1
    /// as coefficients. Storage is sized for `largestScale` times that stretch (see setScale). Throws
    /// std::invalid_argument when the stretch does not fit the impulse length or the scale is below 1.
    DirectConvolver(int leftModel, int rightModel, int sampleRate, int impulseLength, int taps, int start,
                    int largestScale = 1);

    /// Processing stopped: covers `scale` times the constructed stretch (taps and start times scale,
    /// 1 ... largestScale) and forgets the history; the caller rebinds the impulses. False (nothing
    /// changed) for a scale outside that range.
    bool setScale(int scale) noexcept;
    /// Processing stopped: covers the first `taps` samples from the constructed start (1 ... largestScale
    /// times the constructed taps, the start not scaled), the last of them weighted by `lastTapWeight`
    /// (a stretch that ends between two samples), and forgets the history; the caller rebinds the
    /// impulses. False (nothing changed) for a count outside that range.
    bool setTaps(int taps, double lastTapWeight = 1.0) noexcept;
    /// Processing stopped: impulses come from `tables` at the rate it was prepared for (and from the
    /// library's bands at any other rate); null for the library only. Not owned.
    void useResampledTables(const ResampledImpulses* tables) noexcept { resampled_ = tables; }
    /// Processing stopped: the instruction set of the inner loop (detectedSimdLevel() from construction).
    void useSimdLevel(SimdLevel level) noexcept { simdLevel_ = level; }

    /// Rebinds both impulses (out-of-range model -> default; at a rate above 96000 without resampled
    /// tables the bound tables stay) and recopies the coefficients. Not while process runs.
    void selectImpulses(int leftModel, int rightModel, int sampleRate) noexcept;
    /// selectImpulses, then the history ring restarts at position 0; the history itself is kept.
    void reset(int leftModel, int rightModel, int sampleRate) noexcept;

    /// Forgets all input heard so far: the engine continues as if just constructed. Not while process runs.
    void clear() noexcept;

    /// Advances by one stereo sample (audio thread).
    void process(double left, double right) noexcept;
    /// Audio thread: `count` stereo samples in place, each replaced by its output;
    /// the same results as `count` calls of process. leftOutput/rightOutput give the last one.
    void processBlock(double* left, double* right, int count) noexcept;
    /// Left result of the last process.
    double leftOutput() const noexcept { return leftOutput_; }
    /// Right result of the last process.
    double rightOutput() const noexcept { return rightOutput_; }
    /// Number of impulse samples the engine covers at its current scale.
    int taps() const noexcept { return taps_; }
    /// The weight of the last coefficient (see setTaps).
    double lastTapWeight() const noexcept { return lastTapWeight_; }

private:
    /// Makes room for `count` more samples after the newest taps-1 (moves them to the front if needed).
    void makeRoom(int count) noexcept;

    // settings
    int baseTaps_;
    int baseStart_;
    int largestScale_;
    int taps_;
    int start_;
    int end_;                     ///< start + taps
    double lastTapWeight_ = 1.0;  ///< the last coefficient's share of its impulse sample
    SimdLevel simdLevel_;
    // impulses and coefficients
    const ResampledImpulses* resampled_ = nullptr;
    ImpulseBuffer leftImpulse_;
    ImpulseBuffer rightImpulse_;
    std::vector<double> leftCoefficients_;  ///< taps entries: impulse samples start ... end-1
    std::vector<double> rightCoefficients_;
    // state
    std::vector<double> leftHistory_;  ///< input samples in time order; the newest just before `next_`
    std::vector<double> rightHistory_;
    std::vector<double> ringScratch_;    ///< reset's work space, taps entries
    std::vector<double> kernelScratch_;  ///< convolveDirect's work space for the largest block
    int next_ = 0;                       ///< where the next input sample goes
    int writePosition_ = 0;              ///< the classic ring position of the next sample, 0 ... taps-1
    double leftOutput_ = 0.0;
    double rightOutput_ = 0.0;
};
