// Messages the host sends to VST3Plugin's connection point (user-interface thread).
#include "vst3/VST3Plugin.h"

#include "parameters/ControlIds.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/CaptureAccess.h"
#include "shell/PluginBase.h"

#include "pluginterfaces/vst/ivstmessage.h"

namespace Steinberg::Vst::Shell {

namespace {

// Stores the text as the binary attribute "error" without a terminating zero, its size being
// error.size(). With no attribute list the text is dropped, but the caller's return code still
// reports the failure.
void answer(IAttributeList* attributes, const std::string& error) {
    if (attributes) attributes->setBinary("error", error.data(), static_cast<uint32>(error.size()));
}

/// A loading message's side (0 or 1) and file path; false when either is missing or malformed.
bool readSideAndPath(IAttributeList* attributes, int& side, std::string& file) {
    int64 sideValue = -1;
    const void* path = nullptr;
    uint32 pathBytes = 0;
    // The tests run left to right, so the path is read only once side is 0 or 1. A null path with
    // 0 bytes passes and gives an empty file name. side and file are written only on success.
    if (!attributes || attributes->getInt("side", sideValue) != kResultOk || (sideValue != 0 && sideValue != 1) ||
        attributes->getBinary("path", path, pathBytes) != kResultOk || (path == nullptr && pathBytes > 0))
        return false;
    side = static_cast<int>(sideValue);
    // Exactly pathBytes bytes are copied, e.g. 12 bytes give a 12-character string; no terminating
    // zero is looked for.
    file.assign(static_cast<const char*>(path), pathBytes);
    return true;
}

}  // namespace

tresult PLUGIN_API VST3Plugin::notify(IMessage* message) {
    // A null message or ID becomes "", which matches neither name and goes on to
    // SingleComponentEffect::notify.
    const std::string id = message && message->getMessageID() ? message->getMessageID() : "";
    if (id == "LoadCapture") return loadCapture(message->getAttributes());
    if (id != "LoadCabinetImpulse") return SingleComponentEffect::notify(message);
    IAttributeList* attributes = message->getAttributes();
    // Tested before the attributes, so a core without impulse access answers kNotImplemented even
    // for a malformed message.
    ICabinetImpulseAccess* impulses = core ? core->cabinetImpulseAccess() : nullptr;
    if (!impulses) {
        answer(attributes, "this plug-in loads no impulses");
        return kNotImplemented;
    }
    int side = -1;
    std::string file;
    if (!readSideAndPath(attributes, side, file)) {
        answer(attributes, "LoadCabinetImpulse needs a side (0 or 1) and a path");
        return kInvalidArgument;
    }
    const std::string problem = impulses->loadCabinetImpulse(side, file);
    if (!problem.empty()) {
        answer(attributes, problem);
        return kResultFalse;
    }
    // Reached only after a successful load: the side's cabinet list moves to entry 1 ("User") so
    // the new impulse is heard and the host sees the change.
    chooseUserCabinet(side);
    return kResultOk;
}

tresult VST3Plugin::loadCapture(IAttributeList* attributes) {
    ICaptureAccess* captures = core ? core->captureAccess() : nullptr;
    if (!captures) {
        answer(attributes, "this plug-in plays no captures");
        return kNotImplemented;
    }
    int side = -1;
    std::string file;
    if (!readSideAndPath(attributes, side, file)) {
        answer(attributes, "LoadCapture needs a side (0 or 1) and a path");
        return kInvalidArgument;
    }
    const std::string problem = captures->loadCapture(side, file);
    if (!problem.empty()) {
        answer(attributes, problem);
        return kResultFalse;
    }
    // Side 0 moves AmpL, side 1 AmpR, to entry 1 ("Capture").
    chooseEntry(side == 0 ? controlID::m_uAmpL : controlID::m_uAmpR);
    return kResultOk;
}

void VST3Plugin::chooseUserCabinet(int side) {
    chooseEntry(side == 0 ? controlID::m_uCabinetL : controlID::m_uCabinetR);
}

void VST3Plugin::chooseEntry(ParamID id) {
    Parameter* choice = getParameterObject(id);
    // Without a core or a parameter object for the id, nothing changes.
    if (!core || !choice) return;
    // The parameter's own conversion turns entry 1 into a normalised value; for a five-entry list
    // spread evenly over 0..1 that is 0.25.
    const ParamValue user = choice->toNormalized(1.0);
    setParamNormalized(id, user);  // the controller and the core's stored value, bound at the next block
    // The begin, perform and end calls reach the host as one edit, as a user's change of the
    // control would. Without a component handler, only the controller and the core change.
    if (IComponentHandler* handler = getComponentHandler()) {
        handler->beginEdit(id);
        handler->performEdit(id, user);
        handler->endEdit(id);
    }
}

}  // namespace Steinberg::Vst::Shell
