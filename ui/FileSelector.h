// A file dialog run as a separate zenity process (no shell): modal for the caller (runModal), or
// answering through the run loop while the editor goes on drawing and answering (run).
#pragma once

#include "ui/Base.h"
#include "ui/Timer.h"

#include <sys/types.h>

#include <functional>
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
    using DoneFunc = std::function<void(CNewFileSelector*)>;
    /// Shows the dialog and returns at once; `done` is called from the run loop when it closes, with the
    /// chosen file (none when cancelled). False (and no call) when the dialog program cannot be started
    /// or a dialog of this selector is still open.
    bool run(DoneFunc done);
    /// Whether a dialog started with run() is open.
    bool isRunning() const { return child > 0; }
    /// Closes an open dialog without calling its `done`.
    void cancel();
    /// Whether the dialog program is on PATH.
    static bool programAvailable();
    uint32_t getNumSelectedFiles() const { return static_cast<uint32_t>(selected.size()); }
    /// A chosen path, or null.
    UTF8StringPtr getSelectedFile(uint32_t index) const;

    /// The program run (found on PATH): "zenity".
    static constexpr const char* kProgram = "zenity";

private:
    explicit CNewFileSelector(Style selectorStyle) : style(selectorStyle) {}
    ~CNewFileSelector() override;
    std::vector<std::string> programArguments() const;
    /// The run loop's check of an open dialog: its output so far and whether it has ended.
    void poll();
    void takeAnswer(const std::string& output, int status);

    Style style;
    std::string title;
    std::string defaultSaveName;
    std::string initialPath;
    std::string filter;
    std::vector<std::string> selected;

    // An open dialog of run().
    pid_t child = 0;
    int outputFd = -1;
    std::string output;
    DoneFunc onDone;
    SharedPointer<CVSTGUITimer> pollTimer;
};

}  // namespace VSTGUI
