/*
 * Adapts a plugin core to the VST3 single-component model. initialize creates the core, its
 * connectors and the MIDI queue. It then declares the busses and the parameters: the core's own,
 * one per MIDI controller number up to pitch bend, a bypass, and an optional preset list. For each
 * block, process turns the host's parameter changes into core values, generated MIDI events or the
 * bypass flag. It runs the core on the whole block, or in steps through the bypass path while that
 * path needs its dry signal, and then reports the meters. Controller-side calls store values into
 * the core and pick presets, and latency changes found on the editor timer reach the host through
 * restartComponent.
 */
#include "vst3/VST3Plugin.h"

#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"
#include "shell/PluginIdentity.h"
#include "vst3/ChannelFormats.h"
#include "vst3/EditorFactory.h"
#include "vst3/GUIPluginConnector.h"
#include "vst3/HostPointQueues.h"
#include "vst3/ModuleEntry.h"
#include "vst3/PluginHostConnector.h"
#include "vst3/VSTMIDIEventQueue.h"

#include "parameters/ControlIds.h"
#include "parameters/HostParameters.h"

#include "base/source/updatehandler.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Steinberg::Vst::Shell {

using namespace cobalt::shell;

namespace {

/// The id of the parameter that carries a MIDI controller number (0..127, kAfterTouch, kPitchBend).
constexpr ParamID midiParameterID(int32 controllerNumber) {
    // IDs are offset from FIRST_MIDI_CONTROLLER, so controller 7 maps to FIRST_MIDI_CONTROLLER +
    // 7. The static_asserts pin the aftertouch and pitch-bend numbers to their named IDs.
    return controlID::FIRST_MIDI_CONTROLLER + static_cast<ParamID>(controllerNumber);
}
static_assert(midiParameterID(kAfterTouch) == controlID::MIDI_AFTERTOUCH, "aftertouch follows the 128 controllers");
static_assert(midiParameterID(kPitchBend) == controlID::MIDI_PITCH_BEND, "pitch bend is the last MIDI parameter");

/// Copies 8-bit text into a 16-bit SDK string.
void toString128(const std::string& text, String128 out) {
    // The text is read as ASCII into the 128-unit buffer, with UString bounding the write by the
    // buffer size.
    UString(out, str16BufferSize(String128)).fromAscii(text.c_str());
}

/// Copies host text into `out` with every unpaired UTF-16 surrogate replaced by U+FFFD: the SDK's
/// number reader converts text with a converter that throws on them.
void wellFormedText(const TChar* text, String128 out) {
    const auto isHigh = [](TChar c) { return c >= 0xD800 && c <= 0xDBFF; };
    const auto isLow = [](TChar c) { return c >= 0xDC00 && c <= 0xDFFF; };
    size_t length = 0;
    while (length < 127 && text[length] != 0) ++length;
    for (size_t i = 0; i < length; ++i) {
        const TChar c = text[i];
        // A high surrogate is kept only when its low partner lies within the copied length. A high
        // surrogate at position 126 is replaced, because its partner is beyond the cut.
        if (isHigh(c) && i + 1 < length && isLow(text[i + 1])) {
            out[i] = c;
            out[i + 1] = text[i + 1];
            ++i;
        } else {
            // Lone high or low surrogates become U+FFFD; all other units are copied as they are.
            out[i] = isHigh(c) || isLow(c) ? static_cast<TChar>(0xFFFD) : c;
        }
    }
    out[length] = 0;
}

/// Number of channels a host actually delivered on bus 0, capped by what the arrangement says.
uint32 deliveredChannels(const AudioBusBuffers* buses, int32 busCount, uint32 arrangementChannels) {
    // A missing bus list, no first bus, or no 32-bit buffers yields zero channels, and callers
    // then pass null buffers.
    if (!buses || busCount < 1 || !buses[0].channelBuffers32) return 0;
    const auto delivered = static_cast<uint32>(std::max<int32>(buses[0].numChannels, 0));
    // The smallest of the three counts wins. A host giving 6 channels on a stereo arrangement
    // yields 2, and a negative count is treated as 0.
    return std::min({delivered, arrangementChannels, PluginBase::maxFrameChannels});
}

}  // namespace

