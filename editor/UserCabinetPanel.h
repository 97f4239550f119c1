// One side's user cabinet on the editor's "Cabinets" page.
#pragma once

#include "shell/CabinetImpulseAccess.h"
#include "shell/Connectors.h"
#include "ui/FileSelector.h"
#include "ui/ParamDisplay.h"
#include "ui/TextButton.h"
#include "ui/ViewContainer.h"

#include <string>

namespace VSTGUI {

/// The custom-view names of the two sides' panels.
inline constexpr const char* userCabinetPanelNames[2] = {"UserCabinetL", "UserCabinetR"};

/// Created for the custom views "UserCabinetL" and "UserCabinetR": "Load..." (the toolkit's file
/// selector, answering through the run loop: the editor goes on while it is open), "<" and ">" (the previous and next
/// audio file of the impulse's folder, by name), "Built-in" (the side back to its built-in cabinet, the impulse kept),
/// the file's name (or the built-in cabinet's while the side plays that), a note on what of the file plays (its first
/// channel, at most one second) and the message of the last failure; a text too long for its line is shortened in the
/// middle and shown whole in the value bubble when the pointer rests on it.
/// The core hands it its ICabinetImpulseAccess when it is attached, and refreshes it on the editor's
/// timer. User-interface thread.
class UserCabinetPanel : public CViewContainer, public IControlListener, public ICustomView {
public:
    UserCabinetPanel(const CRect& size, int side, IGUIPluginConnector* connector);
    /// Closes a file dialog still open.
    ~UserCabinetPanel() override;

    /// ICustomView: shows the side's impulse again when it changed.
    void refreshView() override;
    /// ICustomView: the core's ICabinetImpulseAccess (null detaches).
    void deliverMessage(void* message) override;
    /// A button was released.
    void valueChanged(CControl* control) override;

    /// Loads `path` into the side and, when that works, sets the side to "User"; else shows why.
    void load(const std::string& path);
    /// Loads the next (or previous) audio file of the current one's folder that loads.
    void step(int direction);
    /// "Load...": opens the file dialog in the folder of the side's impulse, else in the last folder a
    /// dialog chose from; nothing new while one is open; says so on the page when no dialog program exists.
    void openFileDialog();
    /// The open file dialog, or null.
    const CNewFileSelector* fileDialog() const { return dialog && dialog->isRunning() ? dialog.get() : nullptr; }
    /// The text the page shows when no dialog program is installed.
    static std::string noDialogText();

    /// The file's name while the side plays it, else the built-in cabinet's name (and the file's, if loaded).
    const std::string& nameText() const { return name->getText(); }
    const std::string& noteText() const { return note->getText(); }        ///< what of the file plays
    const std::string& messageText() const { return message->getText(); }  ///< the last failure

    /// The note for an impulse: its rate and length, whether only its first channel plays and whether
    /// it was cut at one second.
    static std::string noteFor(const CabinetImpulseView& view);

private:
    enum Button { loadButton, previousButton, nextButton, builtInButton };
    void showView();
    void setSideChoice(double plain);
    /// The index of the built-in cabinet the side plays, or -1 while it plays its impulse.
    int builtInModel() const;

    int side;
    IGUIPluginConnector* connector;
    ICabinetImpulseAccess* impulses = nullptr;
    std::uint32_t shownGeneration = 0;
    bool shownOnce = false;
    int shownModel = -1;
    CTextLabel* name;
    CTextLabel* note;
    CTextLabel* message;
    SharedPointer<CNewFileSelector> dialog;
    /// The folder the last file dialog chose from (either side's), where the next one opens.
    static std::string lastFolder;
};

}  // namespace VSTGUI
