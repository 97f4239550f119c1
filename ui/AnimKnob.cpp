/*
 * Knob that picks one sub-picture of a film-strip bitmap for its value and edits that value by
 * drag or wheel. A drag follows the frame's knob mode: linear pixel distance, relative angle
 * steps, or the absolute angle around the centre. Each drag and each burst of wheel steps is one
 * beginEdit/endEdit pair. A click, the wheel timer's pause or removal from the frame ends a burst,
 * and removal also ends a drag.
 */
#include "ui/AnimKnob.h"

#include "ui/Frame.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

constexpr float kPi = 3.14159265358979f;

float wrapAngle(float angle) {
    angle = std::fmod(angle, 2.f * kPi);
    return angle < 0.f ? angle + 2.f * kPi : angle;
}

}  // namespace

// The defaults start at 3π/4, the lower left (y grows downward, so angles run clockwise), and
// sweep 3π/2, leaving a quarter-turn gap at the bottom.
CAnimKnob::CAnimKnob(const CRect& size, IControlListener* l, int32_t t, CBitmap* bitmap)
    : CControl(size, l, t, bitmap), startAngle(3.f * kPi / 4.f), rangeAngle(3.f * kPi / 2.f) {}

CCoord CAnimKnob::getHeightOfOneImage() const { return heightOfOneImage > 0. ? heightOfOneImage : getHeight(); }

// With no explicit count, the strip height divided by the picture height is used: 3200 / 64 gives
// 50 pictures. Never fewer than 1.
int32_t CAnimKnob::getNumSubPixmaps() const {
    if (subPixmaps > 0) return subPixmaps;
    const CBitmap* bitmap = getBackground();
    const CCoord height = getHeightOfOneImage();
    if (bitmap == nullptr || height <= 0.) return 1;
    return std::max(1, static_cast<int32_t>(bitmap->getHeight() / height));
}

// lround rounds halves away from zero: 0.5 of 50 pictures gives lround(24.5) = 25, or 49 - 25 = 24
// when inverted.
int32_t CAnimKnob::getCurrentFrame() const {
    const int32_t count = getNumSubPixmaps();
    const int32_t frame = static_cast<int32_t>(std::lround(getValueNormalized() * static_cast<float>(count - 1)));
    return inverseBitmap ? count - 1 - frame : frame;
}

void CAnimKnob::draw(CDrawContext* context) {
    if (CBitmap* bitmap = getBackground())
        context->drawBitmap(*bitmap, viewSize, CPoint(0., getCurrentFrame() * getHeightOfOneImage()));
}

float CAnimKnob::angleOf(const CPoint& where) const {
    const CPoint centre = viewSize.getCenter();
    return std::atan2(static_cast<float>(where.y - centre.y), static_cast<float>(where.x - centre.x));
}

// With the default angles, three o'clock gives offset 225° and value 225 / 270 ≈ 0.83. The gap
// runs from 270° to 360° with its middle at 315°, so offsets below 315° snap to 1 and offsets from
// 315° on snap to 0.
float CAnimKnob::valueFromAngle(const CPoint& where) const {
    // Angles past either end snap to the nearer end rather than wrapping through the gap.
    const float offset = wrapAngle(angleOf(where) - startAngle);
    if (offset <= rangeAngle) return offset / rangeAngle;
    const float gapMiddle = rangeAngle + (2.f * kPi - rangeAngle) / 2.f;
    return offset < gapMiddle ? 1.f : 0.f;
}

// Rebasing on the current value and position keeps a change of fine mode from making the knob
// jump.
void CAnimKnob::restartDrag(const CPoint& where, const CButtonState& buttons) {
    dragStart = where;
    dragStartValue = getValueNormalized();
    dragFine = (buttons & kZoomModifier) != 0;
    lastAngle = angleOf(where);
}