VST3Plugin::VST3Plugin() = default;

VST3Plugin::~VST3Plugin() = default;

tresult PLUGIN_API VST3Plugin::initialize(FUnknown* context) {
    // These flags are reset before the core exists. If core creation fails below, they stay at
    // these values.
    bypass = false;
    sideChainEnabled = false;
    sampleAccurateAutomation = false;
    sampleAccurateGranularity = 1;

    core = createPluginCore();
    // Without a core, initialize fails before the edit controller is initialized. The methods
    // below check core before using it.
    if (!core) return kResultFalse;

    const std::string folder = bundleFolderFromModulePath(modulePath());
    InitRecord init;
    // The pointer refers to folder, which is still alive when core->initialize runs in this same
    // scope.
    init.pluginFolder = folder.c_str();
    core->initialize(init);

    editorConnector = std::make_unique<GUIPluginConnector>(core.get(), this);
    // Each editor timer tick checks for a latency change and pushes the output values to the
    // controller, both on the user-interface thread.
    editorConnector->setTimerTickAction([this] {
        deliverLatencyNotice();
        showOutputs();
    });
    hostConnector = std::make_unique<PluginHostConnector>(this);
    midiQueue = std::make_unique<VSTMIDIEventQueue>(core.get());
    // The host connector reaches the core only after all connectors exist. terminate clears it
    // before the core is released.
    core->setHostConnector(hostConnector.get());

    const PluginTraits& traits = core->traits();
    latency = traits.latencySamples;
    // Seeding reportedLatency here means deliverLatencyNotice only fires once the core's latency
    // moves away from this value.
    reportedLatency = core->latencySamples();  // what a host asks for first; no notice for it
    sideChainEnabled = traits.hasSideChain;
    sampleAccurateAutomation = traits.sampleAccurateAutomation;
    sampleAccurateGranularity = traits.sampleAccurateGranularity;

    // The base initialize runs after the core is ready. If it fails, the core and connectors stay
    // in place until terminate.
    const tresult result = SingleComponentEffect::initialize(context);
    if (result != kResultOk) return result;

    // Controller parameters notify their dependents (the editor) through the update handler.
    UpdateHandler::instance();

    // Busses from any earlier set-up are removed. An instrument gets no main audio input, only the
    // stereo output.
    removeAudioBusses();
    if (traits.typeCode != pluginType::instrument) addAudioInput(STR16("Stereo Input"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Stereo Output"), SpeakerArr::kStereo);
    if (sideChainEnabled) addAudioInput(STR16("AuxInput"), SpeakerArr::kStereo, kAux);
    // One event input with 16 channels carries MIDI into the MIDI queue.
    addEventInput(STR16("Event Input"), 16);

    createHostParameters();
    createShellParameters();
    createPresetList();
    // One sent-value slot is kept per meter parameter, all marked unsent, so the first process
    // call reports every output.
    outputsSent.assign(core->meterParameters().size(), unsentOutput);
    automation.prepare(*core);
    return kResultOk;
}

tresult PLUGIN_API VST3Plugin::terminate() {
    // The core loses its connector before it is released, and the connectors it was given are
    // released after it.
    if (core) core->setHostConnector(nullptr);
    core.reset();
    editorConnector.reset();
    midiQueue.reset();
    hostConnector.reset();
    return SingleComponentEffect::terminate();
}

void VST3Plugin::createHostParameters() {
    for (PluginParameter* parameter : core->allParameters())
        if (parameter) parameters.addParameter(createHostParameter(*parameter));
}

void VST3Plugin::createShellParameters() {
    for (int32 n = 0; n <= kPitchBend; ++n) {
        // Controller numbers below kAfterTouch are titled "midiCC_" plus the number, for example
        // "midiCC_7"; the last two are "midiAT" and "midiPB".
        std::string title = n < kAfterTouch ? "midiCC_" + std::to_string(n) : (n == kAfterTouch ? "midiAT" : "midiPB");
        String128 title16;
        toString128(title, title16);
        // Channel volume starts full; every other controller at 0.
        const double defaultValue = n == kCtrlVolume ? 1.0 : 0.0;
        // Each MIDI parameter spans 0..1 with no steps, can be automated, and lives in the root
        // unit.
        parameters.addParameter(new RangeParameter(title16, midiParameterID(n), nullptr, 0.0, 1.0, defaultValue, 0,
                                                   ParameterInfo::kCanAutomate, kRootUnitId));
    }
    // kIsBypass marks this as the host's bypass switch. controlUpdate reads any value above 0.5 as
    // on.
    parameters.addParameter(new RangeParameter(STR16("Bypass"), controlID::BYPASS, nullptr, 0.0, 1.0, 0.0, 0,
                                               ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass, kRootUnitId));
}

void VST3Plugin::createPresetList() {
    StringListParameter* presets = createPresetChangeParameter(*core);
    // Without a preset parameter, neither the program list nor the root unit is added.
    if (!presets) return;
    parameters.addParameter(presets);
    addProgramList(createFactoryProgramList(*core));
    addUnit(createRootUnit());
}

bool VST3Plugin::resetCore(double sampleRate, int32 sampleSize) {
    ResetRecord record;
    record.sampleRate = sampleRate;
    record.bitDepth = sampleSize;
    // A refused reset returns false without preparing the bypass path. setupProcessing turns that
    // false into kResultFalse.
    if (!core->reset(record)) return false;
    // The bypass path is prepared for the new rate with the current bypass state.
    bypassPath.prepare(sampleRate, bypass.load(std::memory_order_relaxed));
    return true;
}

tresult PLUGIN_API VST3Plugin::setActive(TBool state) {
    if (state && core) {
        // Activation resets the core with the last accepted set-up.
        resetCore(processSetup.sampleRate, processSetup.symbolicSampleSize);
        // The first block after activation tells the host every output again.
        std::fill(outputsSent.begin(), outputsSent.end(), unsentOutput);
    }
    return kResultOk;
}

tresult PLUGIN_API VST3Plugin::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                                  int32 numOuts) {
    if (!core) return kResultFalse;
    // The accepted shapes are one main input plus an optional second input, exactly one output,
    // and non-null arrays.
    if ((numIns == 1 || numIns == 2) && numOuts == 1 && inputs && outputs) {
        const ChannelFormat inputFormat = channelFormatForArrangement(inputs[0]);
        const ChannelFormat outputFormat = channelFormatForArrangement(outputs[0]);
        // The core must support both formats before any bus changes. A refusal leaves the busses
        // as they were.
        if (!core->hasSupportedInputFormat(inputFormat) || !core->hasSupportedOutputFormat(outputFormat))
            return kResultFalse;

        removeAudioBusses();
        String128 inputName;
        String128 outputName;
        // Bus names are the arrangement's speaker string followed by " Input" or " Output".
        toString128(std::string(SpeakerArr::getSpeakerArrangementString(inputs[0], false)) + " Input", inputName);
        toString128(std::string(SpeakerArr::getSpeakerArrangementString(outputs[0], false)) + " Output", outputName);
        addAudioInput(inputName, inputs[0]);
        addAudioOutput(outputName, outputs[0]);
        core->setMainFormats(inputFormat, outputFormat);
        // The side chain is re-added only when the host offers a second input and the core has a
        // side chain.
        if (numIns == 2 && sideChainEnabled) addAudioInput(STR16("AuxInput"), SpeakerArr::kStereo, kAux);
        return kResultTrue;
    }

    // Any other request falls back to stereo in and out and drops the side chain. kResultFalse
    // tells the host its arrangement was not taken.
    removeAudioBusses();
    addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo);
    addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
    core->setMainFormats(channelFormat::stereo, channelFormat::stereo);
    return kResultFalse;
}

