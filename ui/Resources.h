// Named resources: bytes embedded in the module by its own code, or files.
#pragma once

#include "ui/Base.h"

#include <cstddef>
#include <string>

namespace VSTGUI {

/// Names a resource, e.g. "PluginGUI.uidesc".
struct CResourceDescription {
    CResourceDescription(UTF8StringPtr resourceName) : name(resourceName ? resourceName : "") {}
    CResourceDescription(std::string resourceName) : name(std::move(resourceName)) {}
    std::string name;
};

/// Makes `size` bytes at `data` (not copied; they must outlive every use) available under
/// `name`. Names compare without regard to case, as resource names on Windows do.
void registerEmbeddedResource(const std::string& name, const void* data, size_t size);
void unregisterEmbeddedResource(const std::string& name);
/// Reads a resource: a registered one first, else a file of that path. False when neither exists.
bool readResource(const std::string& name, std::string& contents);

}  // namespace VSTGUI
