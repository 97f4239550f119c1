/*
 * Default behaviour of the format-independent core base. processBuffer drives the derived
 * processFrame one sample at a time: it copies each frame's inputs into fixed arrays, applies the
 * parameter points due by that frame, writes the outputs back and advances the transport. Changes
 * to stored values reach the audio thread through a generation counter that noteStoredValues
 * raises and takeStoredValues consumes. Bound variables are written from parameters by
 * syncBoundVariables, bindStoredValues and applyParameterPoint, and collectMeters copies meter
 * variables back into their parameters.
 */
#include "shell/PluginBase.h"

#include <algorithm>
#include <cstring>

PluginBase::PluginBase() = default;

PluginBase::~PluginBase() = default;

// The base stores nothing here and reports false; processBuffer does not check what beginBuffer
// and endBuffer return.
bool PluginBase::setParameterPlain(std::uint32_t, double, UpdateFlags) { return false; }
bool PluginBase::setParameterNormalized(std::uint32_t, double, UpdateFlags) { return false; }
bool PluginBase::parameterChanged(std::uint32_t, double, UpdateFlags) { return false; }
bool PluginBase::beginBuffer(BufferRecord&) { return false; }
bool PluginBase::endBuffer(BufferRecord&) { return false; }

bool PluginBase::reset(const ResetRecord&) { return true; }

bool PluginBase::initialize(const InitRecord& record) {
    // A null folder becomes an empty string, since constructing std::string from null is not
    // allowed.
    pluginFolder = record.pluginFolder ? record.pluginFolder : "";
    return true;
}

bool PluginBase::processBuffer(BufferRecord& buffer) {
    // Zeroing every slot each buffer means channels beyond a bus's count read 0 and no sample from
    // the last buffer lingers in an unwritten slot.
    std::fill(std::begin(inputFrame), std::end(inputFrame), 0.0f);
    std::fill(std::begin(outputFrame), std::end(outputFrame), 0.0f);
    std::fill(std::begin(sideChainInputFrame), std::end(sideChainInputFrame), 0.0f);
    std::fill(std::begin(sideChainOutputFrame), std::end(sideChainOutputFrame), 0.0f);

    FrameRecord frame;
    frame.inputFrame = inputFrame;
    frame.outputFrame = outputFrame;
    frame.sideChainInputFrame = sideChainInputFrame;
    frame.sideChainOutputFrame = sideChainOutputFrame;
    // A bus wider than 128 channels shows only its first 128 to the core.
    frame.inputChannelCount = std::min(buffer.inputChannelCount, maxFrameChannels);
    frame.outputChannelCount = std::min(buffer.outputChannelCount, maxFrameChannels);
    frame.sideChainInputChannelCount = std::min(buffer.sideChainInputChannelCount, maxFrameChannels);
    frame.sideChainOutputChannelCount = std::min(buffer.sideChainOutputChannelCount, maxFrameChannels);
    frame.inputFormat = buffer.inputFormat;
    frame.outputFormat = buffer.outputFormat;
    frame.sideChainInputFormat = buffer.sideChainInputFormat;
    frame.sideChainOutputFormat = buffer.sideChainOutputFormat;
    frame.transport = buffer.transport;
    frame.midiQueue = buffer.midiQueue;

    beginBuffer(buffer);

    // At 48000 Hz each frame adds about 20.8 microseconds to the transport time.
    const double secondsPerFrame = 1.0 / sampleRate;
    std::uint32_t point = 0;
    for (std::uint32_t i = 0; i < buffer.frameCount; ++i) {
        // Points must come in offset order: the cursor only moves forward, applying each point
        // before the first frame whose index reaches its offset, so a point at offset 3 affects
        // frames 3 onward.
        for (; point < buffer.pointCount && buffer.points[point].offset <= i; ++point)
            applyParameterPoint(buffer.points[point]);
        for (std::uint32_t j = 0; j < frame.inputChannelCount; ++j) inputFrame[j] = buffer.inputs[j][i];
        for (std::uint32_t j = 0; j < frame.sideChainInputChannelCount; ++j)
            sideChainInputFrame[j] = buffer.sideChainInputs[j][i];

        frame.frameIndex = i;
        processFrame(frame);

        for (std::uint32_t k = 0; k < frame.outputChannelCount; ++k) buffer.outputs[k][i] = outputFrame[k];
        for (std::uint32_t k = 0; k < frame.sideChainOutputChannelCount; ++k)
            buffer.sideChainOutputs[k][i] = sideChainOutputFrame[k];

        // Advanced per frame, so each processFrame call sees its own sample's position.
        if (buffer.transport) {
            buffer.transport->samplePosition += 1;
            buffer.transport->timeSeconds += secondsPerFrame;
        }
    }

    endBuffer(buffer);
    return true;
}

