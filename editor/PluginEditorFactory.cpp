// Defines the VST3 binding's editor factory for the module: the controller's "editor" view.
#include "editor/PluginEditor.h"
#include "vst3/EditorFactory.h"

Steinberg::IPlugView* createPluginEditor(PluginBase* core, Steinberg::Vst::Shell::GUIPluginConnector* editorConnector,
                                         Steinberg::Vst::Shell::PluginHostConnector* hostConnector,
                                         Steinberg::Vst::EditController* controller) {
    return new VSTGUI::PluginEditor(core, editorConnector, hostConnector, controller);
}
