// Oversampling in the core: the factor's cooking, the sides between the up- and downsampling, the
// fade-in after a change of factor and the latency the resampling filters add.
//
// A change of factor clears the sides' history and the filters' (their states belong to another
// rate) and fades the sides' output in over switchFadeSeconds: the change sounds as a short dip,
// never as a burst. At 1x nothing here runs and the chain is the host-rate one.
//
// Above 1x the sides' three curves take the mean over each step (the curves' antiderivative form),
// so their kinks throw off far less that folds back; the droop correction after the sides restores
// the treble those means soften and makes their delay a whole number of high-rate samples, which
// the oversampler's pad and the reported latency include. Between stage 2 and the power stage a
// short low-pass keeps what stage 2 throws off far above the audio band from folding back in the
// power stage (the largest source of what still folded back); its delay is whole too.
#include "core/PluginCore.h"

#include "core/AmpSidePair.h"

#include <algorithm>
#include <cmath>

namespace {

/// Whole high-rate samples by which the oversampled sides delay: the curves' means with their droop
/// correction, and the low-pass before the power stage.
constexpr int sidesChainDelay = MeanDroopCorrection::chainDelay + InterStageLowPass::delay;

/// The factor of an Oversampling entry index (1x, 2x, 4x, 8x); out-of-range indices clamp.
int factorOfEntry(std::int32_t entry) noexcept { return 1 << std::clamp(entry, 0, 3); }

/// A host-rate sample as the side's input conditioning would take it, before the filters spread it
/// over the high rate: NaN, infinities and tiny values as silence, wild values at the input limit.
double conditioned(double x) noexcept {
    const double magnitude = std::fabs(x);
    if (!(magnitude >= 1e-12) || magnitude == HUGE_VAL) return 0.0;
    return magnitude > AmpSide::inputLimit ? std::copysign(AmpSide::inputLimit, x) : x;
}

}  // namespace

int PluginCore::storedOversamplingFactor() const noexcept {
    const PluginParameter* oversampling = findParameter(controlID::m_uOversampling);
    return oversampling ? factorOfEntry(static_cast<std::int32_t>(oversampling->getPlainValue())) : 1;
}

void PluginCore::cookOversampling(int, int, bool) {
    const int factor = factorOfEntry(m_uOversampling.load(std::memory_order_relaxed));
    if (factor == oversampler.factor()) return;
    startOversampling(factor);
    designRate = hostRate * factor;
    designSidesForRate();
    switchGain = 0.0;
}

void PluginCore::startOversampling(int factor) noexcept {
    const bool oversampled = factor > 1;
    oversampler.setFactor(factor, oversampled ? sidesChainDelay : 0);
    oversampler.reset();
    for (int side = 0; side < 2; ++side) {
        sides[side].setCurveMeans(oversampled);
        sides[side].clear();
        droopCorrections[static_cast<std::size_t>(side)].reset();
    }
}

int PluginCore::oversamplingLatency(int factor) noexcept {
    return Oversampler::latencyOf(factor, factor > 1 ? sidesChainDelay : 0);
}

void PluginCore::designSidesForRate() noexcept {
    for (int side = 0; side < 2; ++side) {
        for (int stage = 0; stage < 3; ++stage) stageOf(side, stage).setSampleRate(designRate);
        sides[side].stage1PreFilter.setup(AmpSide::preFilterHz, designRate);
        sides[side].stage2PreFilter.setup(AmpSide::preFilterHz, designRate);
        designVoicing(side);
        cookOutputFilters(side, 0, true);
    }
}

void PluginCore::runSidesOversampled(double* left, double* right, int count) noexcept {
    const int factor = oversampler.factor();
    double* highLeft = highRateSignals[0].data();
    double* highRight = highRateSignals[1].data();
    for (int i = 0; i < count; ++i) {
        left[i] = conditioned(left[i]);
        right[i] = conditioned(right[i]);
    }
    oversampler.upsample(0, left, count, highLeft);
    oversampler.upsample(1, right, count, highRight);
    processSidePair(sides[0], sides[1], frameSettings(0), frameSettings(1), highLeft, highRight, factor * count);
    droopCorrections[0].process(highLeft, factor * count);
    droopCorrections[1].process(highRight, factor * count);
    oversampler.downsample(0, highLeft, count, left);
    oversampler.downsample(1, highRight, count, right);
    fadeInAfterSwitch(left, right, count);
}

void PluginCore::runLeftSideOversampled(double* left, int count) noexcept {
    const int factor = oversampler.factor();
    double* highLeft = highRateSignals[0].data();
    for (int i = 0; i < count; ++i) left[i] = conditioned(left[i]);
    oversampler.upsample(0, left, count, highLeft);
    const SideFrameSettings settings = frameSettings(0);
    for (int i = 0; i < factor * count; ++i) highLeft[i] = sides[0].process(highLeft[i], settings);
    droopCorrections[0].process(highLeft, factor * count);
    oversampler.downsample(0, highLeft, count, left);
    fadeInAfterSwitch(left, nullptr, count);
}

void PluginCore::fadeInAfterSwitch(double* left, double* right, int count) noexcept {
    for (int i = 0; i < count && switchGain < 1.0; ++i) {
        left[i] *= switchGain;
        if (right) right[i] *= switchGain;
        switchGain = std::min(1.0, switchGain + switchStep);
    }
}
