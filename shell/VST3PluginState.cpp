// Saving and restoring the project state of VST3Plugin (user-interface thread).
#include "shell/VST3Plugin.h"

#include "shell/PluginBase.h"
#include "shell/PluginHostConnector.h"
#include "shell/StateChunk.h"

#include "parameters/ControlIds.h"

namespace Steinberg::Vst::Shell {

// Writes only the original chunk, with every core parameter and the current bypass state;
// kResultFalse without a core or when the stream refuses a byte.
tresult VST3Plugin::getComponentChunk(IBStream* state) {
    if (!core) return kResultFalse;
    return writeStateChunk(state, core->allParameters(), isBypassed()) ? kResultOk : kResultFalse;
}

tresult VST3Plugin::setComponentChunk(IBStream* state) {
    if (!core) return kResultFalse;
    bool bypassed = false;
    // Each restorable value is stored straight into the core parameter as a plain value.
    const ChunkRead read = readStateChunk(
        state, core->allParameters(), [](PluginParameter& parameter, double value) { parameter.setPlainValue(value); },
        bypassed);
    // This runs before the failure checks, so even a truncated read reports the latency its
    // delivered values imply.
    deliverLatencyNotice();  // the values read so far may set another cabinet mode
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) return kResultFalse;

    // Bypass turns off unless the whole chunk, bypass field included, was read.
    bypass = read == ChunkRead::complete && bypassed;
    if (read != ChunkRead::complete) return kResultFalse;
    setParamNormalized(controlID::BYPASS, bypassed ? 1.0 : 0.0);
    return kResultOk;
}

tresult PLUGIN_API VST3Plugin::setComponentState(IBStream* state) {
    if (!core) return kResultFalse;
    bool bypassed = false;
    const ChunkRead read = readStateChunk(
        state, core->allParameters(),
        [this](PluginParameter& parameter, double value) {
            // Values reach the host through each control's normalization; a control without a host
            // parameter object is skipped.
            if (Parameter* hostParameter = getParameterObject(parameter.getControlID()))
                SingleComponentEffect::setParamNormalized(parameter.getControlID(), hostParameter->toNormalized(value));
        },
        bypassed);
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) return kResultFalse;

    bypass = read == ChunkRead::complete && bypassed;
    if (read != ChunkRead::complete) return kResultFalse;

    // After a complete read, one echo sets m_uVIEW to 0.0 on the controller.
    HostMessage echo;
    echo.echoes.push_back({controlID::m_uVIEW, 0.0, {0, 0}});
    hostConnector->relayToController(echo);
    return kResultOk;
}

}  // namespace Steinberg::Vst::Shell
