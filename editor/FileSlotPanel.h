// One side's file slot on an editor page: the row of buttons that load a file into the side, step
// through its folder and put the side back on its built-in model, and the lines that say what plays.
#pragma once

#include "shell/Connectors.h"
#include "ui/FileSelector.h"
#include "ui/ParamDisplay.h"
#include "ui/TextButton.h"
#include "ui/ViewContainer.h"

#include <cstdint>
#include <string>

namespace VSTGUI {

/// "Load..." (the toolkit's file selector, answering through the run loop: the editor goes on while it
/// is open), "<" and ">" (the previous and next file of the folder, by name, passing over files that
/// fail), "Built-in" (the side back to its built-in model, the file kept), and a message line for the
/// last failure. What a file is and how it loads is the kind's (the derived panel's); a file that
/// loads switches the side's choice control to its file. User-interface thread.
class FileSlotPanel : public CViewContainer, public IControlListener, public ICustomView {
public:
    /// What differs between the kinds of file.
    struct Kind {
        const char* dialogTitles[2];  ///< the file dialog's title, by side
        const char* filterName;       ///< the dialog's filter ("Audio files")
        const char* filterPatterns;   ///< its patterns, separated by blanks
        std::uint32_t choiceIDs[2];   ///< the two-entry list per side: 0 built-in, 1 the file
        std::string* lastFolder;      ///< the folder the kind's last dialog chose from (either side's)
    };

    /// Closes a file dialog still open.
    ~FileSlotPanel() override;

    /// A button was released.
    void valueChanged(CControl* control) override;

    /// Loads `path` into the side and, when that works, sets the side to its file; else shows why.
    void load(const std::string& path);
    /// Loads the next (or previous) file of the current one's folder that loads.
    void step(int direction);
    /// "Load...": opens the file dialog in the folder of the side's file, else in the last folder a
    /// dialog of this kind chose from; nothing new while one is open; says so on the page when no
    /// dialog program exists.
    void openFileDialog();
    /// The open file dialog, or null.
    const CNewFileSelector* fileDialog() const { return dialog && dialog->isRunning() ? dialog.get() : nullptr; }
    /// The text the page shows when no dialog program is installed.
    static std::string noDialogText();

    const std::string& messageText() const { return message->getText(); }  ///< the last failure

protected:
    FileSlotPanel(const CRect& size, int side, IGUIPluginConnector* connector, const Kind& kind);

    /// A line of text under the buttons, from row `top` to row `bottom` (rows of the buttons' height).
    CTextLabel* addLine(double top, double bottom, const CColor& color, const char* font);
    /// The message line, from row `top` to row `bottom`.
    void addMessageLine(double top, double bottom);
    /// Sets the side's choice: 0 its built-in model, 1 its file (one gesture the host hears).
    void setSideChoice(double plain);
    /// The side's choice control now (plain).
    double sideChoice() const;

    /// Reads the file into the side: empty on success, else the reason.
    virtual std::string loadFile(const std::string& path) = 0;
    /// Steps through the folder: empty on success, else the reason.
    virtual std::string stepFile(int direction) = 0;
    /// The side's file now (empty when none).
    virtual std::string currentPath() const = 0;

    int side;
    IGUIPluginConnector* connector;
    CTextLabel* message = nullptr;

private:
    enum Button { loadButton, previousButton, nextButton, builtInButton };
    Kind kind;
    SharedPointer<CNewFileSelector> dialog;
};

}  // namespace VSTGUI
