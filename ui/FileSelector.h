// A file dialog run as a separate zenity process (no shell), modal for the caller.
#pragma once

#include "ui/Base.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CFrame;

class CNewFileSelector : public CBaseObject {
public:
    enum Style { kSelectFile, kSelectSaveFile };

    /// A new selector (one reference for the caller).
    static CNewFileSelector* create(CFrame* parent = nullptr, Style style = kSelectFile);

    void setTitle(UTF8StringPtr text) { title = text ? text : ""; }
    /// The file name offered when saving.
    void setDefaultSaveName(UTF8StringPtr name) { defaultSaveName = name ? name : ""; }
    /// The file (or folder, ending in '/') the dialog opens at when selecting a file.
    void setInitialPath(UTF8StringPtr path) { initialPath = path ? path : ""; }
    /// Offers only files matching the patterns (e.g. "*.wav *.flac") under `name`, besides all files.
    void setFileFilter(UTF8StringPtr name, UTF8StringPtr patterns) {
        filter = std::string(name ? name : "") + " | " + (patterns ? patterns : "*");
    }
    /// Shows the dialog and waits for it; false when it was cancelled or could not run.
    bool runModal();
    uint32_t getNumSelectedFiles() const { return static_cast<uint32_t>(selected.size()); }
    /// A chosen path, or null.
    UTF8StringPtr getSelectedFile(uint32_t index) const;

    /// The program run (found on PATH): "zenity".
    static constexpr const char* kProgram = "zenity";

private:
    explicit CNewFileSelector(Style selectorStyle) : style(selectorStyle) {}

    Style style;
    std::string title;
    std::string defaultSaveName;
    std::string initialPath;
    std::string filter;
    std::vector<std::string> selected;
};

}  // namespace VSTGUI
