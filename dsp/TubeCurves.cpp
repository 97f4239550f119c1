// Compile-time shape checks of the tube curves: a dropped or mistyped entry fails the build.
#include "dsp/TubeCurves.h"

#include <cstddef>

namespace {

template <std::size_t n>
constexpr bool fallsToMinusOne(const std::array<double, n>& curve) {
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (curve[i + 1] > curve[i]) return false;
    return curve[n - 1] == -1.0;
}

}  // namespace

static_assert(fallsToMinusOne(stage1CurvePoints) && stage1CurvePoints[0] == 0.5894336);
static_assert(fallsToMinusOne(stage2CurvePoints) && stage2CurvePoints[0] == 0.8197962);
static_assert(fallsToMinusOne(powerCurvePoints) && powerCurvePoints[0] == 1.0);
static_assert(stage1CurveScale == (stage1CurvePoints.size() - 1) / 2.0);
static_assert(stage2CurveScale == (stage2CurvePoints.size() - 1) / 2.0);
static_assert(powerCurveScale == (powerCurvePoints.size() - 1) / 2.0);