bool PluginBase::beginBlock(IMidiEventQueue*) { return true; }
bool PluginBase::processBlock(BlockRecord&) { return true; }
bool PluginBase::editorChangedParameter(std::uint32_t, double) { return true; }
bool PluginBase::handleMessage(CoreMessage&) { return true; }
bool PluginBase::handleMidiEvent(const MidiEventRecord&) { return true; }

std::uint32_t PluginBase::latencySamples() const { return pluginTraits.latencySamples; }

std::uint32_t PluginBase::tailSamples() const {
    // Milliseconds to samples at the current rate: 250 ms at 48000 Hz gives 12000; the cast drops
    // fractions.
    return static_cast<std::uint32_t>(pluginTraits.tailTimeMs * 0.001 * sampleRate);
}

void PluginBase::syncBoundVariables() {
    const UpdateFlags flags = UpdateFlags::refresh();
    for (PluginParameter* parameter : allParameters()) {
        // Outputs are skipped, and so is any parameter whose variable was not written, so
        // parameterChanged hears only values actually bound.
        if (parameter->isOutput() || !parameter->writeBoundVariable()) continue;
        parameterChanged(parameter->getControlID(), parameter->getPlainValue(), flags);
    }
}

void PluginBase::bindStoredValues() noexcept {
    for (PluginParameter* parameter : allParameters())
        if (!parameter->isOutput()) parameter->writeBoundVariable();
}

bool PluginBase::takeStoredValues() noexcept {
    const std::uint32_t generation = storedGeneration.load(std::memory_order_acquire);
    // Several notes between takes collapse into one: if the count moves from 4 to 6, the next take
    // returns true and the one after false. The acquire load pairs with noteStoredValues' release
    // increment.
    if (generation == storedGenerationTaken) return false;
    storedGenerationTaken = generation;
    return true;
}

void PluginBase::applyParameterPoint(const ParameterPoint& point) {
    const PluginParameter* parameter = findParameter(point.id);
    // An unknown id, an output or a refused write ends here without a report to parameterChanged.
    if (!parameter || parameter->isOutput() || !parameter->writeBoundVariable(point.plain)) return;
    parameterChanged(point.id, point.plain, UpdateFlags{});
}

void PluginBase::saveExtensionRecords(std::vector<ExtensionRecord>&) const {}

void PluginBase::restoreExtensionRecords(const std::vector<ExtensionRecord>&) {}

ICabinetImpulseAccess* PluginBase::cabinetImpulseAccess() { return nullptr; }

ICaptureAccess* PluginBase::captureAccess() { return nullptr; }

bool PluginBase::collectMeters() {
    for (PluginParameter* meter : meterParameters()) {
        double value = 0.0;
        // Only meters whose variable can be read are updated; the others keep their last plain
        // value.
        if (meter->readBoundVariable(value)) meter->setPlainValue(value);
    }
    return true;
}

bool PluginBase::hasSupportedInputFormat(ChannelFormat format) const {
    return std::any_of(pluginTraits.mainIOPairs.begin(), pluginTraits.mainIOPairs.end(),
                       [format](const ChannelIOPair& pair) { return pair.input == format; });
}

bool PluginBase::hasSupportedOutputFormat(ChannelFormat format) const {
    return std::any_of(pluginTraits.mainIOPairs.begin(), pluginTraits.mainIOPairs.end(),
                       [format](const ChannelIOPair& pair) { return pair.output == format; });
}

void PluginBase::setMainFormats(ChannelFormat input, ChannelFormat output) noexcept {
    // Only the mono-to-mono case is kept; every other pair, mono to stereo included, reads as
    // false.
    mainMonoToMono.store(input == channelFormat::mono && output == channelFormat::mono, std::memory_order_relaxed);
}

void PluginBase::addMainIOPair(ChannelFormat input, ChannelFormat output) {
    pluginTraits.mainIOPairs.push_back({input, output});
}

void PluginBase::addSideChainPair(ChannelFormat input, ChannelFormat output) {
    pluginTraits.sideChainPairs.push_back({input, output});
}
