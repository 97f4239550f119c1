// Defines the shell's editor factory for the module. The plug-in has no editor view yet.
#include "shell/CoreFactory.h"

Steinberg::IPlugView* createPluginEditor(PluginBase*, Steinberg::Vst::Shell::GUIPluginConnector*,
                                         Steinberg::Vst::Shell::PluginHostConnector*, Steinberg::Vst::EditController*) {
    return nullptr;
}
