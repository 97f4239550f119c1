// Where the loaded module lives, and the folder that holds its bundle.
#include "vst3/ModuleEntry.h"

#include "shell/PluginIdentity.h"

#include <dlfcn.h>

namespace Steinberg::Vst::Shell {

using namespace cobalt::shell;

std::string modulePath() {
    Dl_info info{};
    // Asks dladdr which loaded file contains this function, and so this module. Returns an empty
    // string when the system cannot tell.
    if (dladdr(reinterpret_cast<const void*>(&modulePath), &info) == 0 || !info.dli_fname) return {};
    return info.dli_fname;
}

std::string bundleFolderFromModulePath(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    std::string folder = path.substr(0, slash);
    // With a bundle name "Name", the path "/p/Name.vst3/Contents/x86_64-linux/Name.so" gives "/p".
    // A path outside such a bundle keeps its own folder. Only the first match is removed.
    const std::string inner = std::string("/") + bundleName() + ".vst3/Contents/x86_64-linux";
    const auto at = folder.find(inner);
    if (at != std::string::npos) folder.erase(at, inner.size());
    return folder;
}

}  // namespace Steinberg::Vst::Shell
