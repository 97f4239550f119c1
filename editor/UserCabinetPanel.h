// One side's user cabinet on the editor's "Cabinets" page.
#pragma once

#include "shell/CabinetImpulseAccess.h"
#include "shell/Connectors.h"
#include "ui/ParamDisplay.h"
#include "ui/TextButton.h"
#include "ui/ViewContainer.h"

#include <string>

namespace VSTGUI {

/// The custom-view names of the two sides' panels.
inline constexpr const char* userCabinetPanelNames[2] = {"UserCabinetL", "UserCabinetR"};

/// Created for the custom views "UserCabinetL" and "UserCabinetR": "Load..." (the toolkit's file
/// selector), "<" and ">" (the previous and next audio file of the impulse's folder, by name),
/// "Built-in" (the side back to its built-in cabinet, the impulse kept), the file's name, a note on
/// what of the file plays (its first channel, at most one second) and the message of the last failure.
/// The core hands it its ICabinetImpulseAccess when it is attached, and refreshes it on the editor's
/// timer. User-interface thread.
class UserCabinetPanel : public CViewContainer, public IControlListener, public ICustomView {
public:
    UserCabinetPanel(const CRect& size, int side, IGUIPluginConnector* connector);

    /// ICustomView: shows the side's impulse again when it changed.
    void refreshView() override;
    /// ICustomView: the core's ICabinetImpulseAccess (null detaches).
    void deliverMessage(void* message) override;
    /// A button was released.
    void valueChanged(CControl* control) override;

    /// Loads `path` into the side and, when that works, sets the side to "User"; else shows why.
    void load(const std::string& path);
    /// Loads the audio file `step` places after (or before) the current one in its folder.
    void step(int direction);

    const std::string& nameText() const { return name->getText(); }        ///< the file's name, or "Built-in only"
    const std::string& noteText() const { return note->getText(); }        ///< what of the file plays
    const std::string& messageText() const { return message->getText(); }  ///< the last failure

    /// The note for an impulse: its rate and length, whether only its first channel plays and whether
    /// it was cut at one second.
    static std::string noteFor(const CabinetImpulseView& view);

private:
    enum Button { loadButton, previousButton, nextButton, builtInButton };
    void showView();
    void setSideChoice(double plain);

    int side;
    IGUIPluginConnector* connector;
    ICabinetImpulseAccess* impulses = nullptr;
    std::uint32_t shownGeneration = 0;
    bool shownOnce = false;
    CTextLabel* name;
    CTextLabel* note;
    CTextLabel* message;
};

}  // namespace VSTGUI
