// The editor pages the extensions add after the original twelve.
#pragma once

/// The extensions' page names, each written ",Name" and appended to the entries of VIEW (so the
/// stored page numbers 0 to 11 keep their meaning). A page is this entry plus one template of the
/// same name in resources/PluginGUI.uidesc; the build adds it to the page area and the page buttons.
#define COBALT_EXTENSION_PAGES ",GateTuner"

/// Number of pages of the original editor (MainL .. About).
inline constexpr int originalViewPageCount = 12;