uint32 PLUGIN_API VST3Plugin::getLatencySamples() {
    // Without a core, the latency taken from the traits is reported. Storing the answer means a
    // later notice fires only for a change from what the host last read.
    const uint32 now = core ? core->latencySamples() : latency;
    reportedLatency.store(now, std::memory_order_relaxed);
    return now;
}

void VST3Plugin::deliverLatencyNotice() {
    if (!core) return;
    const uint32 now = core->latencySamples();
    // exchange stores the current value and returns the old one, so equal values mean nothing is
    // sent. If the stored value was 64 and the core now reports 128, 128 is stored and one restart
    // is sent; the next tick finds 128 and returns.
    if (reportedLatency.exchange(now, std::memory_order_relaxed) == now) return;
    // restartComponent belongs to the user-interface thread (the VST3 contract), hence this path.
    if (IComponentHandler* handler = getComponentHandler()) handler->restartComponent(kLatencyChanged);
}

tresult PLUGIN_API VST3Plugin::setupProcessing(ProcessSetup& setup) {
    // A set-up that cannot be served is refused before it reaches the core, and changes nothing.
    if (!std::isfinite(setup.sampleRate) || setup.sampleRate <= 0.0) return kInvalidArgument;
    // Only 32-bit samples are processed; other sizes are refused before the core is reset.
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    // The core refuses rates no design can serve (below 8 kHz, above 768 kHz) before changing anything.
    if (core && !resetCore(setup.sampleRate, setup.symbolicSampleSize)) return kResultFalse;
    // The set-up is stored only after the core has accepted the rate.
    return SingleComponentEffect::setupProcessing(setup);
}

