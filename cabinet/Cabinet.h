// The cabinet stage of both amplifier sides: three convolution engines combined by mode, with their
// impulse tables at the host rate, and the latency and tail each mode has.
#pragma once

#include "cabinet/BlockConvolver.h"
#include "cabinet/DirectConvolver.h"
#include "cabinet/ResampledImpulses.h"

#include <vector>

/// Modes (the ToneMode list): 0 "ZLCrude" a direct engine of its own on the first 128 impulse
/// samples at the band rates, and at any other rate up to 96 kHz on as many as cover the same time
/// at the band its table comes from (`crudeTaps`), so that it keeps that band's response; no latency; 1 "Norm" a block
/// engine on the first 2048, lagging 127 samples; 2 "ZLNorm" the direct engine plus a block engine on samples 128 ...
/// 2175, no latency. Above 96 kHz every geometry is scaled by a power of two (`scale`), so the engines cover at least
/// the duration they cover at 96 kHz. Everything is sized at construction for the highest accepted rate. Threads:
/// `process`, `selectImpulses`, the queries and `clear` on the audio thread (or while processing is stopped); `reset`
/// only while processing is stopped.
class Cabinet {
public:
    static constexpr int zeroLatencyCrude = 0;
    static constexpr int normal = 1;
    static constexpr int zeroLatencyNormal = 2;
    static constexpr int lowestRate = 8000;     ///< below this no design can serve the rate
    static constexpr int highestRate = 768000;  ///< the highest rate the storage is sized for
    static constexpr int directTaps = 128;      ///< at scale 1
    static constexpr int blockSize = 64;        ///< at scale 1
    static constexpr int blockCoverage = 2048;  ///< at scale 1
    static constexpr int chunkFrames = 256;     ///< frames processBlock hands the engines at a time

    /// All three engines on model (leftModel, rightModel) at `sampleRate`, scale 1.
    Cabinet(int leftModel, int rightModel, int sampleRate);

    /// The geometry scale for a rate: 1 up to 96 kHz, then 2, 4, 8 up to 192, 384, 768 kHz.
    static int scaleForRate(int sampleRate) noexcept;
    /// The impulse samples "ZLCrude" covers at a rate: 128 at a band rate, 128 times the scale above
    /// 96 kHz, elsewhere 128 times the rate over the rate of the band its table is resampled from,
    /// rounded up; the last one is weighted by `crudeLastTapWeight`, so that the stretch ends where
    /// it ends at the band.
    static int crudeTaps(int sampleRate) noexcept;
    /// The weight of the last "ZLCrude" tap at a rate: 1 at a band rate, else the fraction of it the stretch covers.
    static double crudeLastTapWeight(int sampleRate) noexcept;
    /// Whether a whole-hertz rate is one the cabinet serves (lowestRate ... highestRate).
    static bool acceptsRate(int sampleRate) noexcept;

    /// Processing stopped: prepares geometry and tables for `sampleRate` (an accepted rate) and
    /// resets every engine on the models (each engine's own reset: nothing is cleared unless the
    /// geometry changed). False, with nothing changed, for a rate it does not accept.
    bool reset(int leftModel, int rightModel, int sampleRate);
    /// Rebinds both sides' impulses on all three engines at the current rate.
    void selectImpulses(int leftModel, int rightModel) noexcept;
    /// Forgets all input heard so far, in every engine.
    void clear() noexcept;

    /// One stereo sample through the engines of `mode`; writes their sum into left and right. Engines
    /// the mode does not use are not called and keep their state. False (left and right unchanged)
    /// for a mode outside 0 ... 2.
    bool process(int mode, double& left, double& right) noexcept;
    /// `count` stereo samples in place, with the same results as `count` calls of process.
    bool processBlock(int mode, double* left, double* right, int count) noexcept;
    /// Processing stopped: the instruction set of every engine's inner loops (detectedSimdLevel()
    /// from construction).
    void useSimdLevel(SimdLevel level) noexcept;

    /// Samples the output of `mode` lags its input (0 for an unknown mode).
    int latency(int mode) const noexcept;
    /// Samples the output of `mode` goes on after the input stops: its last lag plus one (0 for an
    /// unknown mode).
    int tail(int mode) const noexcept;
    /// The current geometry scale.
    int scale() const noexcept { return scale_; }
    /// The current whole-hertz rate.
    int rate() const noexcept { return rate_; }

private:
    /// The engine of "ZLCrude": the head of "ZLNorm" where the stretches agree (the band rates and
    /// above 96 kHz: one history for both modes, as it always was), else its own.
    DirectConvolver& crude() noexcept { return crudeShared_ ? directConvolver_ : crudeConvolver_; }
    const DirectConvolver& crude() const noexcept { return crudeShared_ ? directConvolver_ : crudeConvolver_; }

    // settings
    bool crudeShared_ = true;
    int rate_;
    int scale_ = 1;
    // tables and engines
    ResampledImpulses resampled_;
    DirectConvolver crudeConvolver_;   ///< "ZLCrude" where it covers another stretch than the head of "ZLNorm"
    DirectConvolver directConvolver_;  ///< the head of "ZLNorm"
    BlockConvolver blockConvolver_;
    BlockConvolver tailConvolver_;
    // state
    /// The tail engine's previous output: it lags 2 * block - 1 = directTaps - 1 samples, so held
    /// one more sample its first impulse sample lands exactly after the direct engine's last.
    StereoFrame heldTail_;
    // work space of processBlock in "ZLNorm": the tail engine's outputs
    std::vector<double> tailLeft_;
    std::vector<double> tailRight_;
};

inline bool Cabinet::process(int mode, double& left, double& right) noexcept {
    switch (mode) {
        case zeroLatencyCrude:
            crude().process(left, right);
            left = crude().leftOutput();
            right = crude().rightOutput();
            return true;
        case normal:
            blockConvolver_.process(left, right);
            left = blockConvolver_.leftOutput();
            right = blockConvolver_.rightOutput();
            return true;
        case zeroLatencyNormal: {
            directConvolver_.process(left, right);
            tailConvolver_.process(left, right);
            const StereoFrame tail = heldTail_;
            heldTail_ = {tailConvolver_.leftOutput(), tailConvolver_.rightOutput()};
            left = tail.left + directConvolver_.leftOutput();
            right = tail.right + directConvolver_.rightOutput();
            return true;
        }
        default:
            return false;
    }
}
