/*
 * Draws a titled button and toggles its value between minValue and maxValue on a completed click.
 * The mouse handlers keep a pressed flag only while the left button is held over the view.
 * onMouseUp flips the value through setValueByUser only if the release lands inside while pressed.
 * draw uses the highlighted look when pressed and on differ, so a press previews the state that a
 * release would give.
 */
#include "ui/TextButton.h"

namespace VSTGUI {

CTextButton::CTextButton(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr buttonTitle)
    : CControl(size, l, t), title(buttonTitle ? buttonTitle : ""), font(getDefaultFont()) {
    // A new button starts off.
    defaultValue = 0.f;
}

void CTextButton::setTitle(const std::string& newTitle) {
    title = newTitle;
    invalid();
}

void CTextButton::setFont(CFontDesc* newFont) {
    font = newFont ? newFont : getDefaultFont();
    invalid();
}

void CTextButton::setPressed(bool state) {
    if (pressed != state) {
        pressed = state;
        // Redraws only on a change, since onMouseMoved calls this on every move.
        invalid();
    }
}

void CTextButton::draw(CDrawContext* context) {
    // Pressed XOR on: a button at maxValue that is being held gives false and shows the plain
    // look.
    const bool highlighted = pressed != (value == maxValue);
    CRect inner(viewSize);
    inner.inset(frameWidth / 2., frameWidth / 2.);
    if (CGradient* fill = highlighted ? gradientHighlighted.get() : gradient.get())
        context->fillRoundRectGradient(inner, roundRadius, *fill);
    if (frameWidth > 0.) {
        context->setFrameColor(highlighted ? frameColorHighlighted : frameColor);
        context->setLineWidth(frameWidth);
        context->drawRoundRect(viewSize, roundRadius, kDrawStroked);
    }
    context->setFont(font);
    context->setFontColor(highlighted ? textColorHighlighted : textColor);
    CRect textRect(viewSize);
    textRect.inset(4., 0.);
    context->drawString(title, textRect, textAlignment);
}

CMouseEventResult CTextButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (checkModifierClicked(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    setPressed(true);
    // Returning handled, rather than the no-moves result, lets the moves and the release follow.
    return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (buttons.isLeftButton()) setPressed(viewSize.pointInside(where));
    return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseUp(CPoint& where, const CButtonState&) {
    // A release outside, or one after a cancel cleared pressed, does not toggle.
    const bool inside = pressed && viewSize.pointInside(where);
    setPressed(false);
    if (inside) setValueByUser(value == maxValue ? minValue : maxValue);
    return kMouseEventHandled;
}

CMouseEventResult CTextButton::onMouseCancel() {
    setPressed(false);
    return kMouseEventHandled;
}

}  // namespace VSTGUI
