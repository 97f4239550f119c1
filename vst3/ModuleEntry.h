// Module-wide state of the loaded plug-in library: reference counting and the bundle's location.
#pragma once

#include <string>

namespace Steinberg::Vst::Shell {

/// Increments the module counter; the 0 -> 1 transition runs module initialisation. Always true.
bool initModule();
/// Decrements the module counter; the 1 -> 0 transition runs de-initialisation. False once below 0.
bool exitModule();
/// Full path of the loaded module file, empty when the system cannot tell.
std::string modulePath();
/// The folder that holds the bundle "Cobaltine.vst3", derived from a module path; empty if unknown.
std::string bundleFolderFromModulePath(const std::string& path);

}  // namespace Steinberg::Vst::Shell
