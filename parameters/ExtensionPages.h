// The editor pages the extensions add after the original twelve.
#pragma once

/// The extensions' page names, each written ",Name" and appended to the entries of VIEW (so the
/// stored page numbers 0 to 11 keep their meaning). A page is this entry plus one template of the
/// same name in resources/PluginGUI.uidesc; the build adds it to the page area and the page buttons.
#define COBALT_EXTENSION_PAGES ",Cabinets,GateTuner,Captures"

/// Number of pages of the original editor (MainL .. About).
inline constexpr int originalViewPageCount = 12;

/// Number of ",Name" entries in a list of extension pages.
constexpr int extensionPageEntryCount(const char* entries) {
    int count = 0;
    for (; *entries != '\0'; ++entries)
        if (*entries == ',') ++count;
    return count;
}

/// Number of the editor's pages: the original twelve and the extensions'.
inline constexpr int viewPageCount = originalViewPageCount + extensionPageEntryCount(COBALT_EXTENSION_PAGES);

/// VIEW's largest plain value: the last page.
inline constexpr int lastViewPage = viewPageCount - 1;
