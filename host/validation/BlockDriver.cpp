/*
 * Drives one plug-in instance the way a host's audio engine does. start stops any earlier run,
 * negotiates the buses, activates them, queues the instance's starting values, sets up processing,
 * carves one sample pool into per-channel slices, builds the bus buffers over them and only then
 * activates. process presets the outputs to NaN, fills the inputs, hands the prebuilt buffers and
 * queues to the plug-in and moves the transport on. The read-back methods then inspect that block.
 * stop undoes start and also runs from the destructor.
 */
#include "host/validation/BlockDriver.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace cobalt::validation {
namespace {

// Outputs are preset to these, so any sample the plug-in leaves unwritten stays non-finite and
// shows up in lastOutputFinite or lastOutputUntouched.
constexpr float missing32 = std::numeric_limits<float>::quiet_NaN();
constexpr double missing64 = std::numeric_limits<double>::quiet_NaN();

int32 channelsOf(SpeakerArrangement arrangement) { return SpeakerArr::getChannelCount(arrangement); }

}  // namespace

std::string arrangementName(SpeakerArrangement arrangement) {
    if (arrangement == SpeakerArr::kEmpty) return "no channels";
    const char* name = SpeakerArr::getSpeakerArrangementString(arrangement, false);
    // When the SDK gives no name, or only "Unknown", the channel count names the layout, e.g. "3
    // channels".
    if (name && *name && std::string(name) != "Unknown") return name;
    return std::to_string(channelsOf(arrangement)) + " channels";
}

BlockDriver::BlockDriver(host::PluginInstance& instance, std::uint32_t seed) : plugin(instance), generator(seed) {}

BlockDriver::~BlockDriver() { stop(); }

void BlockDriver::stop() {
    // active is set only after setActive(true) succeeds, so a start that failed earlier leaves
    // nothing to switch off; processing goes off before deactivation, the reverse of start.
    if (!active) return;
    plugin.processor()->setProcessing(false);
    plugin.component()->setActive(false);
    active = false;
}

