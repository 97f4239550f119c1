// The fuzz programs drive the controller and the processor only; they link no editor.
#include "shell/CoreFactory.h"

Steinberg::IPlugView* createPluginEditor(PluginBase*, Steinberg::Vst::Shell::GUIPluginConnector*,
                                         Steinberg::Vst::Shell::PluginHostConnector*, Steinberg::Vst::EditController*) {
    return nullptr;
}
