// The one limit every filter design obeys: how close to half the sample rate a cutoff may come.
#pragma once

#include <algorithm>

/// Highest cutoff a filter design accepts, as a fraction of the sample rate. The state-variable and
/// shelf designs pre-warp through tan(π·f/rate), which grows without bound at half the rate and turns
/// negative past it (an unstable filter); 0.45 keeps every design a tenth of the band below that
/// point. At 44.1 kHz the limit is 19.8 kHz, far above the highest cutoff a control reaches (7 kHz),
/// so nothing changes at the usual rates; it only acts at rates below about 16 kHz.
constexpr double highestCutoffFraction = 0.45;

/// `cutoffHz` limited to highestCutoffFraction · rate (a NaN passes unchanged).
inline double limitCutoff(double cutoffHz, double rate) noexcept {
    return std::min(cutoffHz, highestCutoffFraction * rate);
}
