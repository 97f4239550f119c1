// One side's user cabinet on the editor's "Cabinets" page.
#pragma once

#include "editor/FileSlotPanel.h"
#include "shell/CabinetImpulseAccess.h"

#include <string>

namespace VSTGUI {

/// The custom-view names of the two sides' panels.
inline constexpr const char* userCabinetPanelNames[2] = {"UserCabinetL", "UserCabinetR"};

/// Created for the custom views "UserCabinetL" and "UserCabinetR": the file slot's buttons for audio
/// files ("Built-in" puts the side back on its built-in cabinet, the impulse kept), the file's name (or the built-in
/// cabinet's while the side plays that), a note on what of the file plays (its first channel, at most one second) and
/// the message of the last failure; a text too long for its line is shortened in the middle and shown whole in the
/// value bubble when the pointer rests on it. The core hands it its ICabinetImpulseAccess when it is attached, and
/// refreshes it on the editor's timer. User-interface thread.
class UserCabinetPanel : public FileSlotPanel {
public:
    UserCabinetPanel(const CRect& size, int side, IGUIPluginConnector* connector);

    /// ICustomView: shows the side's impulse again when it changed.
    void refreshView() override;
    /// ICustomView: the core's ICabinetImpulseAccess (null detaches).
    void deliverMessage(void* message) override;

    /// The file's name while the side plays it, else the built-in cabinet's name (and the file's, if loaded).
    const std::string& nameText() const { return name->getText(); }
    const std::string& noteText() const { return note->getText(); }  ///< what of the file plays

    /// The note for an impulse: its rate and length, whether only its first channel plays and whether
    /// it was cut at one second.
    static std::string noteFor(const CabinetImpulseView& view);

protected:
    std::string loadFile(const std::string& path) override;
    std::string stepFile(int direction) override;
    std::string currentPath() const override;

private:
    void showView();
    /// The index of the built-in cabinet the side plays, or -1 while it plays its impulse.
    int builtInModel() const;

    ICabinetImpulseAccess* impulses = nullptr;
    std::uint32_t shownGeneration = 0;
    bool shownOnce = false;
    int shownModel = -1;
    CTextLabel* name;
    CTextLabel* note;
    /// The folder the last file dialog chose from (either side's), where the next one opens.
    static std::string lastFolder;
};

}  // namespace VSTGUI
