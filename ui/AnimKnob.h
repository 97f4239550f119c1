// A knob drawn from a film strip of sub-pictures stacked top to bottom.
#pragma once

#include "ui/Control.h"
#include "ui/Timer.h"

namespace VSTGUI {

class CAnimKnob : public CControl {
public:
    CAnimKnob(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, CBitmap* background = nullptr);

    /// Number of pictures in the strip; 0 derives it from the bitmap and the picture height.
    void setNumSubPixmaps(int32_t count) { subPixmaps = count; }
    int32_t getNumSubPixmaps() const;
    /// Height of one picture; 0 uses the view's height.
    void setHeightOfOneImage(CCoord height) { heightOfOneImage = height; }
    CCoord getHeightOfOneImage() const;
    /// Shows the strip from the bottom up.
    void setInverseBitmap(bool state) { inverseBitmap = state; }
    /// Angle of the minimum, in radians, clockwise from three o'clock (circular modes).
    void setStartAngle(float radians) { startAngle = radians; }
    /// Angle swept from minimum to maximum, in radians (circular modes).
    void setRangeAngle(float radians) { rangeAngle = radians; }
    float getStartAngle() const { return startAngle; }
    float getRangeAngle() const { return rangeAngle; }
    /// How much finer a drag with shift is.
    void setZoomFactor(float factor) { zoomFactor = factor; }
    float getZoomFactor() const { return zoomFactor; }
    /// The picture shown for the current value (0 = top of the strip).
    int32_t getCurrentFrame() const;

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    /// A burst of wheel steps is one edit: it begins with the first step and ends once the wheel
    /// has rested for kWheelPauseMs (or a click or the knob's removal ends it sooner).
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    /// Ends the wheel burst in progress, if any, as the pause does.
    void endWheelBurst();
    /// Leaving the frame ends a drag or a wheel burst still in progress.
    bool removed(CView* parent) override;

    /// Pixels of drag that sweep the whole range in linear mode.
    static constexpr CCoord kLinearRange = 200.;
    /// Milliseconds without a wheel step that end a burst of steps.
    static constexpr uint32_t kWheelPauseMs = 400;

private:
    float valueFromAngle(const CPoint& where) const;
    float angleOf(const CPoint& where) const;
    void restartDrag(const CPoint& where, const CButtonState& buttons);

    int32_t subPixmaps{0};
    CCoord heightOfOneImage{0.};
    bool inverseBitmap{false};
    float startAngle;
    float rangeAngle;
    float zoomFactor{1.5f};

    // drag state
    bool dragging{false};
    int32_t dragMode{0};
    CPoint dragStart;
    float dragStartValue{0.f};
    float lastAngle{0.f};
    bool dragFine{false};
    float valueBeforeDrag{0.f};

    // wheel state
    bool wheelBurst{false};
    SharedPointer<CVSTGUITimer> wheelPause;
};

}  // namespace VSTGUI
