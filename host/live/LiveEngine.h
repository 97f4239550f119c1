// The real-time side of `cobalt-host live`: one plug-in instance processed period by period, with
// parameter changes arriving from the control thread through a lock-free queue and the processor's
// own output changes leaving through another. Nothing here knows about JACK.
//
// Threads: `process` runs on the audio thread and never allocates, locks or blocks. Everything else
// runs on the control thread (the one that loaded the plug-in and runs its editor). The control
// thread re-configures only with audio held off: it clears `running`, then waits until no period is
// in progress; the audio side sets `inPeriod` before it reads `running` (both sequentially
// consistent), so one side always sees the other.
#pragma once

#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "host/live/MidiTranslator.h"
#include "host/live/ParameterQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace cobalt::host::live {

class LiveEngine {
public:
    /// Control thread: the plug-in's bus layout for the whole run (1 or 2 channels each way).
    LiveEngine(PluginInstance& plugin, int32 inputChannels, int32 outputChannels);
    /// Control thread: stops processing first.
    ~LiveEngine();
    LiveEngine(const LiveEngine&) = delete;
    LiveEngine& operator=(const LiveEngine&) = delete;

    /// Control thread: (re)sets the plug-in up for this rate and period, audio held off meanwhile; throws HostError.
    void configure(double sampleRate, int32 periodFrames);
    /// Control thread, configured and before the audio callbacks start: one period of silence, so the edits queued
    /// so far reach the plug-in (its latency then answers for the starting settings).
    void deliverQueuedEdits();
    /// Control thread: holds audio off for good and deactivates the plug-in.
    void stop();

    /// Audio thread: one period. `inputs` and `outputs` hold the configured channel counts; `midi` the period's
    /// messages in time order. Writes silence while held off or when `frames` is not the configured period.
    void process(const float* const* inputs, float* const* outputs, int32 frames, const MidiMessage* midi,
                 int32 midiCount) noexcept;

    /// Edits for the processor: the control thread pushes, the audio thread delivers them in the next period.
    ParameterQueue& toProcessor() { return editsToProcessor; }
    /// The processor's output changes (and mapped MIDI controllers) for the controller: audio pushes, control pops.
    ParameterQueue& toController() { return changesToController; }

    int32 inputChannels() const { return inputs; }
    int32 outputChannels() const { return outputs; }
    /// Control thread: the configured period in frames (0 before configure).
    int32 periodFrames() const { return period; }
    /// Control thread: the configured sample rate.
    double sampleRate() const { return rate; }
    /// Any thread: periods written as silence because audio was held off or the period size did not match.
    std::uint64_t silentPeriods() const { return silent.load(std::memory_order_relaxed); }
    /// Any thread: output changes that found the controller queue full (the controller then shows an older value).
    std::uint64_t droppedControllerChanges() const { return dropped.load(std::memory_order_relaxed); }

private:
    void holdAudio();
    void deliverEdits(ParameterChanges& changes) noexcept;
    void forwardOutputChanges(ParameterChanges& changes) noexcept;

    PluginInstance& plugin;
    const int32 inputs;
    const int32 outputs;
    MidiTranslator midiTranslator;
    ParameterQueue editsToProcessor{4096};
    ParameterQueue changesToController{8192};

    // Owned by the control thread; read by the audio thread only while `running` is set.
    std::unique_ptr<ProcessingSession> session;
    std::vector<std::vector<float>> inputCopies;
    std::vector<float*> inputPointers;
    int32 period = 0;
    double rate = 0.0;

    std::atomic<bool> running{false};
    std::atomic<bool> inPeriod{false};
    std::atomic<std::uint64_t> silent{0};
    std::atomic<std::uint64_t> dropped{0};
};

}  // namespace cobalt::host::live
