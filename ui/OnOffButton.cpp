/*
 * Toggles between minValue and maxValue on a left click, and draws the half of its bitmap that
 * matches the current state.
 */
#include "ui/OnOffButton.h"

namespace VSTGUI {

COnOffButton::COnOffButton(const CRect& size, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CControl(size, l, t, bitmap) {
    defaultValue = 0.f;
}

void COnOffButton::draw(CDrawContext* context) {
    if (CBitmap* bitmap = getBackground()) {
        // Only a value exactly equal to maxValue shows the lower half; for a 40-pixel-high bitmap
        // the offset is 20, otherwise 0.
        const CCoord offset = value == maxValue ? bitmap->getHeight() / 2. : 0.;
        context->drawBitmap(*bitmap, viewSize, CPoint(0., offset));
    }
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (checkModifierClicked(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Any value other than maxValue, such as 0.5, flips to maxValue.
    setValueByUser(value == maxValue ? minValue : maxValue);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
