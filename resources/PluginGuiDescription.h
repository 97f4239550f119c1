// The editor's user-interface description with its bitmaps, as embedded in the module.
#pragma once

#include <array>
#include <string_view>

/// The resource name under which the editor makes the description available to the toolkit.
inline constexpr const char* pluginGuiDescriptionName = "PluginGUI.uidesc";

/// The whole description (XML, bitmaps embedded as base64 PNG data). The bytes live in the
/// module's read-only data for as long as the module is loaded; a NUL byte follows them. Any thread.
std::string_view pluginGuiDescription() noexcept;

/// One of the bitmaps at twice the resolution: the resource name its "path-2x" gives, and its PNG
/// bytes (module data, as long as the module is loaded).
struct HiDpiBitmap {
    const char* resourceName;
    std::string_view png;
};
/// The four bitmaps at twice the resolution, for the toolkit to read when a drawing needs them. Any thread.
const std::array<HiDpiBitmap, 4>& pluginGuiHiDpiBitmaps() noexcept;
