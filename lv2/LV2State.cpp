// The state and worker extensions of LV2Plugin: the project chunk (the same bytes as the VST3
// build's: the original chunk, then the extension block when an extension needs it), each side's
// user cabinet file through the host's path mapping, and impulse files loaded on the worker.
#include "lv2/LV2Plugin.h"

#include "parameters/ControlIds.h"
#include "parameters/PluginParameter.h"
#include "shell/ByteStream.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/CaptureAccess.h"
#include "shell/PluginBase.h"
#include "shell/ProjectState.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace cobalt::shell;

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

/// The choice a slot's loaded file switches on: the side's user cabinet, or its capture.
constexpr std::uint32_t slotChoiceIDs[lv2ports::fileSlotCount] = {controlID::m_uCabinetL, controlID::m_uCabinetR,
                                                                  controlID::m_uAmpL, controlID::m_uAmpR};

/// What the worker answers: the slot, whether its file loaded, and the file (with its zero).
struct WorkAnswer {
    std::int32_t slot = 0;
    std::int32_t loaded = 0;
    char path[4096] = {};
};
constexpr std::uint32_t answerHeaderBytes = 2 * sizeof(std::int32_t);

/// The path a slot of the core holds (empty when none).
std::string heldPath(PluginBase& core, int slot) {
    if (slot < lv2ports::captureLeftSlot) {
        ICabinetImpulseAccess* impulses = core.cabinetImpulseAccess();
        if (!impulses) return {};
        const CabinetImpulseView view = impulses->cabinetImpulseView(slot);
        return view.loaded ? view.path : std::string();
    }
    ICaptureAccess* captures = core.captureAccess();
    if (!captures) return {};
    const CaptureView view = captures->captureView(slot - lv2ports::captureLeftSlot);
    return view.loaded ? view.path : std::string();
}

/// Reads a file into a slot of the core: empty on success, else the reason.
std::string loadSlot(PluginBase& core, int slot, const std::string& path) {
    if (slot < lv2ports::captureLeftSlot) {
        ICabinetImpulseAccess* impulses = core.cabinetImpulseAccess();
        return impulses ? impulses->loadCabinetImpulse(slot, path) : "this plug-in loads no impulses";
    }
    ICaptureAccess* captures = core.captureAccess();
    return captures ? captures->loadCapture(slot - lv2ports::captureLeftSlot, path) : "this plug-in plays no captures";
}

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

    // The files the user cabinets and captures came from, as the host maps paths (it may copy them
    // into the project); the impulses and models themselves are in the chunk.
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(findFeature(features, LV2_STATE__mapPath));
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(findFeature(features, LV2_STATE__freePath));
    if (!mapPath) return LV2_STATE_SUCCESS;
    for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) {
        const std::string path = heldPath(*core, slot);
        if (path.empty()) continue;
        char* abstract = mapPath->abstract_path(mapPath->handle, path.c_str());
        if (!abstract) continue;
        store(handle, urids.fileSlot[slot], abstract, std::strlen(abstract) + 1, urids.atomPath, LV2_STATE_IS_POD);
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

    // A side whose impulse or capture the chunk does not hold loads it from the file it names, if that
    // is there (restore never runs beside the audio thread's run, so the file is read here).
    const auto* mapPath = static_cast<const LV2_State_Map_Path*>(findFeature(features, LV2_STATE__mapPath));
    const auto* freePath = static_cast<const LV2_State_Free_Path*>(findFeature(features, LV2_STATE__freePath));
    for (int slot = 0; mapPath && slot < lv2ports::fileSlotCount; ++slot) {
        if (!heldPath(*core, slot).empty()) continue;
        const void* saved = retrieve(handle, urids.fileSlot[slot], &size, &type, &flags);
        if (!saved || type != urids.atomPath || size == 0) continue;
        const std::string abstract(static_cast<const char*>(saved), strnlen(static_cast<const char*>(saved), size));
        char* absolute = mapPath->absolute_path(mapPath->handle, abstract.c_str());
        if (!absolute) continue;
        loadSlot(*core, slot, absolute);
        if (freePath) freePath->free_path(freePath->handle, absolute);
        else std::free(absolute);
    }
    noteHeldFiles();
    return read == ChunkRead::missingHeader ? LV2_STATE_ERR_UNKNOWN : LV2_STATE_SUCCESS;
}

void LV2Plugin::noteHeldFiles() {
    for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) {
        const std::string path = heldPath(*core, slot);
        heldFiles[slot].fill(0);
        if (path.size() < heldFiles[slot].size()) std::memcpy(heldFiles[slot].data(), path.data(), path.size());
        fileToReport[slot] = true;
    }
}

