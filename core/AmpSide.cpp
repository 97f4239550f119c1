/*
 * Builds one side's three tube stages and their transfer curves from fixed start settings, clears
 * the history of every filter, stage and curve while keeping their designs, and switches the three
 * curves between plain lookup and taking the mean over each step.
 */
#include "core/AmpSide.h"

#include "dsp/TubeCurves.h"

#include <initializer_list>

namespace {

// The curves' integral tables are built at compile time and live for the whole program, so
// setCurveMeans only hands out pointers to them.
constexpr auto stage1CurveIntegrals = curveIntegrals(stage1CurvePoints);
constexpr auto stage2CurveIntegrals = curveIntegrals(stage2CurvePoints);
constexpr auto powerCurveIntegrals = curveIntegrals(powerCurvePoints);

// Every stage gets the same construction rate, compression rate, offset boost and grid cutoff;
// only gain, threshold, minimum gain ratio and makeup gain come from the StageStart, so the stages
// differ only in those four.
template <class Stage>
Stage builtStage(const AmpSide::StageStart& start) {
    return Stage(AmpSide::constructionRate, start.tubeGain, start.threshold, start.minGainRatio,
                 AmpSide::compressionRate, AmpSide::startOffsetBoost, false, AmpSide::startGridCutoffHz,
                 start.makeupGain);
}

}  // namespace

AmpSide::AmpSide()
    : stage1(builtStage<TubeStage>(stage1Start)),
      stage1Curve(static_cast<std::int32_t>(stage1CurvePoints.size()), stage1CurvePoints.data(), stage1CurveScale),
      stage2(builtStage<TubeStage>(stage2Start)),
      stage2Curve(static_cast<std::int32_t>(stage2CurvePoints.size()), stage2CurvePoints.data(), stage2CurveScale),
      powerStage(builtStage<PowerTubeStage>(powerStageStart)),
      powerCurve(static_cast<std::int32_t>(powerCurvePoints.size()), powerCurvePoints.data(), powerCurveScale) {}

void AmpSide::clear() noexcept {
    for (BiQuad* filter : {&inputFilter, &gainFilter, &midBassFilter, &trebleFilter, &lowShelf, &highShelf})
        filter->reset();
    for (StateVariableFilter* filter :
         {&stage1PreFilter, &stage2PreFilter, &lowCutFilter, &highCutFilter1, &highCutFilter2, &notchFilter})
        filter->reset();
    stage1.reset();
    stage2.reset();
    powerStage.reset();
    stage1Curve.reset();
    stage2Curve.reset();
    powerCurve.reset();
    powerInputFilter.reset();
}

// A null pointer puts a curve back on plain lookup; curveMeans reads only stage 1's curve, so all
// three curves are switched together here to keep that answer true for each of them.
void AmpSide::setCurveMeans(bool on) noexcept {
    stage1Curve.setAntialiasing(on ? stage1CurveIntegrals.data() : nullptr);
    stage2Curve.setAntialiasing(on ? stage2CurveIntegrals.data() : nullptr);
    powerCurve.setAntialiasing(on ? powerCurveIntegrals.data() : nullptr);
}