std::string BlockDriver::start(const DriverSetup& setup, bool requireLayout) {
    // Bus arrangements and processing set-up may only change while the plug-in is inactive, so a
    // restart first undoes the previous run.
    stop();
    config = setup;
    accepted = false;
    IAudioProcessor* processor = plugin.processor();
    IComponent* component = plugin.component();
    if (!processor) return "the plug-in is not an audio processor";

    // Reads the arrangement of every audio bus in one direction; a bus whose query fails counts as
    // 0 (no speakers), and a negative bus count as no buses.
    auto arrangements = [&](BusDirection direction) {
        std::vector<SpeakerArrangement> list(
            static_cast<size_t>(std::max(0, component->getBusCount(kAudio, direction))));
        for (size_t i = 0; i < list.size(); ++i)
            if (processor->getBusArrangement(direction, static_cast<int32>(i), list[i]) != kResultOk) list[i] = 0;
        return list;
    };
    std::vector<SpeakerArrangement> inputs = arrangements(kInput);
    std::vector<SpeakerArrangement> outputs = arrangements(kOutput);
    // Only the main buses get the asked layout; the others are offered back as the plug-in
    // reported them.
    if (!inputs.empty()) inputs[0] = setup.mainInput;
    if (!outputs.empty()) outputs[0] = setup.mainOutput;
    accepted = processor->setBusArrangements(
                   inputs.empty() ? nullptr : inputs.data(), static_cast<int32>(inputs.size()),
                   outputs.empty() ? nullptr : outputs.data(), static_cast<int32>(outputs.size())) == kResultTrue;
    if (!accepted && requireLayout)
        return "refused the layout " + arrangementName(setup.mainInput) + " in, " + arrangementName(setup.mainOutput) +
               " out";

    // Whatever the answer, the plug-in now reports the arrangement it will process.
    inputs = arrangements(kInput);
    outputs = arrangements(kOutput);
    // Taken after negotiation, so when a refusal is tolerated these can differ from the set-up's
    // main layouts, and all channel counts follow the plug-in.
    mainInputNow = inputs.empty() ? 0 : inputs[0];
    mainOutputNow = outputs.empty() ? 0 : outputs[0];
    inputBusChannels.clear();
    outputBusChannels.clear();
    for (SpeakerArrangement arrangement : inputs) inputBusChannels.push_back(channelsOf(arrangement));
    for (SpeakerArrangement arrangement : outputs) outputBusChannels.push_back(channelsOf(arrangement));

    for (BusDirection direction : {kInput, kOutput}) {
        const int32 count = component->getBusCount(kAudio, direction);
        for (int32 i = 0; i < count; ++i) {
            BusInfo info{};
            const bool known = component->getBusInfo(kAudio, direction, i, info) == kResultOk;
            // Bus 0 of each direction, main buses, default-active buses and any bus whose info
            // could not be read are switched on; every other bus is switched off explicitly.
            const bool wanted = i == 0 || !known || info.busType == kMain || (info.flags & BusInfo::kDefaultActive);
            component->activateBus(kAudio, direction, i, wanted);
        }
    }
    if (component->getBusCount(kEvent, kInput) > 0) component->activateBus(kEvent, kInput, 0, true);

    if (setup.sampleSize == kSample64 && processor->canProcessSampleSize(kSample64) != kResultTrue)
        return "refused 64-bit samples";
    // The values the host set before processing go with the first block.
    for (const auto& [id, value] : plugin.startingValues) inputChanges.add(id, 0, value);
    // Cleared so a later start on the same instance does not send them again; they wait in
    // inputChanges until the next process or flush.
    plugin.startingValues.clear();

    // Field order of ProcessSetup: process mode, sample size, maximum block size, sample rate.
    ProcessSetup processSetup{setup.processMode, setup.sampleSize, setup.maxBlockSize, setup.sampleRate};
    if (processor->setupProcessing(processSetup) != kResultOk)
        return "refused the processing set-up at " + std::to_string(setup.sampleRate) + " Hz, block " +
               std::to_string(setup.maxBlockSize);

    // Buffers: one slice of maxBlockSize per channel, main outputs sharing main inputs when in place.
    int32 totalInputs = 0;
    int32 totalOutputs = 0;
    for (int32 channels : inputBusChannels) totalInputs += channels;
    for (int32 channels : outputBusChannels) totalOutputs += channels;
    // In place, output channel c below `shared` reuses input channel c, which is a main-input
    // channel because bus 0 comes first. Example: stereo in plus a mono side input, stereo out: 3
    // inputs + 2 outputs - 2 shared = 3 slices.
    const int32 shared = setup.inPlace ? std::min(mainInputChannels(), mainOutputChannels()) : 0;
    const auto slices = static_cast<size_t>(totalInputs + totalOutputs - shared);
    // At least one sample per slice, so every pointer is valid even for a zero maximum block size.
    const auto length = static_cast<size_t>(std::max(setup.maxBlockSize, 1));
    const bool wide = setup.sampleSize == kSample64;
    // Only the pool of the chosen width gets samples, but all four pointer vectors get one entry
    // per channel, because inputChannels and outputChannels read the 32-bit vectors' sizes at
    // either width.
    pool32.assign(wide ? 0 : slices * length, 0.0f);
    pool64.assign(wide ? slices * length : 0, 0.0);
    inputChannelPointers32.assign(static_cast<size_t>(totalInputs), nullptr);
    outputChannelPointers32.assign(static_cast<size_t>(totalOutputs), nullptr);
    inputChannelPointers64.assign(static_cast<size_t>(totalInputs), nullptr);
    outputChannelPointers64.assign(static_cast<size_t>(totalOutputs), nullptr);
    size_t slice = 0;
    // Hands out consecutive slices of the pool: every input channel first, then the outputs that
    // are not shared.
    auto nextSlice = [&](size_t channel, bool output) {
        if (wide) (output ? outputChannelPointers64 : inputChannelPointers64)[channel] = pool64.data() + slice * length;
        else (output ? outputChannelPointers32 : inputChannelPointers32)[channel] = pool32.data() + slice * length;
        ++slice;
    };
    for (size_t c = 0; c < static_cast<size_t>(totalInputs); ++c) nextSlice(c, false);
    for (size_t c = 0; c < static_cast<size_t>(totalOutputs); ++c) {
        if (static_cast<int32>(c) < shared) {
            // A shared output takes the input's pointer at the active width and leaves the other
            // width null, as a separate slice would.
            outputChannelPointers32[c] = wide ? nullptr : inputChannelPointers32[c];
            outputChannelPointers64[c] = wide ? inputChannelPointers64[c] : nullptr;
        } else {
            nextSlice(c, true);
        }
    }
    // Each bus points at its run of consecutive entries in the pointer vector; a zero-channel bus
    // gets no array. These hold data() pointers, so the pointer vectors must not change size until
    // the next start rebuilds the buses.
    auto busBuffers = [&](const std::vector<int32>& channels, std::vector<float*>& pointers32,
                          std::vector<double*>& pointers64) {
        std::vector<AudioBusBuffers> buses;
        size_t first = 0;
        for (int32 count : channels) {
            AudioBusBuffers bus{};
            bus.numChannels = count;
            if (wide) bus.channelBuffers64 = count > 0 ? pointers64.data() + first : nullptr;
            else bus.channelBuffers32 = count > 0 ? pointers32.data() + first : nullptr;
            buses.push_back(bus);
            first += static_cast<size_t>(count);
        }
        return buses;
    };
    inputBuses = busBuffers(inputBusChannels, inputChannelPointers32, inputChannelPointers64);
    outputBuses = busBuffers(outputBusChannels, outputChannelPointers32, outputChannelPointers64);

    if (component->setActive(true) != kResultOk) return "failed to activate";
    // Set only after activation succeeded, so stop never deactivates a plug-in that refused.
    active = true;
    processor->setProcessing(true);

    // The transport plays at 120 BPM in 4/4 from sample 0; process derives the musical position
    // before each block.
    context = ProcessContext{};
    context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                    ProcessContext::kProjectTimeMusicValid | ProcessContext::kPlaying;
    context.sampleRate = setup.sampleRate;
    context.tempo = 120.0;
    context.timeSigNumerator = 4;
    context.timeSigDenominator = 4;
    // samplesDone keeps the square wave's phase continuous across blocks and restarts it at each
    // start.
    samplesDone = 0;
    lastFrames = 0;
    return {};
}

