#include "core/AmpSide.h"

#include "dsp/TubeCurves.h"

#include <initializer_list>

namespace {

constexpr double compressionRate = -3.2;

}  // namespace

// Stages start with grid conduction off, offset boost 1 and a 5 Hz grid filter at 44.1 kHz; the core
// sets them from the parameters on every reset.
AmpSide::AmpSide()
    : stage1(constructionRate, 10.55, 0.42, 0.25, compressionRate, 1.0, false, 5.0, 1.26),
      stage1Curve(static_cast<std::int32_t>(stage1CurvePoints.size()), stage1CurvePoints.data(), stage1CurveScale),
      stage2(constructionRate, 15.68, 0.1, 0.14, compressionRate, 1.0, false, 5.0, 1.57),
      stage2Curve(static_cast<std::int32_t>(stage2CurvePoints.size()), stage2CurvePoints.data(), stage2CurveScale),
      powerStage(constructionRate, 5.0, 0.75, 0.45, compressionRate, 1.0, false, 5.0, 1.26),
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
}
