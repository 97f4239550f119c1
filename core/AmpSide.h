// One side (left or right) of the amplifier: its DSP objects and the per-sample chain through them.
#pragma once

#include "dsp/BiQuad.h"
#include "dsp/InterStageLowPass.h"
#include "dsp/StateVariableFilter.h"
#include "dsp/TransferTable.h"
#include "dsp/TubeStage.h"

#include <cmath>

/// The switches and gains one side reads on every frame (plain values of the core's variables).
struct SideFrameSettings {
    double trim = 1.0;
    double stage1Push = 1.0;
    double stage2Push = 1.0;
    double powerPush = 1.0;
    bool stage1GridConduction = false;  ///< grid conduction switch is 1: the stage and its pre-filter act
    bool stage1FilterFirst = false;     ///< the 3750 Hz low-pass sits before the stage (after it otherwise)
    bool stage2GridConduction = false;
    bool stage2FilterFirst = false;
    bool modernOrder = false;  ///< stage 2 before the tone stack
    bool powerStageOn = true;
    bool outputFiltersOn = false;
    bool notchOn = false;
};

/// The gains inside one side frame by frame while they glide: one value per frame of a block in each
/// array, as SideFrameSettings and the side's scales hold them on that frame.
struct SideGainTracks {
    const double* trim = nullptr;
    const double* stage1Push = nullptr;
    const double* stage2Push = nullptr;
    const double* powerPush = nullptr;
    const double* negativeScale = nullptr;     ///< AmpSide::negativeScale
    const double* powerOutputScale = nullptr;  ///< AmpSide::powerOutputScale
};

/// The objects of one side, owned by value. The core designs them; `process` runs the chain.
struct AmpSide {
    static constexpr double preampInputGain = 1.43;
    static constexpr double toneInputGain = 1.43;
    static constexpr double midBassWeight = 6.0;
    static constexpr double trebleWeight = 9.0;
    static constexpr double preFilterHz = 3750.0;
    static constexpr double constructionRate = 44100.0;
    /// Largest input magnitude that enters the chain: 60 dB above full scale. Beyond it a sample is a
    /// host fault, not a signal; entering at this limit, even a sample of 1e30 leaves the slowest
    /// filter (a 2.5 Hz grid filter) with nothing audible after a few seconds, and the output finite.
    static constexpr double inputLimit = 1000.0;
    /// DirtyKnob scales negative input samples by 1 - dirtInputWeight * DirtyKnob.
    static constexpr double dirtInputWeight = 0.9;
    /// Exponent factor of every stage's gain reduction; no control changes it.
    static constexpr double compressionRate = -3.2;

    /// The settings a tube stage is built with; the core's first reset sets them from the controls.
    struct StageStart {
        double tubeGain;
        double threshold;
        double minGainRatio;
        double makeupGain;
    };
    static constexpr StageStart stage1Start{10.55, 0.42, 0.25, 1.26};
    static constexpr StageStart stage2Start{15.68, 0.1, 0.14, 1.57};
    static constexpr StageStart powerStageStart{5.0, 0.75, 0.45, 1.26};
    /// Every stage starts with grid conduction off, this offset boost and this grid filter cutoff.
    static constexpr double startOffsetBoost = 1.0;
    static constexpr double startGridCutoffHz = 5.0;

    AmpSide();

    /// Audio thread: one sample through the side, input conditioning to output filters.
    double process(double x, const SideFrameSettings& settings) noexcept;
    /// Processing stopped: clears the history of every filter and stage (designs are kept).
    void clear() noexcept;
    /// The input and output scales of a DirtyKnob value.
    void setDirt(double dirt) noexcept {
        negativeScale = 1.0 - dirtInputWeight * dirt;
        outputScale = 1.0 + dirt;
    }
    /// The power stage's output scale of a PAPush value.
    void setPowerPush(double push) noexcept { powerOutputScale = 1.0 / std::sqrt(push); }
    /// Processing stopped, or the audio thread while the side is cleared: the three curves take the
    /// mean over each step (oversampled rates, where it keeps their kinks from folding back) or
    /// act plainly (the host rate).
    void setCurveMeans(bool on) noexcept;
    /// Whether the curves take their means (and the power stage's input passes the low-pass).
    bool curveMeans() const noexcept { return stage1Curve.antialiased(); }

