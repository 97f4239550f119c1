/*
 * Runs one plug-in instance the way a host's audio engine does. The constructor negotiates at most
 * one main input bus and exactly one main output bus, then calls setupProcessing, setActive and
 * setProcessing in that order; the destructor undoes the last two in reverse order. process wraps
 * the caller's channel pointers as single buses, hands over the queued changes and events, then
 * advances the timeline and empties the queues. render cuts whole signals into blocks and calls
 * process for each.
 */
#include "host/ProcessingSession.h"

#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <string>

namespace cobalt::host {

// Any count other than 1 or 2 gives an empty arrangement.
SpeakerArrangement arrangementFor(int32 channels) {
    if (channels == 1) return SpeakerArr::kMono;
    if (channels == 2) return SpeakerArr::kStereo;
    return SpeakerArr::kEmpty;
}

ProcessingSession::ProcessingSession(PluginInstance& instance, const SessionConfig& config)
    : plugin(instance), sessionConfig(config) {
    IAudioProcessor* processor = plugin.processor();
    IComponent* component = plugin.component();
    if (!processor) throw HostError("plug-in is not an audio processor");

    SpeakerArrangement input = arrangementFor(config.inputChannels);
    SpeakerArrangement output = arrangementFor(config.outputChannels);
    // With no input channels the input array is offered with a count of 0, so only the output
    // arrangement is negotiated.
    const int32 inputBuses = config.inputChannels > 0 ? 1 : 0;
    if (processor->setBusArrangements(&input, inputBuses, &output, 1) != kResultTrue)
        throw HostError("plug-in refused the bus layout " + std::to_string(config.inputChannels) + " in, " +
                        std::to_string(config.outputChannels) + " out");
    // Buses are only touched when the plug-in reports them; the input bus is on only when an input
    // was negotiated, and an event input is enabled so queued events can arrive.
    if (component->getBusCount(kAudio, kInput) > 0) component->activateBus(kAudio, kInput, 0, inputBuses > 0);
    component->activateBus(kAudio, kOutput, 0, true);
    if (component->getBusCount(kEvent, kInput) > 0) component->activateBus(kEvent, kInput, 0, true);

    // Processing must be set up before activation; process relies on the 32-bit sample size and
    // must not be given more frames than maxBlockSize.
    ProcessSetup setup{config.processMode, kSample32, config.maxBlockSize, config.sampleRate};
    if (processor->setupProcessing(setup) != kResultOk) throw HostError("plug-in refused the processing set-up");
    if (component->setActive(true) != kResultOk) throw HostError("plug-in failed to activate");
    active = true;
    processor->setProcessing(true);

    processContext.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                           ProcessContext::kProjectTimeMusicValid | ProcessContext::kPlaying;
    processContext.sampleRate = config.sampleRate;
    processContext.tempo = config.tempo;
    processContext.timeSigNumerator = 4;
    processContext.timeSigDenominator = 4;
    // The session owns these pointer arrays, sized once from the channel counts (negative counts
    // act as 0); process copies the caller's pointers into them for each block.
    inputPointers.assign(static_cast<size_t>(std::max(config.inputChannels, 0)), nullptr);
    outputPointers.assign(static_cast<size_t>(std::max(config.outputChannels, 0)), nullptr);
}

ProcessingSession::~ProcessingSession() {
    if (!active) return;
    plugin.processor()->setProcessing(false);
    plugin.component()->setActive(false);
}

tresult ProcessingSession::process(float* const* inputs, float* const* outputs, int32 frames) {
    std::copy_n(inputs, inputPointers.size(), inputPointers.begin());
    std::copy_n(outputs, outputPointers.size(), outputPointers.begin());

    AudioBusBuffers inputBus{};
    inputBus.numChannels = static_cast<int32>(inputPointers.size());
    inputBus.channelBuffers32 = inputPointers.data();
    AudioBusBuffers outputBus{};
    outputBus.numChannels = static_cast<int32>(outputPointers.size());
    outputBus.channelBuffers32 = outputPointers.data();

    ProcessData data{};
    data.processMode = sessionConfig.processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    // Matches the layout negotiated in the constructor: no input bus at all when there are no
    // input channels.
    data.numInputs = inputPointers.empty() ? 0 : 1;
    data.numOutputs = 1;
    data.inputs = inputPointers.empty() ? nullptr : &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    // Cleared before each call, so lastOutputChanges only holds what the most recent block
    // produced.
    outputChanges.clear();
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.processContext = &processContext;

    // Quarter notes at the block's start, as samples / rate * tempo / 60: 96000 samples at 48000
    // Hz and 120 bpm give 4.0.
    processContext.projectTimeMusic =
        static_cast<double>(processContext.projectTimeSamples) / sessionConfig.sampleRate * sessionConfig.tempo / 60.0;
    const tresult result = plugin.processor()->process(data);
    // The timeline moves on after the call, and the input queues are emptied so each change or
    // event reaches one block only.
    processContext.projectTimeSamples += frames;
    processContext.continousTimeSamples += frames;
    inputChanges.clear();
    inputEvents.clear();
    return result;
}

std::vector<std::vector<float>> ProcessingSession::render(const std::vector<std::vector<float>>& inputs,
                                                          int32 blockSize, void (*progress)(double),
                                                          const std::function<void(std::size_t)>& afterBlock,
                                                          const std::function<void(std::size_t, int32)>& beforeBlock) {
    // Every input channel is taken to be as long as the first; with no input channels the length
    // is 0, so no block runs and the outputs are empty.
    const size_t length = inputs.empty() ? 0 : inputs.front().size();
    std::vector<std::vector<float>> outputs(outputPointers.size(), std::vector<float>(length, 0.0f));
    std::vector<std::vector<float>> inputBlock(inputPointers.size(),
                                               std::vector<float>(static_cast<size_t>(blockSize)));
    std::vector<float*> in(inputPointers.size());
    std::vector<float*> out(outputPointers.size());
    for (size_t done = 0; done < length;) {
        // Full blocks, then the remainder: 1000 frames in blocks of 512 give 512 then 488.
        const auto frames = static_cast<int32>(std::min<size_t>(static_cast<size_t>(blockSize), length - done));
        // Hosts hand plug-ins their own buffers; copying keeps the source untouched.
        for (size_t c = 0; c < in.size(); ++c) {
            std::copy_n(inputs[c].begin() + static_cast<std::ptrdiff_t>(done), frames, inputBlock[c].begin());
            in[c] = inputBlock[c].data();
        }
        for (size_t c = 0; c < out.size(); ++c) out[c] = outputs[c].data() + done;
        // beforeBlock runs before process so what it queues in nextChanges goes with this block;
        // afterBlock runs after so lastOutputChanges is this block's output.
        if (beforeBlock) beforeBlock(done, frames);
        process(in.data(), out.data(), frames);
        if (afterBlock) afterBlock(done);
        done += static_cast<size_t>(frames);
        if (progress) progress(static_cast<double>(done) / static_cast<double>(length));
    }
    return outputs;
}

}  // namespace cobalt::host
