/*
 * Out-of-line setup and settings of the grid-conduction stages; the per-sample work is inline in
 * the header. The setters only store values. The drive setter also refreshes its reciprocal, and
 * the cutoff and rate setters retune the grid filter, so processSample never divides or designs a
 * filter.
 */
#include "dsp/TubeStage.h"

GridConductionStage::GridConductionStage(double rate, double gain, double level, double ratio, double exponentRate,
                                         double boost, bool on, double cutoffHz, double makeup) noexcept
    : sampleRate(rate),
      tubeGain(gain),
      inverseTubeGain(1.0 / gain),
      threshold(level),
      minGainRatio(ratio),
      compressionRate(exponentRate),
      offsetBoost(boost),
      gridConductionOn(on),
      gridCutoffHz(cutoffHz),
      makeupGain(makeup),
      gridFilter(cutoffHz, rate) {}

void GridConductionStage::setTubeGain(double gain) noexcept {
    tubeGain = gain;
    inverseTubeGain = 1.0 / gain;
}

void GridConductionStage::setThreshold(double level) noexcept { threshold = level; }

void GridConductionStage::setMinGainRatio(double ratio) noexcept { minGainRatio = ratio; }

void GridConductionStage::setCompressionRate(double rate) noexcept { compressionRate = rate; }

void GridConductionStage::setOffsetBoost(double boost) noexcept { offsetBoost = boost; }

void GridConductionStage::setMakeupGain(double gain) noexcept { makeupGain = gain; }

void GridConductionStage::setGridConduction(bool on) noexcept { gridConductionOn = on; }

void GridConductionStage::setGridCutoff(double cutoffHz) noexcept {
    gridCutoffHz = cutoffHz;
    gridFilter.retune(gridCutoffHz, sampleRate);
}

void GridConductionStage::setSampleRate(double rate) noexcept {
    sampleRate = rate;
    gridFilter.retune(gridCutoffHz, sampleRate);
}

void GridConductionStage::reset() noexcept {
    gridFilter.reset();
    lastOutput = 0.0;
}
