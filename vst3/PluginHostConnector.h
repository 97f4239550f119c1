// Core to controller: pushes plain parameter values (echoes) back into the edit controller.
#pragma once

#include "shell/Connectors.h"

namespace Steinberg::Vst {
class EditController;
}

namespace Steinberg::Vst::Shell {

/// Relays parameter echoes from the core to the controller's setParamNormalized (user-interface thread).
class PluginHostConnector : public IPluginHostConnector {
public:
    /// The controller is not owned and may be null.
    explicit PluginHostConnector(EditController* controller);

    void relayToController(const HostMessage& message) override;

private:
    EditController* controller;
};

}  // namespace Steinberg::Vst::Shell
