/*
 * Drives one plug-in period by period. `configure` and `stop` rebuild or drop the
 * ProcessingSession only after `holdAudio` has kept the audio thread out. `process` copies the
 * inputs, moves queued edits and translated MIDI into the session's next changes, then runs the
 * plug-in. The last output value of each parameter goes back to the controller queue.
 */
#include "host/live/LiveEngine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace cobalt::host::live {

LiveEngine::LiveEngine(PluginInstance& instance, int32 inputChannels, int32 outputChannels)
    : plugin(instance), inputs(inputChannels), outputs(outputChannels), midiTranslator(instance.controller()) {}

LiveEngine::~LiveEngine() { stop(); }

// Clears `running` first, then polls every 200 µs until no period is in progress. A period that
// starts afterwards sees `running` false and only writes silence, so on return nothing on the
// audio thread touches the session or buffers.
void LiveEngine::holdAudio() {
    running.store(false);
    while (inPeriod.load()) std::this_thread::sleep_for(std::chrono::microseconds(200));
}

void LiveEngine::configure(double sampleRate, int32 periodFrames) {
    holdAudio();
    session.reset();  // processing off and deactivated before the new set-up
    SessionConfig config;
    config.sampleRate = sampleRate;
    config.maxBlockSize = periodFrames;
    config.inputChannels = inputs;
    config.outputChannels = outputs;
    config.processMode = kRealtime;
    // Sized to the full period so `process` can copy inputs without allocating; the pointers are
    // rebuilt because `assign` replaces the vectors' storage.
    inputCopies.assign(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(periodFrames), 0.0f));
    inputPointers.assign(static_cast<size_t>(inputs), nullptr);
    for (size_t c = 0; c < inputCopies.size(); ++c) inputPointers[c] = inputCopies[c].data();
    session = std::make_unique<ProcessingSession>(plugin, config);
    period = periodFrames;
    rate = sampleRate;
    // Set last, so the audio thread only uses the session, period and pointers once all are in
    // place.
    running.store(true);
}

void LiveEngine::stop() {
    holdAudio();
    session.reset();
}

void LiveEngine::deliverEdits(ParameterChanges& changes) noexcept {
    // Several edits of one parameter within a period collapse into its last value (one point at offset 0).
    // A change that does not fit this period stays queued for the next.
    ParameterChange change;
    // Popped only after `add` succeeds, so a change that does not fit stays queued rather than
    // being lost.
    while (editsToProcessor.peek(change)) {
        if (!changes.add(change.id, 0, change.value)) break;
        editsToProcessor.pop();
    }
}

void LiveEngine::forwardOutputChanges(ParameterChanges& changes) noexcept {
    const int32 count = changes.getParameterCount();
    for (int32 i = 0; i < count; ++i) {
        IParamValueQueue* queue = changes.getParameterData(i);
        if (!queue || queue->getPointCount() <= 0) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point is forwarded: points at offsets 0, 64 and 128 send just the value at
        // 128.
        if (queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultTrue) continue;
        if (!changesToController.push({queue->getParameterId(), value}))
            dropped.fetch_add(1, std::memory_order_relaxed);
    }
}

void LiveEngine::deliverQueuedEdits() {
    if (period <= 0) return;
    // The same silent buffers serve as input and output; this is safe because `process` copies the
    // inputs before the plug-in writes the outputs.
    std::vector<std::vector<float>> silence(static_cast<size_t>(std::max(inputs, outputs)),
                                            std::vector<float>(static_cast<size_t>(period), 0.0f));
    std::vector<float*> buffers;
    for (auto& channel : silence) buffers.push_back(channel.data());
    process(buffers.data(), buffers.data(), period, nullptr, 0);
}

void LiveEngine::process(const float* const* in, float* const* out, int32 frames, const MidiMessage* midi,
                         int32 midiCount) noexcept {
    inPeriod.store(true);
    // Any other size, such as 256 frames against a configured 512, is zeroed and counted instead
    // of processed.
    if (!running.load() || frames != period) {
        for (int32 c = 0; c < outputs; ++c) std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(frames));
        silent.fetch_add(1, std::memory_order_relaxed);
        inPeriod.store(false);
        return;
    }
    // The plug-in gets buffers of its own: a port's buffer may be shared with other clients.
    for (int32 c = 0; c < inputs; ++c)
        std::memcpy(inputPointers[static_cast<size_t>(c)], in[c], sizeof(float) * static_cast<size_t>(frames));

    deliverEdits(session->nextChanges());
    for (int32 m = 0; m < midiCount; ++m)
        midiTranslator.translate(midi[m], session->nextEvents(), session->nextChanges(), changesToController);
    session->process(inputPointers.data(), out, frames);
    forwardOutputChanges(session->lastOutputChanges());
    inPeriod.store(false);
}

}  // namespace cobalt::host::live