uint32 PLUGIN_API VST3Plugin::getTailSamples() {
    // Without a core no tail is reported. An infinite-tail trait overrides the core's own count.
    if (!core) return 0;
    if (core->traits().infiniteTail) return kInfiniteTail;
    return core->tailSamples();
}

bool VST3Plugin::controlUpdate(ProcessData& data) {
    // MIDI events generated from the previous block are cleared before new ones are added.
    midiQueue->clearGenerated();
    IParameterChanges* changes = data.inputParameterChanges;
    // Automation gathering runs even when changes is null. A negative sample count is passed as 0.
    automation.gather(HostPointQueues(changes), *core, static_cast<uint32>(std::max<int32>(data.numSamples, 0)));
    if (!changes) return false;
    const int32 queueCount = changes->getParameterCount();
    if (queueCount <= 0) return false;

    bool applied = false;
    for (int32 i = 0; i < queueCount; ++i) {
        IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point of each queue is applied here. Points at offsets 0 and 256 with
        // values 0.2 and 0.6 give 0.6.
        if (queue->getPoint(points - 1, offset, value) != kResultTrue) continue;
        // Normalised values outside 0..1 and non-finite ones are host faults; they never reach the core.
        if (!std::isfinite(value)) continue;
        value = std::clamp(value, 0.0, 1.0);
        // applied is set for any finite value, even one whose id matches nothing below.
        applied = true;

        const ParamID id = queue->getParameterId();
        // Core parameters are checked first. Bypass and MIDI ids are tested only when the core
        // does not know the id.
        if (PluginParameter* parameter = core->findParameter(id)) {
            // A control's points reach the core with the block and its value is stored after it; a
            // queue the points had no room for is stored now and bound before the block.
            if (!automation.taken(id)) {
                parameter->setNormalizedValue(value, true);
                core->noteStoredValues();
            }
        } else if (id == controlID::BYPASS) {
            // Bypass is on only above 0.5; a value of exactly 0.5 means off.
            bypass = value > 0.5;
        } else if (id >= controlID::FIRST_MIDI_CONTROLLER && id <= controlID::MIDI_PITCH_BEND) {
            MidiEventRecord event;
            const ParamID n = id - controlID::FIRST_MIDI_CONTROLLER;
            if (n < kAfterTouch) {
                event.status = 0xB0;
                event.data1 = n;
                // A controller becomes a control change scaled to 0..127. A value of 0.5 gives
                // 63.5, truncated to 63.
                event.data2 = static_cast<std::uint32_t>(value * 127.0);
            } else if (n == kAfterTouch) {
                event.status = 0xD0;
                event.data1 = kAfterTouch;
                event.data2 = static_cast<std::uint32_t>(value * 127.0);
            } else {
                // Pitch bend is scaled to 14 bits and split into a low and a high 7-bit part. A
                // value of 0.5 gives 8192, so data1 is 0 and data2 is 64.
                const auto bend = static_cast<std::uint32_t>(value * 16384.0) & 0xFFFFu;
                event.status = 0xE0;
                event.data1 = bend & 0x7Fu;
                event.data2 = (bend >> 7) & 0x7Fu;
            }
            // These events join the queue that the core reads with the block, which fillCoreFields
            // attaches.
            midiQueue->addGenerated(event);
        }
    }
    return applied;
}

