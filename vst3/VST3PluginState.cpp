// Saving and restoring the project state of VST3Plugin (user-interface thread): the original chunk
// of the amplifier's controls and bypass, then the extension block when an extension needs it.
#include "vst3/VST3Plugin.h"

#include "shell/PluginBase.h"
#include "shell/StateChunk.h"
#include "vst3/PluginHostConnector.h"

#include "parameters/ControlIds.h"

namespace Steinberg::Vst::Shell {

tresult VST3Plugin::getComponentChunk(IBStream* state) {
    if (!core) return kResultFalse;
    if (!writeStateChunk(state, core->chunkParameters(), isBypassed())) return kResultFalse;
    // A project that uses no extension saves the original chunk and nothing more.
    std::vector<ExtensionRecord> records;
    core->saveExtensionRecords(records);
    if (records.empty() && extensionsAtDefaults(core->extensionParameters())) return kResultOk;
    return writeExtensionBlock(state, extensionValues(core->extensionParameters()), records) ? kResultOk : kResultFalse;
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
    const ChunkRead read = readStateChunk(state, core->chunkParameters(), store, bypassed);
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) {
        core->noteStoredValues();
        deliverLatencyNotice();  // the values read so far may set another cabinet mode
        return kResultFalse;
    }

    // Every value of the chunk was read: the extensions follow it (their defaults when it has no
    // block). Like bytes after the original chunk, a damaged block is no failure of the chunk: what
    // is whole in it loads, the rest takes its defaults.
    std::vector<ExtensionRecord> records;
    readExtensionState(state, core->extensionParameters(), store, records);
    core->restoreExtensionRecords(records);
    core->noteStoredValues();  // bound at activation, or before the next block while processing
    deliverLatencyNotice();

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
    const ChunkRead read = readStateChunk(state, core->chunkParameters(), show, bypassed);
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) return kResultFalse;

    // The controller shows the extension controls; the records are the processor's (setState).
    std::vector<ExtensionRecord> records;
    readExtensionState(state, core->extensionParameters(), show, records);

    bypass = read == ChunkRead::complete && bypassed;
    if (read != ChunkRead::complete) return kResultFalse;

    HostMessage echo;
    echo.echoes.push_back({controlID::m_uVIEW, 0.0, {0, 0}});
    hostConnector->relayToController(echo);
    return kResultOk;
}

}  // namespace Steinberg::Vst::Shell
