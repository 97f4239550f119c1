// Drives one plug-in instance as a host's audio engine does: buses, set-up, activation and blocks.
#pragma once

#include "host/HostObjects.h"
#include "host/PluginModule.h"

#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <functional>
#include <vector>

namespace cobalt::host {

/// How a session sets the plug-in up.
struct SessionConfig {
    double sampleRate = 48000.0;
    int32 maxBlockSize = 512;
    int32 inputChannels = 2;   ///< main input bus: 1 mono, 2 stereo, 0 none
    int32 outputChannels = 2;  ///< main output bus: 1 mono, 2 stereo
    int32 processMode = kOffline;
    double tempo = 120.0;
};

/// An active processing session; tears down (processing off, deactivate) when destroyed.
class ProcessingSession {
public:
    /// Negotiates buses, sets up processing and activates; throws HostError when refused.
    ProcessingSession(PluginInstance& instance, const SessionConfig& config);
    ~ProcessingSession();
    ProcessingSession(const ProcessingSession&) = delete;
    ProcessingSession& operator=(const ProcessingSession&) = delete;

    /// Parameter changes delivered with the next block (cleared after it).
    ParameterChanges& nextChanges() { return inputChanges; }
    /// Events delivered with the next block (cleared after it).
    EventList& nextEvents() { return inputEvents; }
    /// Output parameter changes of the last block.
    ParameterChanges& lastOutputChanges() { return outputChanges; }

    /// Processes `frames` frames (at most the block size) from non-interleaved input channels into output
    /// channels; both arrays hold the configured channel counts. Returns the plug-in's answer.
    tresult process(float* const* inputs, float* const* outputs, int32 frames);
    /// Renders whole signals in blocks of `blockSize`; `inputs` holds the configured input channels.
    /// `afterBlock`, when given, is called after each block with the frame the block started at
    /// (its output changes are lastOutputChanges()); `beforeBlock`, when given, before each block with
    /// the frame it starts at and its length (to add the block's nextChanges()).
    std::vector<std::vector<float>> render(
        const std::vector<std::vector<float>>& inputs, int32 blockSize, void (*progress)(double fraction) = nullptr,
        const std::function<void(std::size_t firstFrame)>& afterBlock = {},
        const std::function<void(std::size_t firstFrame, int32 frames)>& beforeBlock = {});

    const SessionConfig& config() const { return sessionConfig; }
    ProcessContext& context() { return processContext; }

private:
    PluginInstance& plugin;
    SessionConfig sessionConfig;
    ParameterChanges inputChanges;
    ParameterChanges outputChanges;
    EventList inputEvents;
    ProcessContext processContext{};
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    bool active = false;
};

/// The speaker arrangement for 1 (mono) or 2 (stereo) channels.
SpeakerArrangement arrangementFor(int32 channels);

}  // namespace cobalt::host