void VST3Plugin::fillChannels(ProcessData& data, BufferRecord& buffer) {
    SpeakerArrangement inputArrangement = 0;
    SpeakerArrangement outputArrangement = 0;
    // The bus-0 arrangement in each direction caps the channel counts. A missing bus leaves the
    // arrangement at 0, which gives zero channels.
    getBusArrangement(kInput, 0, inputArrangement);
    getBusArrangement(kOutput, 0, outputArrangement);

    buffer.inputChannelCount = deliveredChannels(data.inputs, data.numInputs,
                                                 static_cast<uint32>(SpeakerArr::getChannelCount(inputArrangement)));
    buffer.outputChannelCount = deliveredChannels(data.outputs, data.numOutputs,
                                                  static_cast<uint32>(SpeakerArr::getChannelCount(outputArrangement)));
    // Buffers are given only when channels remain, so a count of zero always comes with null
    // pointers.
    buffer.inputs = buffer.inputChannelCount ? data.inputs[0].channelBuffers32 : nullptr;
    buffer.outputs = buffer.outputChannelCount ? data.outputs[0].channelBuffers32 : nullptr;
    buffer.inputFormat = channelFormatForArrangement(inputArrangement);
    buffer.outputFormat = channelFormatForArrangement(outputArrangement);
}

void VST3Plugin::fillCoreFields(ProcessData& data, BufferRecord& buffer, TransportInfo& transport, uint32 frameCount) {
    // Side-chain buffers are passed only when the side chain is enabled, a second input bus exists
    // and is active, and the host delivered buffers for it.
    if (sideChainEnabled && audioInputs.size() >= 2 && audioInputs[1]->isActive() && data.numInputs >= 2 &&
        data.inputs[1].channelBuffers32) {
        buffer.sideChainInputs = data.inputs[1].channelBuffers32;
        buffer.sideChainInputChannelCount =
            std::min(static_cast<uint32>(std::max<int32>(data.inputs[1].numChannels, 0)), PluginBase::maxFrameChannels);
    }
    buffer.frameCount = frameCount;
    // The side-chain format follows its channel count, whether or not a side chain was set above.
    buffer.sideChainInputFormat = channelFormatForCount(buffer.sideChainInputChannelCount);
    buffer.sideChainOutputFormat = channelFormat::none;

    // Host events are attached to the MIDI queue, beside the events generated from controller
    // parameters.
    midiQueue->setEventList(data.inputEvents);
    buffer.midiQueue = midiQueue.get();

    if (data.processContext) {
        transport.tempoBpm = data.processContext->tempo;
        transport.timeSigNumerator = static_cast<float>(data.processContext->timeSigNumerator);
        transport.timeSigDenominator = static_cast<std::uint32_t>(data.processContext->timeSigDenominator);
        transport.samplePosition =
            static_cast<std::uint32_t>(static_cast<std::uint64_t>(data.processContext->projectTimeSamples));
        // Seconds are the sample position divided by the core's rate. For example, 96000 samples
        // at 48 kHz give 2.0 s.
        transport.timeSeconds = static_cast<double>(transport.samplePosition) / core->getSampleRate();
    }
    // transport belongs to the caller and must stay alive for the core call.
    buffer.transport = &transport;
}