void BlockDriver::fillInputs(int32 frames, const InputSignal& signal) {
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const double infinity = std::numeric_limits<double>::infinity();
    for (int32 c = 0; c < inputChannels(); ++c) {
        for (int32 i = 0; i < frames; ++i) {
            double value = 0.0;
            switch (signal.kind) {
                case Signal::silence:
                    break;
                case Signal::noise:
                    value = signal.amplitude * unit(generator);
                    break;
                case Signal::square: {
                    const double phase = static_cast<double>(samplesDone + static_cast<std::uint64_t>(i)) *
                                         signal.frequencyHz / config.sampleRate;
                    value = phase - std::floor(phase) < 0.5 ? signal.amplitude : -signal.amplitude;
                    break;
                }
                case Signal::notANumber:
                    value = missing64;
                    break;
                case Signal::positiveInfinity:
                    value = infinity;
                    break;
                case Signal::negativeInfinity:
                    value = -infinity;
                    break;
                case Signal::sprinkledNonFinite: {
                    // Two draws per sample: the noise value and the pick. pick is uniform over
                    // (-1, 1), so each of the three bands of width 0.03 hits about 1.5% of
                    // samples.
                    value = signal.amplitude * unit(generator);
                    const double pick = unit(generator);
                    if (pick > 0.97) value = missing64;
                    else if (pick > 0.94) value = infinity;
                    else if (pick > 0.91) value = -infinity;
                    break;
                }
            }
            // NaN and the infinities survive the narrowing to float, so 32-bit runs see the same
            // non-finite cases.
            if (config.sampleSize == kSample64) inputChannelPointers64[static_cast<size_t>(c)][i] = value;
            else inputChannelPointers32[static_cast<size_t>(c)][i] = static_cast<float>(value);
        }
    }
}

tresult BlockDriver::call(ProcessData& data) {
    // Cleared before each call so the plug-in's output changes hold only this call's.
    outputChanges.clear();
    if (!counting) return plugin.processor()->process(data);
    armAllocationCounter();
    const tresult result = plugin.processor()->process(data);
    const AllocationTally seen = disarmAllocationCounter();
    // firstSize comes from the first call that allocated at all; later calls only add to the
    // counts.
    if (tally.allocations == 0 && seen.allocations > 0) tally.firstSize = seen.firstSize;
    tally.allocations += seen.allocations;
    tally.releases += seen.releases;
    return result;
}

