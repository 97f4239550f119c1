// Controller parameter to editor controls: a dependent of one controller parameter object.
#pragma once

#include "shell/Connectors.h"

#include "base/source/fobject.h"
#include "pluginterfaces/vst/vsttypes.h"

namespace Steinberg::Vst {
class EditController;
}

namespace Steinberg::Vst::Shell {

/// Pushes a controller parameter's new value into the editor's binding of the same id (user-interface thread).
class VST3UpdateHandler : public FObject {
public:
    /// Neither pointer is owned.
    VST3UpdateHandler(IParameterBinding* binding, EditController* controller, ParamID controlID);

    /// Dependent notification: only kChanged is acted on.
    void PLUGIN_API update(FUnknown* changedUnknown, int32 message) override;

    ParamID getControlID() const { return controlID; }

    OBJ_METHODS(VST3UpdateHandler, FObject)

private:
    IParameterBinding* binding;
    EditController* controller;
    ParamID controlID;
};

}  // namespace Steinberg::Vst::Shell
