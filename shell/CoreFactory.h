// The factory function the shell declares and the core's library defines, so the shell includes
// neither the core nor anything of a plug-in format. Each format declares its own way to create the
// editor beside its binding (vst3/EditorFactory.h).
#pragma once

#include <memory>

class PluginBase;

/// Creates the amplifier core (defined by the core's library). Null when it cannot be built.
std::unique_ptr<PluginBase> createPluginCore();