tresult PLUGIN_API VST3Plugin::process(ProcessData& data) {
    if (!core) return kResultFalse;
    // Parameter changes are applied before the buffer check, so values and MIDI still reach the
    // core when the host sends no audio.
    controlUpdate(data);
    const bool runnable = data.inputs && data.outputs;
    if (!runnable || data.symbolicSampleSize != kSample32) {
        // no audio to place the points in: their last values are bound before the next block
        if (automation.storeLastValues()) core->noteStoredValues();
        // A call without buffers is answered with kResultOk. A non-32-bit block that has buffers
        // gets kResultFalse.
        return runnable ? kResultFalse : kResultOk;
    }

    BufferRecord buffer;
    fillChannels(data, buffer);
    const auto frameCount = static_cast<uint32>(std::max<int32>(data.numSamples, 0));
    const bool bypassed = bypass.load(std::memory_order_relaxed);

    // When no dry path is needed, the whole block goes through the core in one call. Otherwise
    // processThroughBypass handles it step by step.
    if (!bypassPath.needsDryPath(bypassed)) {
        // The input is remembered before the core runs: a host may hand the same buffers in and out.
        bypassPath.remember(buffer.inputs, buffer.inputChannelCount, frameCount);
        TransportInfo transport;
        fillCoreFields(data, buffer, transport, frameCount);
        // All automation points gathered for the block go with it.
        buffer.points = automation.points();
        buffer.pointCount = automation.pointCount();
        core->processBuffer(buffer);
        // The last automation values are stored after the core has run.
        automation.storeLastValues();
        if (automation.dropped()) core->noteStoredValues();  // points it had no room for: bound next block
    } else {
        processThroughBypass(data, buffer, frameCount);
        // while the core rests its points are skipped: their last values are bound before the next block
        if (automation.storeLastValues()) core->noteStoredValues();
    }

    updateMeters(data, bypassed);
    return kResultOk;
}

void VST3Plugin::processThroughBypass(ProcessData& data, BufferRecord& buffer, uint32 frameCount) {
    TransportInfo transport;  // the frame driver advances it across the steps
    fillCoreFields(data, buffer, transport, 0);
    // The core's latency is passed to every blend below.
    const uint32 delay = core->latencySamples();
    float* inputs[PluginBase::maxFrameChannels];
    float* outputs[PluginBase::maxFrameChannels];
    float* sideChain[PluginBase::maxFrameChannels];
    // step is a copy whose channel pointer arrays are redirected for each step, so buffer keeps
    // pointing at the host's arrays.
    BufferRecord step = buffer;
    step.inputs = inputs;
    step.outputs = outputs;
    step.sideChainInputs = buffer.sideChainInputs ? sideChain : nullptr;
    for (uint32 done = 0; done < frameCount;) {
        // The block is cut into pieces of at most stepFrames. With a step of 32 frames and a
        // 100-frame block, the steps are 32, 32, 32 and 4.
        const uint32 frames = std::min(BypassPath::stepFrames, frameCount - done);
        // Each pointer is offset by the frames already done, so the core sees only this step's
        // slice.
        for (uint32 c = 0; c < buffer.inputChannelCount; ++c) inputs[c] = buffer.inputs[c] + done;
        for (uint32 c = 0; c < buffer.outputChannelCount; ++c) outputs[c] = buffer.outputs[c] + done;
        for (uint32 c = 0; buffer.sideChainInputs && c < buffer.sideChainInputChannelCount; ++c)
            sideChain[c] = buffer.sideChainInputs[c] + done;
        bypassPath.remember(inputs, buffer.inputChannelCount, frames);
        // The core runs on a step only when the bypass path asks for the wet signal. It then
        // receives just the automation points inside the step's range.
        const bool withWet = bypassPath.needsWetPath();
        if (withWet) {
            step.frameCount = frames;
            step.points = automation.stepPoints(done, done + frames, step.pointCount);
            core->processBuffer(step);
        }
        bypassPath.blend(outputs, buffer.outputChannelCount, buffer.inputChannelCount, frames, delay, withWet);
        done += frames;
    }
}

