/*
 * Shows a menu's entries as a frame-wide modal overlay. Entries are laid out column by column,
 * with as many rows as fit the content height. Layout runs when the popup is attached; it sizes
 * the overlay, measures the titles and places the list below or above the menu. Mouse, wheel and
 * keys move the highlighted index. Closing removes the overlay and only then passes a chosen index
 * to the menu's selectByUser.
 */
#include "ui/OptionMenuPopup.h"

#include "ui/Frame.h"
#include "ui/OptionMenu.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

constexpr CCoord kPadding = 4.;
/// Room for the check mark left of each entry's text.
constexpr CCoord kCheckWidth = 20.;
const CColor kListBack(34, 36, 42);
const CColor kListFrame(110, 115, 125);
const CColor kHighlight(60, 100, 170);

}  // namespace

// Starts with the menu's current entry highlighted, or −1 when the menu has no entries.
OptionMenuPopup::OptionMenuPopup(COptionMenu& m) : CView(CRect()), menu(&m) { highlighted = m.getCurrentIndex(); }

bool OptionMenuPopup::attached(CView* parent) {
    // The view is constructed with an empty rectangle, so layout must give it its size before the
    // base class attaches it.
    layout();
    return CView::attached(parent);
}

void OptionMenuPopup::layout() {
    CFrame* frame = menu->getFrame();
    if (frame == nullptr) return;
    // Cover the whole content area: a click outside the list closes it.
    CRect content(0., 0., frame->getWidth(), frame->getHeight());
    // The frame's width and height are in its own pixels; the inverse transform turns them into
    // the content coordinates that viewSize and listRect use.
    frame->getTransform().inverse().transform(content);
    viewSize = content;

    const CFontDesc* font = menu->getFont();
    // A 12-pixel font gives a row height of round(19.2) = 19.
    rowHeight = std::round(font->getSize() * 1.6);
    // Measured through the frame's scale: hinted glyphs are a little wider or narrower at each zoom.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    cairo_scale(cr, frame->getTransform().m11, frame->getTransform().m22);
    CDrawContext measure(cr);
    measure.setFont(font);
    CCoord widest = 0.;
    for (int32_t i = 0; i < menu->getNbEntries(); ++i)
        widest = std::max(widest, measure.getStringWidth(menu->getEntry(i)->getTitle()));
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);

    const CCoord usableHeight = content.getHeight() - 2. * kPadding;
    const int32_t count = menu->getNbEntries();
    // Rows are limited by the free height, with at least 1. Example: a usable height of 300 with
    // 20-pixel rows allows 15 rows. With 40 entries that gives 15 rows and (40+14)/15 = 3 columns.
    rows = std::max(1, std::min(count, static_cast<int32_t>(usableHeight / rowHeight)));
    const int32_t columns = (count + rows - 1) / rows;
    // A column is at least as wide as the menu control, and otherwise as wide as the widest title
    // plus the check-mark room and 8 pixels.
    columnWidth = std::max(menu->getWidth(), std::ceil(widest) + kCheckWidth + 8.);
    const CPoint size(columns * columnWidth + 2. * kPadding, rows * rowHeight + 2. * kPadding);

    // Below the menu when it fits, else above, else as low as the frame allows.
    CPoint anchor(menu->getViewSize().left, menu->getViewSize().bottom);
    menu->localToFrame(anchor);
    CPoint top(menu->getViewSize().left, menu->getViewSize().top);
    menu->localToFrame(top);
    listRect = CRect(anchor, size);
    // Each step fixes the previous one. If the list overflows the bottom, it goes above the menu.
    // If that overflows the top, it sits at the bottom of the content. It is then moved left if it
    // overflows the right. The last move pins the left and top edges inside the content, even when
    // the list is larger than the content.
    if (listRect.bottom > content.bottom) listRect.moveTo(listRect.left, top.y - size.y);
    if (listRect.top < content.top) listRect.moveTo(listRect.left, content.bottom - size.y);
    if (listRect.right > content.right) listRect.moveTo(content.right - size.x, listRect.top);
    listRect.moveTo(std::max(listRect.left, content.left), std::max(listRect.top, content.top));
}

CRect OptionMenuPopup::getEntryRect(int32_t index) const {
    // Layout is column-major: with 15 rows, entry 17 is in column 1, row 2.
    const int32_t column = index / rows;
    const int32_t row = index % rows;
    return CRect(CPoint(listRect.left + kPadding + column * columnWidth, listRect.top + kPadding + row * rowHeight),
                 CPoint(columnWidth, rowHeight));
}

