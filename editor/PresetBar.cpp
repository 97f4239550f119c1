// The preset bar: its controls and their places, the menu of presets, and the refresh tick.
#include "editor/PresetBar.h"

#include "shell/LevelMeters.h"
#include "ui/Color.h"
#include "ui/Frame.h"
#include "ui/ShortenedLabel.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

// The controls sit in the first row, and the message and Yes/No buttons in a second row that
// starts at rowHeight + 3.
constexpr CCoord rowHeight = 22.;
constexpr CColor lightGrey{200, 200, 200, 255};
constexpr CColor darkGrey{80, 80, 80, 255};
constexpr CColor messageColor{255, 200, 120, 255};
/// Two normalised values closer than this are the same setting (float storage on the way).
constexpr double sameValue = 1e-6;

// Both stops have one colour, making a solid fill for button calls that take a gradient.
SharedPointer<CGradient> flatFill(const CColor& color) {
    auto gradient = owned(new CGradient);
    gradient->addColorStop(0.0, color);
    gradient->addColorStop(1.0, color);
    return gradient;
}

// At rest the button is light grey with black text; highlighted, it is dark grey with white text.
CTextButton* makeButton(const CRect& size, IControlListener* listener, int32_t tag, const char* title) {
    auto* button = new CTextButton(size, listener, tag, title);
    button->setFont(getPredefinedFont("~ NormalFont"));
    button->setRoundRadius(2.0);
    button->setTextColor(kBlackCColor);
    button->setTextColorHighlighted(kWhiteCColor);
    button->setGradient(flatFill(lightGrey).get());
    button->setGradientHighlighted(flatFill(darkGrey).get());
    return button;
}

}  // namespace

// Redraws only when the text actually changes.
void CPresetMenu::setShownText(const std::string& text) {
    if (text == shownText) return;
    shownText = text;
    invalid();
}

// With the left button, beforePopup runs before the base class opens the menu, so the entries are
// filled at the moment of opening.
CMouseEventResult CPresetMenu::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (buttons.isLeftButton() && beforePopup) beforePopup();
    return COptionMenu::onMouseDown(where, buttons);
}

// Return, Enter and Space open the menu too, so they refill it first in the same way.
int32_t CPresetMenu::onKeyDown(VstKeyCode& key) {
    if ((key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_SPACE || key.character == ' ') &&
        beforePopup)
        beforePopup();
    return COptionMenu::onKeyDown(key);
}

// The session comes from the host. Its started flag makes only the first bar show the host's
// current factory preset; later bars keep the preset the session already shows. programSeen is set
// after that, so the first tick does not show it again.
CPresetBar::CPresetBar(const CRect& size, IPresetBarHost& barHost)
    : CViewContainer(size),
      host(barHost),
      session(barHost.presetBarSession()),
      userPresets(barHost.userPresetFolder(), barHost.presetClassId()),
      factory(barHost.factoryPresets()) {
    setTransparency(true);
    // Left edges and widths in the first row; the menu fills the gap from 50 to 280.
    struct Place {
        Tag tag;
        CCoord left;
        CCoord width;
        const char* title;
        const char* tooltip;
    };
    const Place places[] = {
        {previousTag, 0., 22., "<", "The previous preset"},
        {nextTag, 24., 22., ">", "The next preset"},
        {saveTag, 286., 44., "Save", "Keep the sound as a preset of your own"},
        {renameTag, 334., 58., "Rename", "Rename your preset"},
        {deleteTag, 396., 52., "Delete", "Delete your preset"},
        {slotATag, 458., 22., "A", "Compare: the sound in slot A"},
        {slotBTag, 482., 22., "B", "Compare: the sound in slot B"},
        {copyTag, 506., 40., "A>B", "Copy the sound of this slot into the other"},
    };
    for (const Place& place : places) {
        CTextButton* control =
            makeButton(CRect(place.left, 0., place.left + place.width, rowHeight), this, place.tag, place.title);
        control->setTooltipText(place.tooltip);
        addView(control);
        buttons.push_back(control);
    }
    presetMenu = new CPresetMenu(CRect(50., 0., 280., rowHeight), this, menuTag);
    presetMenu->setFont(getPredefinedFont("~ NormalFont"));
    presetMenu->setFontColor(kWhiteCColor);
    presetMenu->setBackColor(CColor(0x28, 0x28, 0x30, 0xff));
    presetMenu->setFrameColor(CColor(0x90, 0x90, 0x90, 0xff));
    presetMenu->setStyle(kRoundRectStyle);
    presetMenu->setHoriAlign(kLeftText);
    presetMenu->setBeforePopup([this] { fillMenu(); });
    addView(presetMenu);

    meterView = new CLevelMeterView(CRect(556., 0., 784., rowHeight));
    addView(meterView);
    clip = new CClipLight(CRect(790., 1., size.getWidth(), rowHeight - 1.));
    addView(clip);

    message = new CShortenedLabel(CRect(50., rowHeight + 3., 540., 2. * rowHeight + 1.));
    message->setFont(getPredefinedFont("~ NormalFont"));
    message->setFontColor(messageColor);
    message->setHoriAlign(kLeftText);
    message->setStyle(kNoFrame);
    message->setTransparency(true);
    addView(message);

    // The entry, Yes and No are owned here and added only while shown. The entry lies over the
    // menu's rectangle.
    entry = owned(new CTextEdit(CRect(50., 0., 280., rowHeight), this, nameEntryTag));
    entry->setFont(getPredefinedFont("~ NormalFont"));
    entry->setFontColor(kWhiteCColor);
    entry->setBackColor(CColor(0x28, 0x28, 0x30, 0xff));
    entry->setHoriAlign(kLeftText);
    yesButton = owned(makeButton(CRect(546., rowHeight + 3., 596., 2. * rowHeight + 1.), this, yesTag, "Yes"));
    noButton = owned(makeButton(CRect(600., rowHeight + 3., 650., 2. * rowHeight + 1.), this, noTag, "No"));

    if (!session.started) {
        session.started = true;
        show(factoryPreset(host.currentFactoryPreset()));
    }
    programSeen = host.currentFactoryPreset();
    if (session.clipLit) clip->latch();
    fillMenu();
    refreshButtons();
    refreshShownText();
}

