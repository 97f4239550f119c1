// The gate and the tuner in the core: cooking, the calls around the frame chain and the outputs.
#include "core/PluginCore.h"

#include <algorithm>
#include <cmath>

// Converts a frequency to the MIDI note scale (A4 = 440 Hz is note 69) and picks the nearest note.
// For 445 Hz, midi = 69 + 12·log2(445/440) ≈ 69.196, so note 69 and about +19.6 cents. Rounding to
// the nearest note keeps cents within −50 … +50.
TunerReading tunerReading(double hz) noexcept {
    TunerReading reading;
    // The negated test also sends NaN to the empty reading (note 0, 0 cents).
    if (!(hz > 0.0)) return reading;
    const double midi = 69.0 + 12.0 * std::log2(hz / 440.0);
    const double nearest = std::round(midi);
    // List entry 0 is the "-" placeholder, so the list's first MIDI note lands on entry 1.
    const auto entry = static_cast<int>(nearest) - tunerFirstMidiNote + 1;
    // A note below the list's first entry or past its last leaves the reading empty rather than
    // clamping to an end note.
    if (entry >= 1 && entry <= static_cast<int>(listEntryCount(tunerNoteEntries)) - 1) {
        reading.note = entry;
        reading.cents = 100.0 * (midi - nearest);
    }
    return reading;
}

void PlayerTools::prepare(double rate) {
    tuner.prepare(rate);
    for (NoiseGate& gate : gates) gate.reset();
    muteGain = 1.0;
    // The step per frame makes a full fade last muteRampSeconds: at 48000 Hz, 1 / (0.01 · 48000) =
    // 1/480, a fade of 480 frames.
    muteStep = 1.0 / (muteRampSeconds * rate);
    gateOpened = false;
}

void PluginCore::cookGate(int, int, bool force) {
    const bool on = m_uGate.load(std::memory_order_relaxed) != 0;
    for (NoiseGate& gate : tools.gates) {
        // Every gate is re-designed on each cook, switched on or off, so a later switch-on finds
        // the current threshold and release.
        gate.design(m_dGateThreshold.load(std::memory_order_relaxed), m_dGateRelease.load(std::memory_order_relaxed),
                    hostRate);
        // A gate switched on starts closed: the first peak above the threshold opens it.
        if (force || (on && !tools.gateWasOn)) gate.reset();
    }
    // Only a change from off to on counts as a switch-on, so the switch seen now is kept for the
    // next cook.
    tools.gateWasOn = on;
}

void PluginCore::cookTuner(int, int, bool force) {
    const bool on = m_uTuner.load(std::memory_order_relaxed) != 0;
    // A tuner switched on starts listening afresh.
    if (force || (on && !tools.tunerWasOn)) tools.tuner.reset();
    tools.tunerWasOn = on;
}

double PluginCore::playerInput(int side, double x) noexcept {
    // Only the left input feeds the tuner, and it hears the signal before the gate, so a closed
    // gate does not silence the tuner.
    if (side == 0 && m_uTuner.load(std::memory_order_relaxed) != 0) tools.tuner.push(x);
    if (m_uGate.load(std::memory_order_relaxed) == 0) return x;
    NoiseGate& gate = tools.gates[side];
    const double gated = gate.processSample(x);
    // Sticky for the block: publishPlayerOutputs reports an opening anywhere in it and then clears
    // the flag.
    tools.gateOpened = tools.gateOpened || gate.isOpen();
    return gated;
}

void PluginCore::playerInputs(double* left, double* right, int count) noexcept {
    // The tuner gets every left sample before the gate runs, the same pre-gate signal playerInput
    // gives it.
    if (m_uTuner.load(std::memory_order_relaxed) != 0)
        for (int i = 0; i < count; ++i) tools.tuner.push(left[i]);
    if (m_uGate.load(std::memory_order_relaxed) == 0) return;
    double* signals[2] = {left, right};
    // Each gate keeps its own state, so running all the left frames and then the right ones gives
    // the samples of the frame-by-frame path.
    for (int side = 0; side < 2; ++side) {
        NoiseGate& gate = tools.gates[side];
        double* x = signals[side];
        for (int i = 0; i < count; ++i) {
            x[i] = gate.processSample(x[i]);
            tools.gateOpened = tools.gateOpened || gate.isOpen();
        }
    }
}

void PluginCore::muteOutput(FrameRecord& frame) noexcept {
    // The mute needs both the tuner and its mute switch on; turning either off fades the output
    // back in.
    const bool muted =
        m_uTuner.load(std::memory_order_relaxed) != 0 && m_uTunerMute.load(std::memory_order_relaxed) != 0;
    // At full level with no mute asked, the ramp would not move, so the frame is left alone.
    if (tools.outputUntouched(muted)) return;
    const auto gain = static_cast<float>(tools.nextMuteGain(muted));
    // Only the first two output channels are scaled, and only as many as the frame has.
    for (std::uint32_t c = 0; c < frame.outputChannelCount && c < 2; ++c) frame.outputFrame[c] *= gain;
}

bool PluginCore::playerToolsOn() const noexcept {
    return m_uGate.load(std::memory_order_relaxed) != 0 || m_uTuner.load(std::memory_order_relaxed) != 0;
}

void PluginCore::muteOutput(const BufferRecord& buffer, std::uint32_t written, std::uint32_t first,
                            int count) noexcept {
    const bool muted =
        m_uTuner.load(std::memory_order_relaxed) != 0 && m_uTunerMute.load(std::memory_order_relaxed) != 0;
    // Channels scaled: the fewest of those written, those the buffer has, and two.
    const std::uint32_t channels = std::min({written, buffer.outputChannelCount, 2u});
    for (int i = 0; i < count; ++i) {
        // Once back at full level with no mute, every later frame would be unchanged, so the loop
        // ends. Otherwise each frame moves the ramp one step, as the frame driver does.
        if (tools.outputUntouched(muted)) return;
        const auto gain = static_cast<float>(tools.nextMuteGain(muted));
        for (std::uint32_t c = 0; c < channels; ++c) buffer.outputs[c][first + static_cast<std::uint32_t>(i)] *= gain;
    }
}

void PluginCore::publishPlayerOutputs() noexcept {
    const bool gateOn = m_uGate.load(std::memory_order_relaxed) != 0;
    // 0 means the gate is off. 1 means it is on and was closed for the whole block. 2 means it
    // opened at least once since the last publish.
    m_uGateState.store(gateOn ? (tools.gateOpened ? 2 : 1) : 0, std::memory_order_relaxed);
    tools.gateOpened = false;

    // A switched-off tuner gives 0 Hz, which tunerReading turns into no note.
    const double hz = m_uTuner.load(std::memory_order_relaxed) != 0 ? tools.tuner.frequency() : 0.0;
    const TunerReading reading = tunerReading(hz);
    // The frequency is shown only with a note; a pitch outside the list reads 0 Hz, note 0 and 0
    // cents.
    m_dTunerFrequency.store(reading.note != 0 ? hz : 0.0, std::memory_order_relaxed);
    m_uTunerNote.store(reading.note, std::memory_order_relaxed);
    m_dTunerCents.store(reading.cents, std::memory_order_relaxed);
}