LV2_Worker_Status LV2Plugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                                  std::uint32_t size, const void* data) {
    if (size < sizeof(std::int32_t) || !data) return LV2_WORKER_ERR_UNKNOWN;
    WorkAnswer answer;
    std::memcpy(&answer.slot, data, sizeof answer.slot);
    if (answer.slot == stateRequest) {
        // The whole state for the user interface, as save writes it; run sends it in pieces.
        MemoryByteStream stream;
        const bool bypassed = enabledPort && *enabledPort <= 0.0f;
        if (!writeProjectState(&stream, *core, bypassed)) return LV2_WORKER_ERR_UNKNOWN;
        auto* state = new std::vector<std::uint8_t>(stream.bytes());
        answer.loaded = 1;
        std::memcpy(answer.path, &state, sizeof state);
        return respond(handle, answerHeaderBytes + sizeof state, &answer);
    }
    if (answer.slot == stateRelease) {
        std::vector<std::uint8_t>* state = nullptr;
        if (size != sizeof(std::int32_t) + sizeof state) return LV2_WORKER_ERR_UNKNOWN;
        std::memcpy(&state, static_cast<const std::uint8_t*>(data) + sizeof(std::int32_t), sizeof state);
        delete state;
        return LV2_WORKER_SUCCESS;
    }
    if (size == sizeof(std::int32_t)) return LV2_WORKER_ERR_UNKNOWN;
    if (answer.slot < 0 || answer.slot >= lv2ports::fileSlotCount) return LV2_WORKER_ERR_UNKNOWN;
    const char* text = static_cast<const char*>(data) + sizeof(std::int32_t);
    const std::string path(text, strnlen(text, std::min<std::size_t>(size - sizeof(std::int32_t), 4095)));
    // A file that does not load leaves the slot as it was (the core keeps the reason for its view).
    answer.loaded = loadSlot(*core, answer.slot, path).empty() ? 1 : 0;
    std::memcpy(answer.path, path.data(), path.size());
    return respond(handle, answerHeaderBytes + static_cast<std::uint32_t>(path.size()) + 1, &answer);
}

LV2_Worker_Status LV2Plugin::workResponse(std::uint32_t size, const void* data) noexcept {
    if (size <= answerHeaderBytes || size > sizeof(WorkAnswer) || !data) return LV2_WORKER_ERR_UNKNOWN;
    WorkAnswer answer;
    std::memcpy(&answer, data, size);
    if (answer.slot == stateRequest && size == answerHeaderBytes + sizeof outgoingState) {
        // A state asked for again before the last went out whole: the new one replaces it.
        if (outgoingState) releaseState(outgoingState);
        std::memcpy(&outgoingState, answer.path, sizeof outgoingState);
        outgoingOffset = 0;
        return LV2_WORKER_SUCCESS;
    }
    if (answer.slot < 0 || answer.slot >= lv2ports::fileSlotCount) return LV2_WORKER_SUCCESS;
    const std::size_t length = strnlen(answer.path, size - answerHeaderBytes);
    if (!answer.loaded) {
        // The user interface hears of the refusal (it reads the file's reason for itself).
        refusedFiles[answer.slot].fill(0);
        std::memcpy(refusedFiles[answer.slot].data(), answer.path,
                    std::min(length, refusedFiles[answer.slot].size() - 1));
        refusalToReport[answer.slot] = true;
        return LV2_WORKER_SUCCESS;
    }
    // The side plays the file it loaded, as the VST3 build's loading messages make it; bound before
    // the next block. The port keeps the host's value until the host moves it.
    core->storePlainValue(slotChoiceIDs[answer.slot], 1.0);
    core->noteStoredValues();
    // The user interface hears which file the slot holds now.
    heldFiles[answer.slot].fill(0);
    std::memcpy(heldFiles[answer.slot].data(), answer.path, std::min(length, heldFiles[answer.slot].size() - 1));
    fileToReport[answer.slot] = true;
    return LV2_WORKER_SUCCESS;
}

bool LV2Plugin::scheduleRelease(std::vector<std::uint8_t>* state) noexcept {
    std::uint8_t message[sizeof(std::int32_t) + sizeof state];
    const std::int32_t kind = stateRelease;
    std::memcpy(message, &kind, sizeof kind);
    std::memcpy(message + sizeof kind, &state, sizeof state);
    return schedule && schedule->schedule_work(schedule->handle, sizeof message, message) == LV2_WORKER_SUCCESS;
}

void LV2Plugin::releaseState(std::vector<std::uint8_t>* state) noexcept {
    if (scheduleRelease(state)) return;
    // The worker's queue is full: the state waits for a later block (or cleanup). Only when every
    // place is taken too is it let go of without being freed, never freed on the audio thread.
    for (std::vector<std::uint8_t>*& place : unreleasedStates)
        if (!place) {
            place = state;
            return;
        }
}

void LV2Plugin::retryReleases() noexcept {
    for (std::vector<std::uint8_t>*& place : unreleasedStates)
        if (place && scheduleRelease(place)) place = nullptr;
}
