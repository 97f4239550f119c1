// The state and worker extensions of LV2Plugin: the project chunk (the same bytes as the VST3
// build's: the original chunk, then the extension block when an extension needs it), each side's
// user cabinet file through the host's path mapping, and impulse files loaded on the worker.
#include "lv2/LV2Plugin.h"

#include "parameters/ControlIds.h"
#include "parameters/PluginParameter.h"
#include "shell/ByteStream.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/PluginBase.h"
#include "shell/ProjectState.h"

#include <cstdlib>
#include <cstring>

using namespace cobalt::shell;

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

constexpr std::uint32_t cabinetChoiceIDs[2] = {controlID::m_uCabinetL, controlID::m_uCabinetR};

/// What the worker answers: the side and whether its file loaded.
struct WorkAnswer {
    std::int32_t side = 0;
    std::int32_t loaded = 0;
};

}  // namespace

LV2_State_Status LV2Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle,
                                 const LV2_Feature* const* features) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    MemoryByteStream stream;
    const bool bypassed = enabledPort && *enabledPort <= 0.0f;
    if (!writeProjectState(&stream, *core, bypassed)) return LV2_STATE_ERR_UNKNOWN;
    const LV2_State_Status status = store(handle, urids.chunk, stream.bytes().data(), stream.bytes().size(),
                                          urids.atomChunk, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    if (status != LV2_STATE_SUCCESS) return status;

    // The files the user cabinets came from, as the host maps paths (it may copy them into the
    // project); the impulses themselves are in the chunk.
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(findFeature(features, LV2_STATE__mapPath));
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(findFeature(features, LV2_STATE__freePath));
    ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess();
    if (!mapPath || !impulses) return LV2_STATE_SUCCESS;
    for (int side = 0; side < 2; ++side) {
        const CabinetImpulseView view = impulses->cabinetImpulseView(side);
        if (!view.loaded || view.path.empty()) continue;
        char* abstract = mapPath->abstract_path(mapPath->handle, view.path.c_str());
        if (!abstract) continue;
        store(handle, urids.userCabinet[side], abstract, std::strlen(abstract) + 1, urids.atomPath, LV2_STATE_IS_POD);
        if (freePath) freePath->free_path(freePath->handle, abstract);
        else std::free(abstract);
    }
    return LV2_STATE_SUCCESS;
}

LV2_State_Status LV2Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                    const LV2_Feature* const* features) {
    if (!map) return LV2_STATE_ERR_NO_FEATURE;
    std::size_t size = 0;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
    const void* chunk = retrieve(handle, urids.chunk, &size, &type, &flags);
    // A state without the chunk (a preset of port values only) changes nothing here.
    if (!chunk || type != urids.atomChunk) return LV2_STATE_SUCCESS;

    MemoryByteStream stream(chunk, size);
    const auto storeValue = [](PluginParameter& parameter, double value) { parameter.setPlainValue(value); };
    bool bypassed = false;  // the host's enabled port is the switch; the saved field is not applied
    // A chunk cut inside the values keeps the values read; a damaged block loads what is whole in it.
    const ChunkRead read = readProjectState(&stream, *core, storeValue, bypassed);
    core->noteStoredValues();
    resyncPorts = true;

    // A side whose impulse the chunk does not hold loads it from the file it names, if that is there
    // (restore never runs beside the audio thread's run, so the file is read here).
    ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess();
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(findFeature(features, LV2_STATE__mapPath));
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(findFeature(features, LV2_STATE__freePath));
    for (int side = 0; impulses && mapPath && side < 2; ++side) {
        if (impulses->cabinetImpulseView(side).loaded) continue;
        const void* saved = retrieve(handle, urids.userCabinet[side], &size, &type, &flags);
        if (!saved || type != urids.atomPath || size == 0) continue;
        const std::string abstract(static_cast<const char*>(saved), strnlen(static_cast<const char*>(saved), size));
        char* absolute = mapPath->absolute_path(mapPath->handle, abstract.c_str());
        if (!absolute) continue;
        impulses->loadCabinetImpulse(side, absolute);
        if (freePath) freePath->free_path(freePath->handle, absolute);
        else std::free(absolute);
    }
    return read == ChunkRead::missingHeader ? LV2_STATE_ERR_UNKNOWN : LV2_STATE_SUCCESS;
}

LV2_Worker_Status LV2Plugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                  std::uint32_t size, const void* data) {
    ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess();
    if (!impulses || size <= sizeof(std::int32_t) || !data) return LV2_WORKER_ERR_UNKNOWN;
    WorkAnswer answer;
    std::memcpy(&answer.side, data, sizeof answer.side);
    if (answer.side != 0 && answer.side != 1) return LV2_WORKER_ERR_UNKNOWN;
    const char* text = static_cast<const char*>(data) + sizeof(std::int32_t);
    const std::string path(text, strnlen(text, size - sizeof(std::int32_t)));
    answer.loaded = impulses->loadCabinetImpulse(answer.side, path).empty() ? 1 : 0;
    return respond(handle, sizeof answer, &answer);
}

LV2_Worker_Status LV2Plugin::workResponse(std::uint32_t size, const void* data) noexcept {
    if (size != sizeof(WorkAnswer) || !data) return LV2_WORKER_ERR_UNKNOWN;
    WorkAnswer answer;
    std::memcpy(&answer, data, sizeof answer);
    if (!answer.loaded || (answer.side != 0 && answer.side != 1)) return LV2_WORKER_SUCCESS;
    // The side plays the file it loaded, as the VST3 build's "LoadCabinetImpulse" makes it; bound
    // before the next block. The port keeps the host's value until the host moves it.
    core->storePlainValue(cabinetChoiceIDs[answer.side], 1.0);
    core->noteStoredValues();
    return LV2_WORKER_SUCCESS;
}
