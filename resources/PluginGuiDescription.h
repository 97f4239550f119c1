// The editor's user-interface description with its bitmaps, as embedded in the module.
#pragma once

#include <string_view>

/// The resource name under which the editor makes the description available to the toolkit.
inline constexpr const char* pluginGuiDescriptionName = "PluginGUI.uidesc";

/// The whole description (XML, bitmaps embedded as base64 PNG data). The bytes live in the
/// module's read-only data for as long as the module is loaded; a NUL byte follows them. Any thread.
std::string_view pluginGuiDescription() noexcept;
