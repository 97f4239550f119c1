// Drives one plug-in instance block by block as a host's audio engine does, with every buffer and
// host object allocated before processing starts, so nothing on the host side allocates inside
// process(). Also feeds test signals and watches what comes out.
#pragma once

#include "host/HostObjects.h"
#include "host/PluginModule.h"
#include "host/validation/AllocationCounter.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace cobalt::validation {

using namespace Steinberg;
using namespace Steinberg::Vst;

/// What the driver writes into every input channel.
enum class Signal {
    silence,
    noise,              ///< uniform noise at the given amplitude
    square,             ///< a square wave of +-amplitude at the given frequency
    notANumber,         ///< every sample NaN
    positiveInfinity,   ///< every sample +Inf
    negativeInfinity,   ///< every sample -Inf
    sprinkledNonFinite  ///< noise with NaN, +Inf and -Inf at random positions
};

struct InputSignal {
    Signal kind = Signal::noise;
    double amplitude = 0.5;
    double frequencyHz = 110.0;
};

/// How the driver sets the plug-in up.
struct DriverSetup {
    double sampleRate = 48000.0;
    int32 maxBlockSize = 1024;
    SpeakerArrangement mainInput = SpeakerArr::kStereo;   ///< for the first input bus, if any
    SpeakerArrangement mainOutput = SpeakerArr::kStereo;  ///< for the first output bus
    int32 processMode = kRealtime;
    int32 sampleSize = kSample32;
    bool inPlace = false;  ///< main output channels share the main input channels' buffers
};

class BlockDriver {
public:
    BlockDriver(host::PluginInstance& plugin, std::uint32_t seed);
    ~BlockDriver();
    BlockDriver(const BlockDriver&) = delete;
    BlockDriver& operator=(const BlockDriver&) = delete;

    /// Negotiates the buses (the main ones as asked, the others as the plug-in has them), sets up
    /// processing and activates. With `requireLayout` a refused layout is an error; without it the
    /// driver goes on with whatever arrangement the plug-in reports. Answers "" or what went wrong.
    std::string start(const DriverSetup& setup, bool requireLayout = true);
    /// Processing off and deactivation (also done by the destructor).
    void stop();
    bool running() const { return active; }
    /// Whether the plug-in accepted the asked-for main layout at the last start.
    bool layoutAccepted() const { return accepted; }

    /// One block of `frames` (at most the set-up's maximum): inputs filled with `signal`, outputs
    /// preset to NaN so unwritten samples show. Pending parameter changes and events go with it.
    tresult process(int32 frames, const InputSignal& signal);
    /// A process call without audio buffers (a parameter flush).
    tresult flush();

    host::ParameterChanges& changes() { return inputChanges; }
    host::EventList& events() { return inputEvents; }

    /// Counts allocations inside every following process call.
    void countAllocations(bool on) { counting = on; }
    const AllocationTally& allocations() const { return tally; }

    /// Whether every output sample of the last block was written and is finite.
    bool lastOutputFinite() const;
    /// Largest output magnitude of the last block (finite samples only).
    double lastOutputPeak() const;
    /// Whether the last block left every output sample untouched (for zero-length blocks).
    bool lastOutputUntouched() const;
    /// Output sample of the last block as double; channel counts over all output buses.
    double outputSample(int32 channel, int32 frame) const;
    /// Input sample of the last block; channel counts over all input buses.
    double inputSample(int32 channel, int32 frame) const;
    int32 outputChannels() const { return static_cast<int32>(outputChannelPointers32.size()); }
    int32 inputChannels() const { return static_cast<int32>(inputChannelPointers32.size()); }
    int32 mainInputChannels() const { return inputBusChannels.empty() ? 0 : inputBusChannels[0]; }
    int32 mainOutputChannels() const { return outputBusChannels.empty() ? 0 : outputBusChannels[0]; }
    SpeakerArrangement mainInputArrangement() const { return mainInputNow; }
    SpeakerArrangement mainOutputArrangement() const { return mainOutputNow; }
    const DriverSetup& setup() const { return config; }

private:
    void fillInputs(int32 frames, const InputSignal& signal);
    tresult call(ProcessData& data);

    host::PluginInstance& plugin;
    DriverSetup config;
    bool active = false;
    bool accepted = false;
    bool counting = false;
    AllocationTally tally;
    std::minstd_rand generator;
    std::uint64_t samplesDone = 0;
    int32 lastFrames = 0;

    std::vector<int32> inputBusChannels;
    std::vector<int32> outputBusChannels;
    SpeakerArrangement mainInputNow = 0;
    SpeakerArrangement mainOutputNow = 0;
    std::vector<float> pool32;
    std::vector<double> pool64;
    std::vector<float*> inputChannelPointers32;
    std::vector<float*> outputChannelPointers32;
    std::vector<double*> inputChannelPointers64;
    std::vector<double*> outputChannelPointers64;
    std::vector<AudioBusBuffers> inputBuses;
    std::vector<AudioBusBuffers> outputBuses;

    host::ParameterChanges inputChanges;
    host::ParameterChanges outputChanges;
    host::EventList inputEvents;
    ProcessContext context{};
};

/// A short name of a speaker arrangement for messages ("mono", "stereo", "5.1", or the channel count).
std::string arrangementName(SpeakerArrangement arrangement);

}  // namespace cobalt::validation