CMouseEventResult CAnimKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // A click ends a wheel burst: what follows is an edit of its own.
    endWheelBurst();
    if (checkModifierClicked(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    CFrame* frame = getFrame();
    // Without a frame the knob falls back to circular mode. In circular mode the click itself
    // moves the knob to the clicked angle.
    dragMode = frame ? frame->getKnobMode() : kCircularMode;
    dragging = true;
    // This is kept so that a cancelled drag can restore the value.
    valueBeforeDrag = value;
    beginEdit();
    restartDrag(where, buttons);
    if (dragMode == kCircularMode) onMouseMoved(where, buttons);
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging) return kMouseEventNotHandled;
    // Pressing or releasing shift mid-drag continues from where the knob is.
    if (((buttons & kZoomModifier) != 0) != dragFine) restartDrag(where, buttons);
    float normalized = getValueNormalized();
    if (dragMode == kLinearMode) {
        const CCoord range = kLinearRange * (dragFine ? zoomFactor : 1.f);
        // Upward and rightward motion both add. For example, 50 px up and 10 px right give 60 /
        // 200 = 0.3 in normal mode, or 60 / 300 = 0.2 in fine mode with a zoom factor of 1.5.
        const CCoord distance = (dragStart.y - where.y) + (where.x - dragStart.x);
        normalized = dragStartValue + static_cast<float>(distance / range);
    } else if (dragMode == kRelativCircularMode) {
        const float angle = angleOf(where);
        float delta = angle - lastAngle;
        // Unwrapping the step to within ±π keeps a crossing of the atan2 seam at nine o'clock from
        // becoming a near full-turn jump.
        if (delta > kPi) delta -= 2.f * kPi;
        else if (delta < -kPi) delta += 2.f * kPi;
        lastAngle = angle;
        normalized += delta / rangeAngle / (dragFine ? zoomFactor : 1.f);
    } else normalized = valueFromAngle(where);
    const float old = value;
    setValueNormalized(std::clamp(normalized, 0.f, 1.f));
    // Listeners hear only real changes, so clamped moves past either end send nothing.
    if (value != old) valueChanged();
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseUp(CPoint& where, const CButtonState& buttons) {
    if (!dragging) return kMouseEventNotHandled;
    // The release position counts too: the last motion may not have been reported.
    onMouseMoved(where, buttons);
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseCancel() {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    // The value is reset directly; invalid() redraws it and valueChanged() tells listeners.
    if (value != valueBeforeDrag) {
        value = valueBeforeDrag;
        invalid();
        valueChanged();
    }
    endEdit();
    return kMouseEventHandled;
}

bool CAnimKnob::onWheel(const CPoint&, const CMouseWheelAxis& axis, const float& distance,
                        const CButtonState& buttons) {
    if (axis != kMouseWheelAxisY) return false;
    // The held reference keeps the knob alive to the end of this call even if a listener removes
    // it from the frame.
    SharedPointer<CAnimKnob> keepAlive(this);
    // During a drag the step belongs to the drag's edit; otherwise it opens or extends a burst.
    if (!dragging) {
        if (!wheelBurst) {
            wheelBurst = true;
            beginEdit();
        }
        if (!wheelPause)
            wheelPause = owned(new CVSTGUITimer([this](CVSTGUITimer*) { endWheelBurst(); }, kWheelPauseMs, false));
        // Restarting the one timer on every step makes the burst end kWheelPauseMs after the last
        // step.
        wheelPause->stop();
        wheelPause->start();
    }
    const float step = wheelInc * ((buttons & kZoomModifier) ? 0.1f : 1.f);
    const float normalized = std::clamp(getValueNormalized() + distance * step, 0.f, 1.f);
    const float old = value;
    // The clamped normalised value is turned back into the control's units with minValue and the
    // range.
    setValue(minValue + normalized * getRange());
    if (value != old) valueChanged();
    return true;
}

void CAnimKnob::endWheelBurst() {
    // The timer is stopped even without a burst, so a stale pause cannot end a later edit.
    if (wheelPause) wheelPause->stop();
    if (!wheelBurst) return;
    wheelBurst = false;
    endEdit();
}

// Closing any open drag or burst here keeps every beginEdit matched by an endEdit once the knob is
// gone.
bool CAnimKnob::removed(CView* parent) {
    SharedPointer<CAnimKnob> keepAlive(this);
    endWheelBurst();
    if (dragging) {
        dragging = false;
        endEdit();
    }
    return CControl::removed(parent);
}

}  // namespace VSTGUI
