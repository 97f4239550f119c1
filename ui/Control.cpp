/*
 * Keeps a control's value inside its range and turns user edits into listener notifications.
 * setValue only clamps and redraws; setValueByUser wraps it in a beginEdit/endEdit gesture and
 * calls valueChanged only when the value really moved. Gestures nest through a counter, so
 * listeners hear one begin and one end per outermost gesture. Removal from the parent closes any
 * gesture still open.
 */
#include "ui/Control.h"

#include <algorithm>

namespace VSTGUI {

CControl::CControl(const CRect& size, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CView(size), listener(l), tag(t) {
    if (bitmap) setBackground(bitmap);
}

CControl::~CControl() = default;

void CControl::setValue(float newValue) {
    // This clamps between the smaller and the larger of min and max, so an inverted range still
    // works. With min 1 and max 0, the value 1.5 becomes 1.
    newValue = std::max(std::min(newValue, std::max(minValue, maxValue)), std::min(minValue, maxValue));
    if (newValue != value) {
        value = newValue;
        invalid();
    }
}

void CControl::setValueNormalized(float normalized) {
    normalized = std::clamp(normalized, 0.f, 1.f);
    setValue(minValue + normalized * getRange());
}

float CControl::getValueNormalized() const {
    const float range = getRange();
    // A zero range would divide by zero, so such a control reports 0.
    if (range == 0.f) return 0.f;
    return std::clamp((value - minValue) / range, 0.f, 1.f);
}

void CControl::setTag(int32_t newTag) {
    if (listener) listener->controlTagWillChange(this);
    tag = newTag;
    if (listener) listener->controlTagDidChange(this);
}

void CControl::registerControlListener(IControlListener* subListener) {
    if (subListener && std::find(subListeners.begin(), subListeners.end(), subListener) == subListeners.end())
        subListeners.push_back(subListener);
}

void CControl::unregisterControlListener(IControlListener* subListener) {
    subListeners.erase(std::remove(subListeners.begin(), subListeners.end(), subListener), subListeners.end());
}

template <typename Call>
void CControl::notifyListeners(Call call) {
    // A listener may rebuild the views (a page switch) and release this control meanwhile.
    SharedPointer<CControl> keepAlive(this);
    if (listener) call(listener);
    // The loop works on a copy because a callback may register or unregister sub-listeners. Each
    // one is checked against the live list, so a listener removed during the loop is not called.
    const std::vector<IControlListener*> current(subListeners);
    for (IControlListener* subListener : current) {
        if (std::find(subListeners.begin(), subListeners.end(), subListener) != subListeners.end()) call(subListener);
    }
}

void CControl::beginEdit() {
    // Only the step from 0 to 1 notifies; nested calls just count.
    if (editing++ == 0) notifyListeners([this](IControlListener* l) { l->controlBeginEdit(this); });
}

void CControl::endEdit() {
    // An unmatched endEdit is ignored, so the counter never goes below zero.
    if (editing == 0) return;
    if (--editing == 0) notifyListeners([this](IControlListener* l) { l->controlEndEdit(this); });
}

bool CControl::removed(CView* parent) {
    if (editing > 0) {
        SharedPointer<CControl> keepAlive(this);
        // Forcing the count to 1 lets this single endEdit close every nested gesture at once. The
        // keepAlive guards against a listener releasing the control.
        editing = 1;
        endEdit();
    }
    return CView::removed(parent);
}

void CControl::valueChanged() {
    notifyListeners([this](IControlListener* l) { l->valueChanged(this); });
}

bool CControl::checkModifierClicked(const CButtonState& buttons) {
    // A plain left click never reaches the listener; it needs a modifier key or the right button.
    if (listener == nullptr || (buttons.getModifierState() == 0 && !buttons.isRightButton())) return false;
    return listener->controlModifierClicked(this, buttons) != 0;
}

bool CControl::checkDefaultValue(const CButtonState& buttons) {
    const bool resetClick =
        buttons.isLeftButton() && (buttons.getModifierState() == kDefaultValueModifier || buttons.isDoubleClick());
    if (!resetClick) return false;
    setValueByUser(defaultValue);
    return true;
}

void CControl::setValueByUser(float newValue) {
    SharedPointer<CControl> keepAlive(this);
    beginEdit();
    const float old = value;
    setValue(newValue);
    // The comparison is made after clamping, so a value clamped back to the old one sends no
    // valueChanged.
    if (value != old) valueChanged();
    endEdit();
}

}  // namespace VSTGUI