    // voicing filters (designed by the core)
    BiQuad inputFilter;
    BiQuad gainFilter;
    BiQuad midBassFilter;
    BiQuad trebleFilter;
    // tube stages with their pre-filters and curves
    StateVariableFilter stage1PreFilter{preFilterHz, constructionRate};
    TubeStage stage1;
    TransferTable stage1Curve;
    StateVariableFilter stage2PreFilter{preFilterHz, constructionRate};
    TubeStage stage2;
    TransferTable stage2Curve;
    /// With the curves' means on (oversampled rates): keeps what stage 2 throws off far above the
    /// audio band from folding back in the power stage.
    InterStageLowPass powerInputFilter;
    PowerTubeStage powerStage;
    TransferTable powerCurve;
    // output filter section
    StateVariableFilter lowCutFilter{85.0, constructionRate};
    StateVariableFilter highCutFilter1{4300.0, constructionRate};
    StateVariableFilter highCutFilter2{4300.0, constructionRate};
    StateVariableFilter notchFilter{400.0, constructionRate, 2.0};
    BiQuad lowShelf;
    BiQuad highShelf;
    // derived values
    double negativeScale = 1.0;     ///< 1 - 0.9 * DirtyKnob: applied to negative input samples
    double outputScale = 1.0;       ///< 1 + DirtyKnob
    double powerOutputScale = 1.0;  ///< 1 / sqrt(PAPush)

private:
    double toneStack(double v) noexcept;
    double stage2Path(double v, double drive, const SideFrameSettings& settings) noexcept;
};

inline double AmpSide::toneStack(double v) noexcept {
    return midBassWeight * midBassFilter.processSample(v) + trebleWeight * trebleFilter.processSample(v);
}

inline double AmpSide::stage2Path(double v, double drive, const SideFrameSettings& s) noexcept {
    if (s.stage2GridConduction && s.stage2FilterFirst) {
        stage2PreFilter.processSample(v);
        v = stage2PreFilter.lowpass();
    }
    stage2.processSample(s.stage2Push * drive * v);
    double y = stage2.output();
    if (s.stage2GridConduction && !s.stage2FilterFirst) {
        stage2PreFilter.processSample(y);
        y = stage2PreFilter.lowpass();
    }
    stage2Curve.processSample(y);
    return stage2Curve.output();
}

inline double AmpSide::process(double x, const SideFrameSettings& s) noexcept {
    // Input conditioning: tiny, NaN and infinite samples enter as silence, wild ones at the input
    // limit; negative ones are scaled.
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-12) || magnitude == HUGE_VAL) x = 0.0;
    else {
        if (magnitude > inputLimit) x = std::copysign(inputLimit, x);
        if (x < 0.0) x *= negativeScale;
    }

    x = inputFilter.processSample(x);
    x *= s.trim * preampInputGain;

    if (s.stage1GridConduction && s.stage1FilterFirst) {
        stage1PreFilter.processSample(x);
        x = stage1PreFilter.lowpass();
    }
    stage1.processSample(x * s.stage1Push);
    double y = stage1.output();
    if (s.stage1GridConduction && !s.stage1FilterFirst) {
        stage1PreFilter.processSample(y);
        y = stage1PreFilter.lowpass();
    }
    stage1Curve.processSample(y);
    x = stage1Curve.output();

    x = gainFilter.processSample(x) * toneInputGain;

    if (s.modernOrder) x = toneStack(2.0 * stage2Path(x, 0.5, s));
    else x = stage2Path(toneStack(x), 1.0, s);

    if (curveMeans()) x = powerInputFilter.process(x);
    if (s.powerStageOn) {
        powerStage.processSample(x * s.powerPush);
        powerCurve.processSample(powerStage.output());
        x = powerCurve.output() * powerOutputScale;
    }

    if (s.outputFiltersOn) {
        lowCutFilter.processSample(x);
        x = lowCutFilter.highpass();
        highCutFilter1.processSample(x);
        x = highCutFilter1.lowpass();
        highCutFilter2.processSample(x);
        x = highCutFilter2.lowpass();
        if (s.notchOn) {
            notchFilter.processSample(x);
            x = notchFilter.bandreject();
        }
        x = lowShelf.processSample(x);
        x = highShelf.processSample(x);
    }
    return x;
}
