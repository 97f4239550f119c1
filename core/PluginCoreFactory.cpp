// Defines the shell's core factory for the module.
#include "core/PluginCore.h"
#include "shell/CoreFactory.h"

#include <new>

std::unique_ptr<PluginBase> createPluginCore() { return std::unique_ptr<PluginBase>(new (std::nothrow) PluginCore()); }
