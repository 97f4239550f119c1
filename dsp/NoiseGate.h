// A noise gate for one signal: opens at once on a note above the threshold, closes on the RMS level
// a few dB below it after a short hold, and fades out over the release time.
#pragma once

/// One channel of gating. The threshold is an RMS level, so that hiss whose RMS lies under it keeps
/// the gate closed whatever its peaks. The gain is 1 from the sample on which the gate opens (no
/// transient is cut, nothing is added to the latency); it opens on the first sample whose magnitude
/// reaches `peakAllowanceDb` above the threshold (any note's attack well above it) or at the end of
/// the first millisecond whose RMS reaches the threshold (a quiet note). It closes when the RMS over
/// the last `windowMs` has stayed `hysteresisDb` below the threshold for `holdMs`: a note that stops
/// closes it `windowMs + holdMs` later whatever its level, and a decaying note does not chatter
/// across the threshold. Closed, the gain falls by 60 dB over the release time and ends at exactly
/// 0 below −120 dB.
/// `design` writes coefficients only (any thread while processing is stopped, or the audio thread
/// between samples); `reset` clears the state; `processSample` allocates nothing.
class NoiseGate {
public:
    static constexpr double hysteresisDb = 6.0;     ///< closes this far below the threshold
    static constexpr double holdMs = 50.0;          ///< below the closing level this long first
    static constexpr double windowMs = 10.0;        ///< the closing level's RMS window
    static constexpr double peakAllowanceDb = 6.0;  ///< a peak this far above the threshold opens at once
    static constexpr double silentGain = 1e-6;      ///< −120 dB: a releasing gain below it is 0
    static constexpr int windowBlocks = 10;         ///< the RMS window in blocks of about 1 ms

    NoiseGate() noexcept;

    /// Threshold (RMS) in dBFS, release (−60 dB) time in ms, sample rate in Hz (> 0).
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
    /// The end of a block of about 1 ms: open on its RMS, or count towards closing on the window's.
    void blockEnded() noexcept;

    // coefficients
    double openPeak = 0.0056;     ///< a magnitude that opens at once
    double openSquare = 1e-6;     ///< a block's mean square that opens
    double closeSquare = 2.5e-7;  ///< the window's mean square under which the hold runs
    double releaseFactor = 0.99;  ///< per-sample factor of the gain's fall
    long blockSamples = 48;       ///< samples per block
    long holdBlocks = 50;         ///< blocks below the closing level before closing

    // state
    double blockSum = 0.0;                ///< sum of squares of the current block
    double blockSums[windowBlocks] = {};  ///< the last blocks' sums of squares
    int newestBlock = 0;
    long blockFill = 0;  ///< samples in the current block
    long belowBlocks = 0;
    double currentGain = 0.0;
    bool open = false;
};

inline double NoiseGate::processSample(double x) noexcept {
    blockSum += x * x;
    if (++blockFill == blockSamples) blockEnded();
    if (!open && (x >= openPeak || -x >= openPeak)) {
        open = true;
        belowBlocks = 0;
    }
    if (open) currentGain = 1.0;
    else if (currentGain != 0.0) {
        currentGain *= releaseFactor;
        if (currentGain < silentGain) currentGain = 0.0;
    }
    return x * currentGain;
}
