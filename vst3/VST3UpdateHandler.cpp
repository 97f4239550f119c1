/*
 * Keeps one editor binding in step with one controller parameter: when the parameter object
 * reports kChanged, its normalised value is read back, turned into a plain value by the binding
 * and applied to the editor.
 */
#include "vst3/VST3UpdateHandler.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg::Vst::Shell {

VST3UpdateHandler::VST3UpdateHandler(IParameterBinding* parameterBinding, EditController* editController, ParamID id)
    : binding(parameterBinding), controller(editController), controlID(id) {}

void PLUGIN_API VST3UpdateHandler::update(FUnknown*, int32 message) {
    if (message != IDependent::kChanged || !binding || !controller) return;
    const auto normalized = static_cast<float>(controller->getParamNormalized(controlID));
    binding->applyPlainFromPlugin(binding->plainFromNormalized(normalized));
}

}  // namespace Steinberg::Vst::Shell
