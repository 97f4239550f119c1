/*
 * The value is the index of the chosen entry, and updateRange keeps its range at 0 to count−1
 * after every change to the entries. Drawing fits the chosen entry's title into the text box and
 * adds a down arrow at the right. A left click or a Return, Enter or Space key installs an
 * OptionMenuPopup as the frame's modal view. When the user picks an entry, the popup calls back
 * into selectByUser, so the choice reaches listeners as a user edit.
 */
#include "ui/OptionMenu.h"

#include "ui/Frame.h"
#include "ui/OptionMenuPopup.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

COptionMenu::COptionMenu(const CRect& size, IControlListener* l, int32_t t, CBitmap* bitmap, int32_t displayStyle)
    : CParamDisplay(size, bitmap, displayStyle, l, t) {
    updateRange();
    defaultValue = 0.f;
}

void COptionMenu::updateRange() {
    minValue = 0.f;
    // An empty menu gets the range 0 to 0. The value is assigned directly, not through setValue.
    // Example: with 3 entries and value 2, removing one entry sets max to 1 and clamps the value
    // to 1.
    maxValue = entries.empty() ? 0.f : static_cast<float>(entries.size() - 1);
    if (value > maxValue) value = maxValue;
}

CMenuItem* COptionMenu::addEntry(UTF8StringPtr title, int32_t index) {
    auto item = owned(new CMenuItem(title ? title : ""));
    // A negative or too-large index, including the default −1, appends the entry. The value keeps
    // its number, so inserting at or before the chosen index changes which entry is chosen.
    if (index < 0 || index >= getNbEntries()) entries.push_back(item);
    else entries.insert(entries.begin() + index, item);
    updateRange();
    invalid();
    return item;
}

bool COptionMenu::removeEntry(int32_t index) {
    if (index < 0 || index >= getNbEntries()) return false;
    entries.erase(entries.begin() + index);
    updateRange();
    invalid();
    return true;
}

bool COptionMenu::removeAllEntry() {
    entries.clear();
    updateRange();
    invalid();
    return true;
}

CMenuItem* COptionMenu::getEntry(int32_t index) const {
    // Returns null when the index is out of range, which is how getCurrent yields null for an
    // empty menu (index −1).
    return index >= 0 && index < getNbEntries() ? entries[static_cast<size_t>(index)].get() : nullptr;
}

bool COptionMenu::setCurrent(int32_t index, bool) {
    if (index < 0 || index >= getNbEntries()) return false;
    setValue(static_cast<float>(index));
    return true;
}

int32_t COptionMenu::getCurrentIndex(bool) const {
    // The float value is rounded, so 1.6 gives entry 2.
    return entries.empty() ? -1 : static_cast<int32_t>(std::lround(value));
}

std::string COptionMenu::getDisplayText() const {
    const CMenuItem* item = getCurrent();
    return item ? item->getTitle() : std::string();
}

// The arrow's half width is a quarter of the height, capped at 4: height 12 gives 3, and height 40
// gives 4.
CCoord COptionMenu::arrowSize() const { return std::min(4., viewSize.getHeight() / 4.); }

CRect COptionMenu::getTextBox() const {
    // The text keeps clear of the small arrow that tells the control opens a list.
    CRect box(viewSize);
    box.left += 3.;
    // This removes a 4-pixel right margin, the arrow's full width and a 3-pixel gap. Example:
    // height 20 gives an arrow of 4, so the box ends 15 pixels before the right edge.
    box.right -= 4. + 2. * arrowSize() + 3.;
    return box;
}

TextFit COptionMenu::fitEntryText(CDrawContext& context, const std::string& text) const {
    return fitText(context, text, getTextBox(), getHoriAlign(), *getFont(), kMinimumTextSize);
}

void COptionMenu::draw(CDrawContext* context) {
    if (getStyle() & kNoDrawStyle) return;
    drawBack(context);
    const TextFit fit = fitEntryText(*context, getDisplayText());
    context->setFont(fit.font);
    context->setFontColor(getFontColor());
    context->drawString(fit.text, getTextBox(), getHoriAlign());
    const CRect& r = viewSize;
    const CCoord arrow = arrowSize();
    // The tip lies arrow/2 below the centre. The two lines rise from tip.x ± arrow, so the chevron
    // spans from right−4−2·arrow to right−4, which is the part left out of the text box.
    const CPoint tip(r.right - 4. - arrow, r.getCenter().y + arrow / 2.);
    context->setFrameColor(getFontColor());
    context->setLineWidth(1.5);
    context->drawLine(CPoint(tip.x - arrow, tip.y - arrow), tip);
    context->drawLine(tip, CPoint(tip.x + arrow, tip.y - arrow));
}

bool COptionMenu::isPopupOpen() const {
    CFrame* frame = getFrame();
    auto* popup = frame ? dynamic_cast<OptionMenuPopup*>(frame->getModalView()) : nullptr;
    // Only true when the frame's modal view is a popup of this very menu; another menu's popup or
    // another modal view gives false.
    return popup && popup->getMenu() == this;
}

bool COptionMenu::popup() {
    CFrame* frame = getFrame();
    // Refuses without a frame, without entries, or when this menu's list is already open, so at
    // most one popup exists per menu.
    if (frame == nullptr || entries.empty() || isPopupOpen()) return false;
    frame->setModalView(new OptionMenuPopup(*this));
    return true;
}

CMouseEventResult COptionMenu::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // When the listener takes the modifier click, the list stays closed.
    if (checkModifierClicked(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    popup();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

int32_t COptionMenu::onKeyDown(VstKeyCode& key) {
    // Space is matched both as a virtual key and as a character. A failed popup returns −1, so the
    // key goes on to other handlers.
    if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_SPACE || key.character == ' ')
        return popup() ? 1 : -1;
    return -1;
}

void COptionMenu::selectByUser(int32_t index) {
    // Ignores indices outside the entries, such as −1 from a list closed without a choice.
    if (index < 0 || index >= getNbEntries()) return;
    setValueByUser(static_cast<float>(index));
}

}  // namespace VSTGUI
