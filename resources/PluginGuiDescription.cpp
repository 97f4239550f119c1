#include "resources/PluginGuiDescription.h"

#include <cstddef>

// Defined by PluginGuiDescriptionData.S.
extern "C" const char cobaltPluginGuiDescription[] __attribute__((visibility("hidden")));
extern "C" const char cobaltPluginGuiDescriptionEnd[] __attribute__((visibility("hidden")));

std::string_view pluginGuiDescription() noexcept {
    return {cobaltPluginGuiDescription,
            static_cast<std::size_t>(cobaltPluginGuiDescriptionEnd - cobaltPluginGuiDescription)};
}