void VST3Plugin::updateMeters(ProcessData& data, bool switchOff) {
    if (!core || !data.outputParameterChanges) return;
    const std::vector<PluginParameter*>& meters = core->meterParameters();
    for (size_t i = 0; i < meters.size() && i < outputsSent.size(); ++i) {
        const PluginParameter& meter = *meters[i];
        double normalized = 0.0;
        if (meter.isOutput()) {
            // A read-only output rests on its default while the core does not run (bypassed), and
            // reaches the host only when it changed since the value last sent.
            normalized = switchOff ? meter.getNormalizedDefault() : meter.getNormalizedValue(true);
            // Unchanged outputs are skipped. Because outputsSent starts at unsentOutput, the first
            // block sends every output.
            if (normalized == outputsSent[i]) continue;
        } else {
            // Other meters send their plain value on every block, or 0 while switched off.
            normalized = switchOff ? 0.0 : meter.getPlainValue();
        }
        int32 queueIndex = 0;
        IParamValueQueue* queue = data.outputParameterChanges->addParameterData(meter.getControlID(), queueIndex);
        if (!queue) continue;
        int32 pointIndex = 0;
        // The sent value is recorded only when the point was added, so a failed add is retried on
        // the next block.
        if (queue->addPoint(0, normalized, pointIndex) == kResultOk) outputsSent[i] = normalized;
    }
}

void VST3Plugin::showOutputs() {
    if (!core) return;
    for (const PluginParameter* output : core->meterParameters()) {
        if (!output->isOutput()) continue;
        // The processor's value, as a host shows it from the output changes; hosts that forward
        // those changes to the controller set the same value.
        const double normalized = isBypassed() ? output->getNormalizedDefault() : output->getNormalizedValue(true);
        // The base call is used so this class's setParamNormalized, which would store the value
        // back into the core, is skipped.
        SingleComponentEffect::setParamNormalized(output->getControlID(), normalized);
    }
}

tresult PLUGIN_API VST3Plugin::setParamNormalized(ParamID id, ParamValue value) {
    if (id == controlID::PROGRAM_CHANGE) {
        Parameter* presets = getParameterObject(controlID::PROGRAM_CHANGE);
        if (!presets || !core) return kResultFalse;
        // The normalized value becomes a preset index. An index without a preset gives
        // kResultFalse and changes nothing.
        const PresetInfo* preset = core->getPreset(static_cast<uint32>(presets->toPlain(value)));
        if (!preset) return kResultFalse;
        // The program chosen is the parameter's value: hosts and the editor read it back.
        SingleComponentEffect::setParamNormalized(id, value);
        tresult result = kResultFalse;
        // Each preset value is stored in the core and mirrored to the controller. result reflects
        // only the last entry, so an empty preset returns kResultFalse.
        for (const PresetValue& entry : preset->presetParameters) {
            core->storePlainValue(entry.controlID, entry.value);
            result = setControllerPlainValue(entry.controlID, entry.value);
        }
        core->noteStoredValues();
        HostMessage echo;
        echo.echoes.push_back({controlID::m_uVIEW, 0.0, {0, 0}});
        hostConnector->relayToController(echo);
        // Preset values can change the core's latency; a notice is sent if they did.
        deliverLatencyNotice();
        return result;
    }

    const tresult result = SingleComponentEffect::setParamNormalized(id, value);
    // A read-only output the host forwards from the processor stays the processor's to write.
    PluginParameter* coreParameter = core ? core->findParameter(id) : nullptr;
    // Controller values go into the core as plain values, except for the core's output parameters.
    if (core && !(coreParameter && coreParameter->isOutput()))
        if (Parameter* parameter = getParameterObject(id)) {
            core->storePlainValue(id, parameter->toPlain(value));
            core->noteStoredValues();
        }
    deliverLatencyNotice();
    return result;
}

tresult VST3Plugin::setControllerPlainValue(ParamID id, double plain) {
    Parameter* parameter = getParameterObject(id);
    if (!parameter) return kResultFalse;
    // The base call is used so the value reaches only the controller, not the core again.
    return SingleComponentEffect::setParamNormalized(id, parameter->toNormalized(plain));
}

tresult PLUGIN_API VST3Plugin::getParameterInfo(int32 paramIndex, ParameterInfo& info) {
    // The SDK's container looks the index up with a throwing lookup; no exception may reach the host.
    if (paramIndex < 0 || paramIndex >= getParameterCount()) return kResultFalse;
    return SingleComponentEffect::getParameterInfo(paramIndex, info);
}

