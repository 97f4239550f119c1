// Saving and restoring the project state of VST3Plugin (user-interface thread): the original chunk
// of the amplifier's controls and bypass, then the extension block when an extension needs it.
#include "vst3/VST3Plugin.h"

#include "shell/PluginBase.h"
#include "shell/ProjectState.h"
#include "vst3/HostStream.h"
#include "vst3/PluginHostConnector.h"

#include "parameters/ControlIds.h"

namespace Steinberg::Vst::Shell {

using namespace cobalt::shell;

tresult VST3Plugin::getComponentChunk(IBStream* state) {
    if (!core) return kResultFalse;
    HostStream stream(state);
    return writeProjectState(&stream, *core, isBypassed()) ? kResultOk : kResultFalse;
}

tresult VST3Plugin::setComponentChunk(IBStream* state) {
    if (!core) return kResultFalse;
    // The processor and the controller are one object: the controller shows what the core stores,
    // so what it holds is what the next saved state holds, whether or not audio runs in between.
    const auto store = [this](PluginParameter& parameter, double value) {
        parameter.setPlainValue(value);
        if (Parameter* hostParameter = getParameterObject(parameter.getControlID()))
            SingleComponentEffect::setParamNormalized(parameter.getControlID(),
                                                      hostParameter->toNormalized(parameter.getPlainValue()));
    };
    bool bypassed = false;
    HostStream stream(state);
    const ChunkRead read = readProjectState(&stream, *core, store, bypassed);
    core->noteStoredValues();  // bound at activation, or before the next block while processing
    deliverLatencyNotice();    // the values read may set another cabinet mode
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) return kResultFalse;

    bypass = read == ChunkRead::complete && bypassed;
    if (read != ChunkRead::complete) return kResultFalse;
    setParamNormalized(controlID::BYPASS, bypassed ? 1.0 : 0.0);
    return kResultOk;
}

tresult PLUGIN_API VST3Plugin::setComponentState(IBStream* state) {
    if (!core) return kResultFalse;
    const auto show = [this](PluginParameter& parameter, double value) {
        if (Parameter* hostParameter = getParameterObject(parameter.getControlID()))
            SingleComponentEffect::setParamNormalized(parameter.getControlID(), hostParameter->toNormalized(value));
    };
    bool bypassed = false;
    HostStream stream(state);
    const ChunkRead read = readStateChunk(&stream, core->chunkParameters(), show, bypassed);
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) return kResultFalse;

    // The controller shows the extension controls; the records are the processor's (setState).
    std::vector<ExtensionRecord> records;
    readExtensionState(&stream, core->extensionParameters(), show, records);

    bypass = read == ChunkRead::complete && bypassed;
    if (read != ChunkRead::complete) return kResultFalse;

    HostMessage echo;
    echo.echoes.push_back({controlID::m_uVIEW, 0.0, {0, 0}});
    hostConnector->relayToController(echo);
    return kResultOk;
}

}  // namespace Steinberg::Vst::Shell
