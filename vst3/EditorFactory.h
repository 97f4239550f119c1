// The editor's factory function as the VST3 binding sees it: the binding declares it, the editor's
// library defines it, so the binding includes no editor header.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

class PluginBase;

namespace Steinberg::Vst {
class EditController;
}

namespace Steinberg::Vst::Shell {
class GUIPluginConnector;
class PluginHostConnector;
}  // namespace Steinberg::Vst::Shell

/// Creates the editor view over "PluginGUI.uidesc" (defined by the editor's library).
Steinberg::IPlugView* createPluginEditor(PluginBase* core, Steinberg::Vst::Shell::GUIPluginConnector* editorConnector,
                                         Steinberg::Vst::Shell::PluginHostConnector* hostConnector,
                                         Steinberg::Vst::EditController* controller);