// Hiding the entry and the question first takes the owned views out of the container before it is
// removed.
bool CPresetBar::removed(CView* parent) {
    showEntry(false);
    showQuestion(false);
    return CViewContainer::removed(parent);
}

// Searches the row buttons, then the owned Yes and No. The menu and entry tags give null.
CTextButton* CPresetBar::button(Tag tag) const {
    for (CTextButton* control : buttons)
        if (control->getTag() == tag) return control;
    if (tag == yesTag) return yesButton.get();
    if (tag == noTag) return noButton.get();
    return nullptr;
}

// Factory presets come first, titled "category: name" or just the name, e.g. "Bass: Deep". User
// presets follow with the prefix "User: ", a factory index of -1 and their path.
std::vector<CPresetBar::MenuItem> CPresetBar::menuItems() const {
    std::vector<MenuItem> items;
    for (size_t i = 0; i < factory.size(); ++i) {
        const FactoryPresetEntry& preset = factory[i];
        const std::string title = preset.category.empty() ? preset.name : preset.category + ": " + preset.name;
        items.push_back({title, preset.name, static_cast<int>(i), {}});
    }
    for (const UserPresetEntry& preset : userPresets.list())
        items.push_back({"User: " + preset.name, preset.name, -1, preset.path});
    return items;
}

// listed keeps the menu's order. The current item is the first whose factory index or user path
// matches the shown preset; when none matches, the menu's current item is left as it was.
void CPresetBar::fillMenu() {
    listed = menuItems();
    presetMenu->removeAllEntry();
    int current = -1;
    for (size_t i = 0; i < listed.size(); ++i) {
        presetMenu->addEntry(listed[i].title.c_str());
        const bool isShown = listed[i].factoryIndex >= 0 ? listed[i].factoryIndex == session.shown.factoryIndex
                                                         : listed[i].userPath == session.shown.userPath;
        if (isShown && current < 0) current = static_cast<int>(i);
    }
    if (current >= 0) presetMenu->setCurrent(current);
}

// An index out of range gives an empty name. The reference is the host's sound with each value the
// preset sets replaced by its normalised form; a preset value whose ID the sound lacks is ignored.
ShownPreset CPresetBar::factoryPreset(int index) const {
    ShownPreset preset;
    preset.factoryIndex = index;
    if (index >= 0 && static_cast<size_t>(index) < factory.size())
        preset.name = factory[static_cast<size_t>(index)].name;
    // What the sound is when the preset is chosen: the values now, with those the preset sets.
    preset.reference = host.soundValues();
    for (const auto& [id, plain] : host.factoryPresetValues(index))
        for (auto& [soundId, normalized] : preset.reference)
            if (soundId == id) normalized = host.normalizedOf(id, plain);
    return preset;
}

// Showing a preset clears the modified mark; tick recomputes it against the new reference.
void CPresetBar::show(const ShownPreset& preset) {
    session.shown = preset;
    modified = false;
    refreshButtons();
    refreshShownText();
}

void CPresetBar::refreshShownText() {
    presetMenu->setShownText(session.shown.name + (modified ? " *" : ""));
    // The factory preset's line on its sound shows when the pointer rests on the name.
    const int index = session.shown.factoryIndex;
    const bool factoryShown = index >= 0 && static_cast<size_t>(index) < factory.size();
    presetMenu->setTooltipText(factoryShown ? factory[static_cast<size_t>(index)].description.c_str() : "");
}

