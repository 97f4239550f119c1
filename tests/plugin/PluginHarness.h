// Loads the built Cobaltine bundle through its exported factory, as a host does, and reads the
// plug-in's state chunk. Nothing of the plug-in's own code is linked into these tests.
#pragma once

#include "host/HostObjects.h"
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"

#include "pluginterfaces/base/smartpointer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cobalt::test {

using namespace cobalt::host;

constexpr ParamID bypassID = 131072;
constexpr ParamID presetsID = 1886548852;  ///< the program-change parameter "MyPresets"
constexpr ProgramListID programListID = 131075;
constexpr int32 factoryProgramCount = 33;  ///< "Factory Preset" and the factory library
constexpr ParamID viewID = 39;             ///< the editor's page selector
constexpr int coreParameterCount = 103;
constexpr std::size_t chunkSize = 8 + 8 * coreParameterCount + 2;

/// Chunk positions (declaration order) of controls the tests look at.
namespace position {
constexpr int Volume = 0;
constexpr int Bass = 1;
constexpr int OutFCutFreq = 19;
constexpr int OutFHiFreq = 23;
constexpr int PAOFFON = 34;
constexpr int OutFHighShelfGaindB = 42;
constexpr int VIEW = 78;
constexpr int OutFHiFreqR = 80;
constexpr int OutFCutFreqR = 81;
constexpr int OutFHighShelfGaindBR = 87;
constexpr int ToneL = 93;
constexpr int ScaleGUI = 102;
}  // namespace position

/// The bundle loaded once, with one initialised instance of its audio effect class.
struct LoadedPlugin {
    LoadedPlugin();
    PluginModule module;
    PluginInstance instance;

    IEditController* controller() const { return instance.controller(); }
    IComponent* component() const { return instance.component(); }
    IAudioProcessor* processor() const { return instance.processor(); }
};

/// A state chunk taken apart: header, one double per core parameter, the bypass field when present.
struct DecodedChunk {
    std::int64_t header = 0;
    std::vector<double> values;
    bool hasBypass = false;
    std::int16_t bypass = 0;
};

/// Reads a chunk; values stop at the last complete double, the bypass field needs both its bytes.
DecodedChunk decodeChunk(const std::vector<std::uint8_t>& bytes);
/// Writes header 0, the values and, when `withBypass`, the int16 bypass field, all little-endian.
std::vector<std::uint8_t> encodeChunk(const std::vector<double>& values, bool withBypass = true,
                                      std::int16_t bypass = 0);

/// IComponent::setState with these bytes.
tresult setComponentChunk(IComponent* component, const std::vector<std::uint8_t>& bytes);
/// IEditController::setComponentState with these bytes.
tresult setControllerChunk(IEditController* controller, const std::vector<std::uint8_t>& bytes);

/// Control ids of the core parameters, in chunk order (the controller lists them first).
std::vector<ParamID> coreParameterIDs(const PluginInstance& instance);

/// Non-interleaved channels of seeded noise at about -6 dBFS, a different seed per channel.
std::vector<std::vector<float>> noiseChannels(int channels, std::size_t frames, std::uint32_t seed);

/// What a run of blocks produced.
struct RenderResult {
    std::vector<std::vector<float>> outputs;  ///< one per output channel; NaN where nothing was written
    std::vector<tresult> answers;             ///< process() result of every block
    bool emptyBlocksUntouched = true;         ///< zero-length blocks wrote nothing
};

/// Processes `inputs` in consecutive blocks whose sizes cycle through `blockSizes` (zero allowed;
/// every size is used at least once). Output buffers start as NaN, so an unwritten sample shows.
RenderResult renderBlocks(ProcessingSession& session, const std::vector<std::vector<float>>& inputs,
                          const std::vector<int32>& blockSizes);

/// Whether every sample of every channel is finite.
bool allFinite(const std::vector<std::vector<float>>& channels);

/// 16-bit SDK text as UTF-8.
std::string text(const TChar* value);

/// Queries an interface of a plug-in object; null when it has none.
template <class I>
IPtr<I> queryInterfaceOf(FUnknown* object) {
    void* result = nullptr;
    if (!object || object->queryInterface(I::iid, &result) != kResultOk || !result) return nullptr;
    return owned(static_cast<I*>(result));
}

}  // namespace cobalt::test
