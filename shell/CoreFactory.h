// Factory functions the shell declares and the layers above define, so the shell includes neither.
#pragma once

#include <memory>

#include "pluginterfaces/gui/iplugview.h"

class PluginBase;

namespace Steinberg::Vst {
class EditController;
}

namespace Steinberg::Vst::Shell {
class GUIPluginConnector;
class PluginHostConnector;
}  // namespace Steinberg::Vst::Shell

/// Creates the amplifier core (defined by the core's library). Null when it cannot be built.
std::unique_ptr<PluginBase> createPluginCore();

/// Creates the editor view over "PluginGUI.uidesc" (defined by the editor's library).
Steinberg::IPlugView* createPluginEditor(PluginBase* core, Steinberg::Vst::Shell::GUIPluginConnector* editorConnector,
                                         Steinberg::Vst::Shell::PluginHostConnector* hostConnector,
                                         Steinberg::Vst::EditController* controller);