// Rename and Delete get grey text unless a user preset is shown. The active slot's button has the
// value 1, and the copy title shows the direction from the active slot.
void CPresetBar::refreshButtons() {
    const bool user = shownIsUserPreset();
    for (CTextButton* control : buttons) {
        const auto tag = static_cast<Tag>(control->getTag());
        if (tag == renameTag || tag == deleteTag) control->setTextColor(user ? kBlackCColor : darkGrey);
        if (tag == slotATag || tag == slotBTag) control->setValue(session.activeSlot == (tag == slotATag ? 0 : 1));
        if (tag == copyTag) control->setTitle(session.activeSlot == 0 ? "A>B" : "B>A");
        control->invalid();
    }
}

void CPresetBar::say(const std::string& text, bool question) {
    message->setText(text);
    message->invalid();
    showQuestion(question);
}

// remember adds a reference before addView, because removeView with forgetting releases one; the
// owned pointer keeps each button alive between showings. Hiding the question also drops any
// pending action.
void CPresetBar::showQuestion(bool visible) {
    if (visible == questionShown) return;
    questionShown = visible;
    for (CTextButton* control : {yesButton.get(), noButton.get()}) {
        if (visible) {
            control->remember();
            addView(control);
        } else {
            removeView(control, true);
        }
    }
    if (!visible) pending = Pending::none;
    invalid();
}

// Focus is cleared before removal so the frame does not keep focus on a detached view. Hiding also
// resets entryMode.
void CPresetBar::showEntry(bool visible) {
    if (visible == entryShown) return;
    entryShown = visible;
    if (visible) {
        entry->remember();
        addView(entry);
    } else {
        if (CFrame* frame = getFrame(); frame && frame->getFocusView() == entry.get()) frame->setFocusView(nullptr);
        removeView(entry, true);
        entryMode = EntryMode::none;
    }
    invalid();
}

bool CPresetBar::soundDiffers(const SoundValues& reference) const {
    const SoundValues now = host.soundValues();
    if (now.size() != reference.size()) return true;
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i].first != reference[i].first || std::fabs(now[i].second - reference[i].second) > sameValue)
            return true;
    return false;
}

// Each channel's peak is taken once per tick. Keeping clipLit in the session lets a new bar light
// the clip again.
void CPresetBar::tick() {
    if (LevelMeters* levels = host.levelMeters()) {
        std::array<float, CLevelMeterView::channelCount> peaks{};
        for (int c = 0; c < CLevelMeterView::channelCount; ++c)
            peaks[static_cast<size_t>(c)] = levels->takePeak(static_cast<LevelMeters::Channel>(c));
        meterView->update(peaks);
        if (levels->takeClip()) clip->latch();
    }
    session.clipLit = clip->isLit();
    // A program the host chose (its preset browser, a program change) is the preset shown.
    const int program = host.currentFactoryPreset();
    if (program != programSeen) {
        programSeen = program;
        show(factoryPreset(program));
    }
    // The text refreshes only when the modified state flips, not on every tick.
    const bool differs = soundDiffers(session.shown.reference);
    if (differs != modified) {
        modified = differs;
        refreshShownText();
    }
    if (entryShown && !entry->isTyping()) {
        // Typing was cancelled (Escape): the entry and its prompt go.
        CFrame* frame = getFrame();
        if (frame == nullptr || frame->getFocusView() != entry.get()) {
            showEntry(false);
            say({});
        }
    }
}

// The menu selects a preset. The entry's text and mode are read before showEntry(false) resets the
// mode to none.
void CPresetBar::valueChanged(CControl* control) {
    if (control == nullptr) return;
    const int32_t tag = control->getTag();
    if (tag == menuTag) {
        choose(presetMenu->getCurrentIndex());
        return;
    }
    if (tag == nameEntryTag) {
        const std::string typed = entry->getText();
        const EntryMode mode = entryMode;
        showEntry(false);
        if (mode == EntryMode::saving) save(typed);
        else if (mode == EntryMode::renaming) rename(typed);
        return;
    }
    // Buttons act when released over them.
    if (control->getValue() < 0.5f && tag != slotATag && tag != slotBTag) return;
    control->setValue(0.f);
    switch (tag) {
        case previousTag:
            step(-1);
            break;
        case nextTag:
            step(1);
            break;
        case saveTag:
            startNameEntry(false);
            break;
        case renameTag:
            startNameEntry(true);
            break;
        case deleteTag:
            askDelete();
            break;
        case slotATag:
            selectSlot(0);
            break;
        case slotBTag:
            selectSlot(1);
            break;
        case copyTag:
            copySlot();
            break;
        case yesTag:
            confirm(true);
            break;
        case noTag:
            confirm(false);
            break;
        default:
            break;
    }
}

}  // namespace VSTGUI
