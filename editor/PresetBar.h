// The preset bar in the header of every page: the preset's name with a modified marker, previous and
// next, the menu of factory and user presets, Save, Rename and Delete, the A/B comparison, the meters
// and the clip light (user-interface thread).
#pragma once

#include "editor/LevelMeterView.h"
#include "editor/PresetBarHost.h"
#include "editor/UserPresets.h"
#include "ui/OptionMenu.h"
#include "ui/TextButton.h"
#include "ui/TextEdit.h"
#include "ui/ViewContainer.h"

#include <functional>
#include <string>
#include <vector>

namespace VSTGUI {

/// The custom-view name of the bar in the description.
inline constexpr const char* presetBarViewName = "PresetBar";

/// The preset menu: its entries are the presets, its text the shown preset's name with " *" while
/// the sound differs from it; the entries are read anew each time it opens.
class CPresetMenu : public COptionMenu {
public:
    CPresetMenu(const CRect& size, IControlListener* menuListener, int32_t menuTag)
        : COptionMenu(size, menuListener, menuTag) {}
    /// Called before the list opens, to fill it.
    void setBeforePopup(std::function<void()> action) { beforePopup = std::move(action); }
    void setShownText(const std::string& text);
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;

protected:
    std::string getDisplayText() const override { return shownText; }

private:
    std::function<void()> beforePopup;
    std::string shownText;
};

class CPresetBar : public CViewContainer, public IControlListener {
public:
    /// The bar's controls, by tag (their listener is the bar).
    enum Tag {
        previousTag,
        nextTag,
        menuTag,
        saveTag,
        renameTag,
        deleteTag,
        slotATag,
        slotBTag,
        copyTag,
        nameEntryTag,
        yesTag,
        noTag,
    };
    /// One entry of the menu: a factory preset or a user preset's file.
    struct MenuItem {
        std::string title;  ///< "Category: Name" or "User: Name"
        std::string name;
        int factoryIndex = -1;
        std::string userPath;
    };

    CPresetBar(const CRect& size, IPresetBarHost& host);

    /// The editor's refresh tick: meters, clip light, the modified marker, a program the host chose,
    /// and the end of typing.
    void tick();

    // ---- what a player does ------------------------------------------------------------------
    /// Loads the menu's entry `index` (as listed when the menu was last filled).
    void choose(int index);
    /// Fills the menu anew (the folder's files now), as opening it does.
    void refreshMenu() { fillMenu(); }
    /// The next (+1) or previous (-1) entry of the menu after the shown preset, wrapping around.
    void step(int direction);
    /// Saves the sound as a user preset of this name; when a preset of that name exists, asks first
    /// (answer with confirm). The name is trimmed; an empty one is refused.
    void save(const std::string& name);
    /// Renames the shown user preset.
    void rename(const std::string& name);
    /// Asks whether to delete the shown user preset.
    void askDelete();
    /// Answers the open question (replace, delete).
    void confirm(bool yes);
    /// Switches to slot 0 (A) or 1 (B): the sound is kept in the slot left, the other slot's loads (a
    /// slot never filled takes a copy of the sound).
    void selectSlot(int slot);
    /// Copies the sound of the active slot into the other.
    void copySlot();
    /// Starts typing a name for Save (the shown name) or Rename.
    void startNameEntry(bool renaming);

    // ---- what it shows, for tests ---------------------------------------------------------------
    /// The menu's entries now (factory presets, then the folder's user presets).
    std::vector<MenuItem> menuItems() const;
    const std::string& shownName() const { return session.shown.name; }
    bool isModified() const { return modified; }
    bool shownIsUserPreset() const { return !session.shown.userPath.empty(); }
    /// The last message (a failure, a question or what was done); empty when none.
    const std::string& messageText() const { return message->getText(); }
    /// Whether a question waits for confirm.
    bool isAsking() const { return pending != Pending::none; }
    int activeSlot() const { return session.activeSlot; }
    const CLevelMeterView& meters() const { return *meterView; }
    CClipLight& clipLight() const { return *clip; }
    CPresetMenu& menu() const { return *presetMenu; }
    CTextEdit& nameEntry() const { return *entry; }
    CTextButton* button(Tag tag) const;
    const UserPresetStore& store() const { return userPresets; }

    void valueChanged(CControl* control) override;
    bool removed(CView* parent) override;

private:
    enum class Pending { none, replace, remove };
    enum class EntryMode { none, saving, renaming };

    void fillMenu();
    void show(const ShownPreset& preset);
    void say(const std::string& text, bool question = false);
    void showQuestion(bool visible);
    void showEntry(bool visible);
    void refreshButtons();
    void refreshShownText();
    /// Writes the preset (no question asked).
    void writePreset(const std::string& name);
    void loadUserPreset(const MenuItem& item);
    ShownPreset factoryPreset(int index) const;
    bool soundDiffers(const SoundValues& reference) const;

    IPresetBarHost& host;
    PresetBarSession& session;
    UserPresetStore userPresets;
    std::vector<FactoryPresetEntry> factory;
    std::vector<MenuItem> listed;  ///< the entries the menu holds now
    int programSeen = -1;          ///< the host's program at the last tick
    bool modified = false;
    Pending pending = Pending::none;
    std::string pendingName;
    EntryMode entryMode = EntryMode::none;

    CPresetMenu* presetMenu;
    CLevelMeterView* meterView;
    CClipLight* clip;
    CTextLabel* message;
    SharedPointer<CTextEdit> entry;
    SharedPointer<CTextButton> yesButton;
    SharedPointer<CTextButton> noButton;
    std::vector<CTextButton*> buttons;
    bool entryShown = false;
    bool questionShown = false;
};

}  // namespace VSTGUI