CRect OptionMenuPopup::getEntryTextRect(int32_t index) const {
    CRect text = getEntryRect(index);
    text.left += kCheckWidth;
    return text;
}

int32_t OptionMenuPopup::entryAt(const CPoint& where) const {
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        // A linear scan; −1 means the point is on padding or outside the list.
        if (getEntryRect(i).pointInside(where)) return i;
    }
    return -1;
}

void OptionMenuPopup::setHighlighted(int32_t index) {
    if (index == highlighted) return;
    // Only the old and new entry rectangles are redrawn, not the whole list.
    if (highlighted >= 0) invalidRect(getEntryRect(highlighted));
    highlighted = index;
    if (highlighted >= 0) invalidRect(getEntryRect(highlighted));
}

void OptionMenuPopup::draw(CDrawContext* context) {
    context->setFillColor(kListBack);
    context->setFrameColor(kListFrame);
    context->setLineWidth(1.);
    context->drawRoundRect(listRect, 3., kDrawFilledAndStroked);
    context->setFont(menu->getFont());
    const int32_t current = menu->getCurrentIndex();
    for (int32_t i = 0; i < menu->getNbEntries(); ++i) {
        const CRect entry = getEntryRect(i);
        if (i == highlighted) {
            context->setFillColor(kHighlight);
            context->drawRect(entry, kDrawFilled);
        }
        context->setFontColor(kWhiteCColor);
        // The mark is drawn in the check column, left of the text, for the menu's chosen value,
        // which can differ from the highlighted entry.
        if (i == current)
            context->drawString("\xe2\x9c\x93",
                                CRect(entry.left + 4., entry.top, entry.left + kCheckWidth, entry.bottom), kLeftText);
        context->drawString(menu->getEntry(i)->getTitle(), getEntryTextRect(i), kLeftText);
    }
}

CMouseEventResult OptionMenuPopup::onMouseDown(CPoint& where, const CButtonState&) {
    // A click outside every entry closes with −1, which leaves the menu's value unchanged.
    close(entryAt(where));
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CMouseEventResult OptionMenuPopup::onMouseMoved(CPoint& where, const CButtonState&) {
    const int32_t over = entryAt(where);
    // Moving over padding or outside the list keeps the last highlight.
    if (over >= 0) setHighlighted(over);
    return kMouseEventHandled;
}

bool OptionMenuPopup::onWheel(const CPoint&, const CMouseWheelAxis&, const float& distance, const CButtonState&) {
    const int32_t last = menu->getNbEntries() - 1;
    // Positive distance moves the highlight up by one entry, and negative distance moves it down;
    // the result is clamped to the entries.
    setHighlighted(std::clamp(highlighted + (distance > 0.f ? -1 : 1), 0, last));
    return true;
}

int32_t OptionMenuPopup::onKeyDown(VstKeyCode& key) {
    const int32_t last = menu->getNbEntries() - 1;
    // With nothing highlighted, Up, Left and Right start from entry 0, and Down picks entry 0
    // itself.
    const int32_t from = highlighted < 0 ? 0 : highlighted;
    switch (key.virt) {
        case VKEY_UP:
            setHighlighted(std::max(0, from - 1));
            return 1;
        case VKEY_DOWN:
            setHighlighted(highlighted < 0 ? 0 : std::min(last, from + 1));
            return 1;
        case VKEY_LEFT:
            // Left and Right move by one column, which is rows entries: with 15 rows, 17 goes to 2
            // or 32, and stays put when the target would leave the list.
            setHighlighted(from - rows >= 0 ? from - rows : from);
            return 1;
        case VKEY_RIGHT:
            setHighlighted(from + rows <= last ? from + rows : from);
            return 1;
        case VKEY_HOME:
            setHighlighted(0);
            return 1;
        case VKEY_END:
            setHighlighted(last);
            return 1;
        case VKEY_RETURN:
        case VKEY_ENTER:
        case VKEY_SPACE:
            close(highlighted);
            return 1;
        case VKEY_ESCAPE:
            close(-1);
            return 1;
        default:
            break;
    }
    if (key.character == ' ') {
        close(highlighted);
        return 1;
    }
    return 1;  // the open list keeps every key from the views below
}

void OptionMenuPopup::close(int32_t chosen) {
    // Removing the modal view may drop references to this popup and its menu. These local
    // references keep both alive until selectByUser has run.
    SharedPointer<OptionMenuPopup> keepAlive(this);
    SharedPointer<COptionMenu> owner(menu);
    if (CFrame* frame = getFrame(); frame && frame->getModalView() == this) frame->setModalView(nullptr);
    if (chosen >= 0) owner->selectByUser(chosen);
}

}  // namespace VSTGUI
