/*
 * Exposes the editor's description and its four double-resolution bitmaps as views straight into
 * bytes linked into the module. Each resource is bounded by a pair of hidden symbols from the
 * assembly files, the End symbol marking the byte just past the last one, and `between` turns such
 * a pair into a view. The bitmap table is built on the first call and then returned by reference.
 */
#include "resources/PluginGuiDescription.h"

#include <cstddef>

// Defined by PluginGuiDescriptionData.S.
extern "C" const char cobaltPluginGuiDescription[] __attribute__((visibility("hidden")));
extern "C" const char cobaltPluginGuiDescriptionEnd[] __attribute__((visibility("hidden")));
// Defined by PluginGuiHiDpiBitmaps.S.
#define COBALT_PICTURE(name)                                            \
    extern "C" const char name[] __attribute__((visibility("hidden"))); \
    extern "C" const char name##End[] __attribute__((visibility("hidden")));
COBALT_PICTURE(cobaltContainer2x)
COBALT_PICTURE(cobaltAbout2x)
COBALT_PICTURE(cobaltKnobs2x)
COBALT_PICTURE(cobaltRed2x)
#undef COBALT_PICTURE

namespace {

// The size is the distance from start to end, so each End symbol must lie at or after its start
// symbol.
std::string_view between(const char* start, const char* end) { return {start, static_cast<std::size_t>(end - start)}; }

}  // namespace

std::string_view pluginGuiDescription() noexcept {
    return between(cobaltPluginGuiDescription, cobaltPluginGuiDescriptionEnd);
}

// A function-local static, which C++ initialises exactly once, on the first call, even when
// several threads call at the same time.
const std::array<HiDpiBitmap, 4>& pluginGuiHiDpiBitmaps() noexcept {
    // The names are the "path-2x" attributes of resources/PluginGUI.uidesc.
    static const std::array<HiDpiBitmap, 4> bitmaps = {{
        {"Cobalt_Container@2x.png", between(cobaltContainer2x, cobaltContainer2xEnd)},
        {"Cobalt_About_V0040@2x.png", between(cobaltAbout2x, cobaltAbout2xEnd)},
        {"Knobs@2x.png", between(cobaltKnobs2x, cobaltKnobs2xEnd)},
        {"Red@2x.png", between(cobaltRed2x, cobaltRed2xEnd)},
    }};
    return bitmaps;
}
