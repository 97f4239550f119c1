// Defines the VST3 binding's editor factory for builds that drive only the controller and the
// processor (the fuzz programs, the ThreadSanitizer bundle): the plug-in offers no editor view.
#include "vst3/EditorFactory.h"

Steinberg::IPlugView* createPluginEditor(PluginBase*, Steinberg::Vst::Shell::GUIPluginConnector*,
                                         Steinberg::Vst::Shell::PluginHostConnector*, Steinberg::Vst::EditController*) {
    return nullptr;
}
