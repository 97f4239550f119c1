/*
 * Converts each parameter echo from a plain value to a normalized one through the controller and
 * sets it there. Other message kinds and a null controller are ignored.
 */
#include "vst3/PluginHostConnector.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg::Vst::Shell {

PluginHostConnector::PluginHostConnector(EditController* editController) : controller(editController) {}

void PluginHostConnector::relayToController(const HostMessage& message) {
    if (!controller || message.kind != HostMessage::kindParameterEcho) return;
    for (const ParameterEcho& echo : message.echoes) {
        const ParamValue normalized = controller->plainParamToNormalized(echo.controlID, echo.plainValue);
        controller->setParamNormalized(echo.controlID, normalized);
    }
}

}  // namespace Steinberg::Vst::Shell