tresult PLUGIN_API VST3Plugin::getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) {
    // List parameters index their entries with the value: keep it inside 0..1.
    if (!std::isfinite(valueNormalized)) valueNormalized = 0.0;
    // NaN becomes 0 and other values are clamped, so 1.5 reads as the last list entry.
    return SingleComponentEffect::getParamStringByValue(id, std::clamp(valueNormalized, 0.0, 1.0), string);
}

tresult PLUGIN_API VST3Plugin::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (!string) return kInvalidArgument;
    String128 text{};
    wellFormedText(string, text);
    // The SDK's linear and list parameters read "nan" as a number; no control position matches it.
    ParamValue parsed = 0.0;
    const tresult result = SingleComponentEffect::getParamValueByString(id, text, parsed);
    // A parsed NaN or infinity becomes kResultFalse. A failing base result is passed on unchanged.
    if (result != kResultOk || !std::isfinite(parsed)) return result == kResultOk ? kResultFalse : result;
    valueNormalized = std::clamp(parsed, 0.0, 1.0);
    return kResultOk;
}

IPlugView* PLUGIN_API VST3Plugin::createView(FIDString name) {
    // Only the editor view type gets a view; other names and a missing core give null.
    if (!core || !name || std::string(name) != ViewType::kEditor) return nullptr;
    return createPluginEditor(core.get(), editorConnector.get(), hostConnector.get(), this);
}

tresult PLUGIN_API VST3Plugin::getProgramName(ProgramListID listId, int32 programIndex, String128 name) {
    Parameter* presets = getParameterObject(controlID::PROGRAM_CHANGE);
    // Only the PRESET_NAME list id is served, and the index must be below the core's preset count.
    if (listId != static_cast<ProgramListID>(controlID::PRESET_NAME) || !presets || !name) return kResultFalse;
    if (programIndex < 0 || !core || static_cast<uint32>(programIndex) >= core->getPresetCount()) return kResultFalse;
    // The name is the preset parameter's string for that index.
    presets->toString(presets->toNormalized(programIndex), name);
    return kResultOk;
}

tresult PLUGIN_API VST3Plugin::getUnitInfo(int32 unitIndex, UnitInfo& info) {
    // The list lookup below throws for an index it does not hold; answer such calls plainly.
    if (unitIndex < 0 || unitIndex >= getUnitCount()) return kResultFalse;
    return SingleComponentEffect::getUnitInfo(unitIndex, info);
}

tresult PLUGIN_API VST3Plugin::getMidiControllerAssignment(int32 busIndex, int16, CtrlNumber midiControllerNumber,
                                                           ParamID& id) {
    if (!core) return kResultFalse;
    // id is set to -1 as an unsigned ParamID for any non-zero bus. Controller numbers from 0 to
    // kPitchBend map to their parameters; any other number sets id to 0 and returns kResultFalse.
    id = static_cast<ParamID>(-1);
    if (busIndex != 0) return kResultFalse;
    if (midiControllerNumber >= 0 && midiControllerNumber <= kPitchBend) {
        id = midiParameterID(midiControllerNumber);
        return kResultTrue;
    }
    id = 0;
    return kResultFalse;
}

// Tempo is the only context field requested. fillCoreFields also reads the time signature and
// position whenever a process context is present.
uint32 PLUGIN_API VST3Plugin::getProcessContextRequirements() { return IProcessContextRequirements::Flags::kNeedTempo; }

tresult PLUGIN_API VST3Plugin::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // IMidiMapping and IProcessContextRequirements are added at this level; all other ids go to
    // SingleComponentEffect.
    if (FUnknownPrivate::iidEqual(iid, IMidiMapping::iid)) {
        *obj = static_cast<IMidiMapping*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, IProcessContextRequirements::iid)) {
        *obj = static_cast<IProcessContextRequirements*>(this);
    } else {
        return SingleComponentEffect::queryInterface(iid, obj);
    }
    addRef();
    return kResultOk;
}

}  // namespace Steinberg::Vst::Shell
