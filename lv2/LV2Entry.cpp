// The LV2 module's one exported symbol: the descriptor of the plug-in and its extensions.
#include "lv2/LV2Plugin.h"

#include <cstring>

namespace {

// The handle the host passes to every callback is the pointer that instantiate released, so it is
// cast straight back to the plug-in.
LV2Plugin* self(LV2_Handle instance) { return static_cast<LV2Plugin*>(instance); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char* bundlePath, const LV2_Feature* const* features) {
    try {
        // The host owns the released plug-in until cleanup deletes it. A core that cannot be
        // created makes create return null, which the host sees as a failed instantiation.
        return LV2Plugin::create(rate, bundlePath, features).release();
    } catch (...) {
        return nullptr;  // no exception reaches the host
    }
}

void connectPort(LV2_Handle instance, uint32_t port, void* data) { self(instance)->connectPort(port, data); }
void activate(LV2_Handle instance) { self(instance)->activate(); }
void run(LV2_Handle instance, uint32_t frames) { self(instance)->run(frames); }
// There is nothing to undo here, because activate resets the core, the bypass path and the MIDI
// queue each time it runs.
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle instance) { delete self(instance); }

LV2_State_Status save(LV2_Handle instance, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const* features) {
    // Exceptions from the state and worker calls become the extension's unknown-error status
    // instead of crossing into the host.
    try {
        return self(instance)->save(store, handle, features);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle instance, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const* features) {
    try {
        return self(instance)->restore(retrieve, handle, features);
    } catch (...) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_Worker_Status work(LV2_Handle instance, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
    try {
        return self(instance)->work(respond, handle, size, data);
    } catch (...) {
        return LV2_WORKER_ERR_UNKNOWN;
    }
}

LV2_Worker_Status workResponse(LV2_Handle instance, uint32_t size, const void* data) {
    return self(instance)->workResponse(size, data);
}

const void* extensionData(const char* uri) {
    // The interfaces are static, so the pointers returned stay valid after the call. The worker
    // has no end-of-run callback.
    static const LV2_State_Interface state = {save, restore};
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    return nullptr;
}

const LV2_Descriptor descriptor = {lv2ports::pluginURI, instantiate, connectPort,  activate, run,
                                   deactivate,          cleanup,     extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    // The host asks for indices from zero until it gets null, so this module describes exactly one
    // plug-in.
    return index == 0 ? &descriptor : nullptr;
}
