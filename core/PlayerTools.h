// The player's tools around the amplifier: a noise gate before each side, a tuner listening to the
// left side's input, and the tuner's mute of the output.
#pragma once

#include "dsp/NoiseGate.h"
#include "dsp/PitchDetector.h"

/// What the tuner shows for a pitch: the entry of `tunerNoteEntries` (0 "-" for none) and the
/// deviation from that note in cents (−50 … +50).
struct TunerReading {
    int note = 0;
    double cents = 0.0;
};

/// The note nearest `hz` (0 or less: none) and the deviation from it; a pitch outside the list's
/// notes shows none.
TunerReading tunerReading(double hz) noexcept;

/// The DSP objects of the gate and the tuner with the little state the core keeps for them. The
/// core owns one, cooks it from the extension controls and calls it around its frame chain.
struct PlayerTools {
    static constexpr double muteRampSeconds = 0.01;  ///< the tuner's mute fades in and out this fast

    /// Processing stopped: sizes the tuner for a rate and clears everything.
    void prepare(double rate);

    /// Audio thread: the output gain one frame further towards silence (`muted`) or full level.
    double nextMuteGain(bool muted) noexcept {
        if (muted) muteGain = muteGain > muteStep ? muteGain - muteStep : 0.0;
        else muteGain = muteGain < 1.0 - muteStep ? muteGain + muteStep : 1.0;
        return muteGain;
    }
    /// Whether the output is at full level and no mute is asked for: nothing to do.
    bool outputUntouched(bool muted) const noexcept { return !muted && muteGain == 1.0; }

    NoiseGate gates[2];   ///< before the left and the right side
    PitchDetector tuner;  ///< on the left side's input
    double muteGain = 1.0;
    double muteStep = 1.0 / (muteRampSeconds * 44100.0);
    bool gateWasOn = false;   ///< the gate switch at the last cooking
    bool tunerWasOn = false;  ///< the tuner switch at the last cooking
    bool gateOpened = false;  ///< a gate was open during the current block
};
