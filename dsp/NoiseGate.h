// A noise gate for one signal: opens at once on a peak above the threshold, closes a few dB below
// it after a short hold, and fades out over the release time.
#pragma once

/// One channel of gating. The detector follows the signal's peaks (instant rise, a 20 ms fall); the
/// gate opens on the first sample whose magnitude reaches the threshold, with the gain at 1 from that
/// sample on (no transient is cut, nothing is added to the latency), and closes only when the
/// detector has stayed `hysteresisDb` below the threshold for `holdMs` (a decaying note does not
/// chatter across the threshold). Closed, the gain falls by 60 dB over the release time and ends at
/// exactly 0 below −120 dB.
/// `design` writes coefficients only (any thread while processing is stopped, or the audio thread
/// between samples); `reset` clears the state; `processSample` allocates nothing.
class NoiseGate {
public:
    static constexpr double hysteresisDb = 6.0;     ///< closes this far below the threshold
    static constexpr double holdMs = 50.0;          ///< below the closing level this long first
    static constexpr double detectorFallMs = 20.0;  ///< time constant of the detector's fall
    static constexpr double silentGain = 1e-6;      ///< −120 dB: a releasing gain below it is 0

    NoiseGate() noexcept;

    /// Threshold in dBFS, release (−60 dB) time in ms, sample rate in Hz (> 0).
    void design(double thresholdDb, double releaseMs, double rate) noexcept;
    /// Closed and silent, detector at rest.
    void reset() noexcept;
    /// One sample through the gate.
    double processSample(double x) noexcept;

    /// Whether the gate is open (the gain may still be fading after it closed).
    bool isOpen() const noexcept { return open; }
    /// The gain applied to the last sample, 0 .. 1.
    double gain() const noexcept { return currentGain; }

private:
    // coefficients
    double openLevel = 0.001;     ///< the threshold as a magnitude
    double closeLevel = 0.0005;   ///< the closing level as a magnitude
    double detectorFall = 0.999;  ///< per-sample factor of the detector's fall
    double releaseFactor = 0.99;  ///< per-sample factor of the gain's fall
    long holdSamples = 2400;

    // state
    double envelope = 0.0;
    double currentGain = 0.0;
    long belowCount = 0;
    bool open = false;
};

inline double NoiseGate::processSample(double x) noexcept {
    const double magnitude = x < 0.0 ? -x : x;
    envelope = magnitude > envelope ? magnitude : envelope * detectorFall;
    if (magnitude >= openLevel) {
        open = true;
        belowCount = 0;
    } else if (open) {
        belowCount = envelope < closeLevel ? belowCount + 1 : 0;
        if (belowCount >= holdSamples) open = false;
    }
    if (open) currentGain = 1.0;
    else if (currentGain != 0.0) {
        currentGain *= releaseFactor;
        if (currentGain < silentGain) currentGain = 0.0;
    }
    return x * currentGain;
}
