// Fuzz target: any bytes as a saved project state, loaded on both sides as a host restores a project.
// Nothing may crash, no value may become unusable, and the sound must stay finite.
#include "tests/fuzz/FuzzedPlugin.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& plugin = cobalt::fuzz::FuzzedPlugin::instance();
    plugin.restoreFreshState();
    plugin.loadState(data, size);
    plugin.requireUsableValues();
    plugin.requireFiniteOutput();
    return 0;
}
