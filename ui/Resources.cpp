/*
 * Keeps a process-wide map from case-folded names to embedded byte ranges. readResource prefers an
 * embedded entry, and otherwise reads a file at that path.
 */
#include "ui/Resources.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace VSTGUI {
namespace {

struct Embedded {
    const void* data;
    size_t size;
};

std::string folded(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

std::map<std::string, Embedded>& registry() {
    static std::map<std::string, Embedded> resources;
    return resources;
}

}  // namespace

void registerEmbeddedResource(const std::string& name, const void* data, size_t size) {
    // Registering a name again, in any letter case, replaces the earlier entry.
    registry()[folded(name)] = Embedded{data, size};
}

void unregisterEmbeddedResource(const std::string& name) { registry().erase(folded(name)); }

bool readResource(const std::string& name, std::string& contents) {
    const auto it = registry().find(folded(name));
    if (it != registry().end()) {
        contents.assign(static_cast<const char*>(it->second.data), it->second.size);
        return true;
    }
    // The file fallback uses the name exactly as given, not folded.
    std::ifstream file(name, std::ios::binary);
    if (!file) return false;
    std::ostringstream buffer;
    buffer << file.rdbuf();
    contents = buffer.str();
    return true;
}

}  // namespace VSTGUI
