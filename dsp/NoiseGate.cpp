#include "dsp/NoiseGate.h"

#include <cmath>

NoiseGate::NoiseGate() noexcept { design(-60.0, 100.0, 44100.0); }

void NoiseGate::design(double thresholdDb, double releaseMs, double rate) noexcept {
    openLevel = std::pow(10.0, thresholdDb / 20.0);
    closeLevel = std::pow(10.0, (thresholdDb - hysteresisDb) / 20.0);
    detectorFall = std::exp(-1.0 / (detectorFallMs * 0.001 * rate));
    // 60 dB over the release time.
    releaseFactor = std::pow(10.0, -3.0 / (releaseMs * 0.001 * rate));
    holdSamples = static_cast<long>(std::lround(holdMs * 0.001 * rate));
}

void NoiseGate::reset() noexcept {
    envelope = 0.0;
    currentGain = 0.0;
    belowCount = 0;
    open = false;
}
