/*
 * Builds one plugin object that serves as component, processor and controller, then sets it up as
 * a host would: initialised, stereo buses, 64-frame realtime processing at 48 kHz, active. The
 * state saved right after that is kept as the reference for restoreFreshState and for the chunk
 * layout checks. Fuzz inputs go in through loadState. requireUsableValues then re-saves the state
 * and checks every value in it, and requireFiniteOutput runs noise through process. Any broken
 * invariant aborts through require.
 */
#include "tests/fuzz/FuzzedPlugin.h"

#include "cabinet/user/UserImpulseRecord.h"
#include "host/HostObjects.h"
#include "shell/ExtensionBlock.h"
#include "vst3/VST3Plugin.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cobalt::fuzz {
namespace {

// Frames per process call; the shared buffer holds four such blocks.
constexpr int32 blockFrames = 64;
// Bytes of the saved chunk that come before its first plain value.
constexpr std::size_t headerBytes = 8;

}  // namespace

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

FuzzedPlugin& FuzzedPlugin::instance() {
    // Created once and never deleted, so the plugin lives until the process ends and is never torn
    // down between inputs.
    static FuzzedPlugin* plugin = new FuzzedPlugin();
    return *plugin;
}

FuzzedPlugin::FuzzedPlugin() {
    auto* plugin = new Shell::VST3Plugin();
    componentPtr = plugin;
    processorPtr = plugin;
    controllerPtr = plugin;
    require(componentPtr->initialize(new host::HostApplication()) == kResultOk, "initialize");
    for (int32 i = 0; i < controllerPtr->getParameterCount(); ++i) {
        ParameterInfo info{};
        controllerPtr->getParameterInfo(i, info);
        infos.push_back(info);
    }
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    processorPtr->setBusArrangements(&stereo, 1, &stereo, 1);
    ProcessSetup setup{kRealtime, kSample32, blockFrames, 48000.0};
    require(processorPtr->setupProcessing(setup) == kResultOk, "setupProcessing");
    componentPtr->setActive(true);
    // 4 × 64 = 256 floats: input left, input right, output left, output right, one after another.
    buffers.assign(4 * blockFrames, 0.0f);
    // Taken after activation; requireUsableValues reads the chunk layout from this length.
    freshState = saveState();
}

std::vector<std::uint8_t> FuzzedPlugin::saveState() {
    auto* stream = new host::MemoryStream();
    require(componentPtr->getState(stream) == kResultOk, "getState");
    std::vector<std::uint8_t> bytes = stream->bytes();
    stream->release();
    return bytes;
}

void FuzzedPlugin::restoreFreshState() { loadState(freshState.data(), freshState.size()); }

void FuzzedPlugin::loadState(const std::uint8_t* data, std::size_t size) {
    auto* stream = new host::MemoryStream(std::vector<std::uint8_t>(data, data + size));
    componentPtr->setState(stream);
    // Rewound so the controller reads the same bytes from the start.
    stream->rewind();
    controllerPtr->setComponentState(stream);
    stream->release();
}

void FuzzedPlugin::requireUsableValues() {
    for (const ParameterInfo& info : infos) {
        const double value = controllerPtr->getParamNormalized(info.id);
        require(std::isfinite(value) && value >= 0.0 && value <= 1.0, "controller value outside 0..1");
    }
    // The chunk holds the core parameters' plain values in controller order, then the bypass flag;
    // an extension block may follow.
    const std::vector<std::uint8_t> saved = saveState();
    require(saved.size() >= freshState.size(), "saved chunk lost its length");
    // The chunk is the header, then 8-byte doubles, then 2 trailing bytes. A fresh chunk of 410
    // bytes gives (410 − 8 − 2) / 8 = 50 values, and value i is read at offset 8 + 8i and paired
    // with infos[i].
    const std::size_t values = (freshState.size() - headerBytes - 2) / 8;
    for (std::size_t i = 0; i < values; ++i) {
        double plain = 0.0;
        std::memcpy(&plain, saved.data() + headerBytes + 8 * i, 8);
        requireUsable(infos[i].id, plain);
    }
    // Same length as the fresh chunk means no extension block follows.
    if (saved.size() == freshState.size()) return;
    shell::MemoryByteStream stream(saved.data() + freshState.size(), saved.size() - freshState.size());
    shell::ExtensionBlock block;
    const shell::ExtensionBlockRead read = shell::readExtensionBlock(&stream, block);
    require(read == shell::ExtensionBlockRead::complete, "saved extension block is not whole");
    for (const auto& [id, plain] : block.values) requireUsable(id, plain);
    // A user cabinet impulse is saved only when it is one that plays: whole, finite, not silent.
    for (const ExtensionRecord& record : block.records) {
        if (record.id != userImpulseRecordIDs[0] && record.id != userImpulseRecordIDs[1]) continue;
        std::string problem;
        require(decodeUserImpulseRecord(record.payload, problem) != nullptr, "saved user impulse is not usable");
    }
}

void FuzzedPlugin::requireUsable(ParamID id, double plain) {
    // Plain ends are compared with min and max, so a parameter whose plain range runs downward
    // still passes.
    const double low = controllerPtr->normalizedParamToPlain(id, 0.0);
    const double high = controllerPtr->normalizedParamToPlain(id, 1.0);
    // Tolerance for rounding: a range of −24..24 gives 1e-6 × 49 = 4.9e-5.
    const double slack = 1e-6 * (std::fabs(low) + std::fabs(high) + 1.0);
    require(std::isfinite(plain), "non-finite value in the saved state");
    require(plain >= std::min(low, high) - slack && plain <= std::max(low, high) + slack,
            "saved value outside its parameter's range");
}

void FuzzedPlugin::requireFiniteOutput() {
    float* in[2] = {buffers.data(), buffers.data() + blockFrames};
    float* out[2] = {buffers.data() + 2 * blockFrames, buffers.data() + 3 * blockFrames};
    AudioBusBuffers inputBus{};
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = in;
    AudioBusBuffers outputBus{};
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = out;
    for (int block = 0; block < 4; ++block) {
        // 128 samples written through in[0] fill both input channels, since they are contiguous.
        for (int32 i = 0; i < 2 * blockFrames; ++i) {
            // Linear congruential step; the state carries over between calls, so each call feeds
            // different noise.
            noiseState = noiseState * 1664525u + 1013904223u;
            // The signed 32-bit value times 2e-10 stays within about ±0.43.
            in[0][i] = static_cast<float>(static_cast<std::int32_t>(noiseState)) * 2e-10f;
        }
        ProcessData data{};
        data.processMode = kRealtime;
        data.symbolicSampleSize = kSample32;
        data.numSamples = blockFrames;
        data.numInputs = 1;
        data.numOutputs = 1;
        data.inputs = &inputBus;
        data.outputs = &outputBus;
        require(processorPtr->process(data) == kResultOk, "process failed");
        // Reading 128 samples through out[0] checks both output channels.
        for (int32 i = 0; i < 2 * blockFrames; ++i) require(std::isfinite(out[0][i]), "non-finite output");
    }
}

}  // namespace cobalt::fuzz