tresult BlockDriver::process(int32 frames, const InputSignal& signal) {
    // The whole slice up to the maximum block size is preset, not just `frames`, so
    // lastOutputUntouched can see writes past the block. fillInputs writes `frames` samples per
    // slice, so `frames` must not exceed the maximum.
    const size_t length = static_cast<size_t>(std::max(config.maxBlockSize, 1));
    for (int32 c = 0; c < outputChannels(); ++c) {
        if (config.sampleSize == kSample64)
            std::fill_n(outputChannelPointers64[static_cast<size_t>(c)], length, missing64);
        else std::fill_n(outputChannelPointers32[static_cast<size_t>(c)], length, missing32);
    }
    // Must come after the NaN preset: in place, outputs share the input slices, and this order
    // leaves the signal in the shared slices.
    fillInputs(frames, signal);

    ProcessData data{};
    data.processMode = config.processMode;
    data.symbolicSampleSize = config.sampleSize;
    data.numSamples = frames;
    data.numInputs = static_cast<int32>(inputBuses.size());
    data.numOutputs = static_cast<int32>(outputBuses.size());
    data.inputs = inputBuses.empty() ? nullptr : inputBuses.data();
    data.outputs = outputBuses.empty() ? nullptr : outputBuses.data();
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.processContext = &context;
    context.projectTimeMusic =
        static_cast<double>(context.projectTimeSamples) / config.sampleRate * context.tempo / 60.0;

    const tresult result = call(data);
    context.projectTimeSamples += frames;
    context.continousTimeSamples += frames;
    // A negative `frames` leaves samplesDone, and so the square wave's phase, where it was.
    samplesDone += static_cast<std::uint64_t>(std::max(frames, 0));
    lastFrames = frames;
    // Queued changes and events go with one block only.
    inputChanges.clear();
    inputEvents.clear();
    return result;
}

tresult BlockDriver::flush() {
    // No audio buses and zero samples, so only the queued parameter changes and events reach the
    // plug-in. The transport does not move and lastFrames keeps the last process call's length for
    // the read-back methods.
    ProcessData data{};
    data.processMode = config.processMode;
    data.symbolicSampleSize = config.sampleSize;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.inputEvents = &inputEvents;
    data.processContext = &context;
    const tresult result = call(data);
    inputChanges.clear();
    inputEvents.clear();
    return result;
}

double BlockDriver::outputSample(int32 channel, int32 frame) const {
    // Channels count across all buses in bus order; `frame` must be below the maximum block size.
    const auto c = static_cast<size_t>(channel);
    return config.sampleSize == kSample64 ? outputChannelPointers64[c][frame]
                                          : static_cast<double>(outputChannelPointers32[c][frame]);
}

double BlockDriver::inputSample(int32 channel, int32 frame) const {
    const auto c = static_cast<size_t>(channel);
    return config.sampleSize == kSample64 ? inputChannelPointers64[c][frame]
                                          : static_cast<double>(inputChannelPointers32[c][frame]);
}

bool BlockDriver::lastOutputFinite() const {
    // Only the last block's frames are checked; a sample the plug-in never wrote is still NaN from
    // the preset and fails here.
    for (int32 c = 0; c < outputChannels(); ++c)
        for (int32 i = 0; i < lastFrames; ++i)
            if (!std::isfinite(outputSample(c, i))) return false;
    return true;
}

double BlockDriver::lastOutputPeak() const {
    double peak = 0.0;
    for (int32 c = 0; c < outputChannels(); ++c)
        for (int32 i = 0; i < lastFrames; ++i) {
            const double value = std::fabs(outputSample(c, i));
            // Non-finite samples are left out, so a block of only NaN, or of no frames, gives 0.
            if (std::isfinite(value)) peak = std::max(peak, value);
        }
    return peak;
}

bool BlockDriver::lastOutputUntouched() const {
    // In place, the outputs hold the input signal that fillInputs just wrote, so the test cannot
    // apply and answers true.
    if (config.inPlace) return true;
    for (int32 c = 0; c < outputChannels(); ++c)
        for (int32 i = 0; i < config.maxBlockSize; ++i)
            if (!std::isnan(outputSample(c, i))) return false;
    return true;
}

}  // namespace cobalt::validation
