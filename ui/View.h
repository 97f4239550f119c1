// The base of every view: a rectangle in its parent's coordinates that draws and takes input.
#pragma once

#include "ui/Base.h"
#include "ui/Bitmap.h"
#include "ui/DrawContext.h"
#include "ui/Events.h"
#include "ui/Geometry.h"

#include <string>

namespace VSTGUI {

class CFrame;
class CViewContainer;
class IController;

class CView : public CBaseObject {
public:
    explicit CView(const CRect& size);
    ~CView() override;

    // geometry (in the parent's coordinates)
    const CRect& getViewSize() const { return viewSize; }
    /// Moves or resizes the view, redrawing the old and the new place.
    virtual void setViewSize(const CRect& rect, bool invalid = true);
    CCoord getWidth() const { return viewSize.getWidth(); }
    CCoord getHeight() const { return viewSize.getHeight(); }
    /// True when the point (parent coordinates) belongs to the view.
    virtual bool hitTest(const CPoint& where, const CButtonState& buttons = CButtonState());
    /// Converts a point from this view's parent coordinates to the frame's content coordinates.
    CPoint& localToFrame(CPoint& point) const;
    /// Converts a point from the frame's content coordinates to this view's parent coordinates.
    CPoint& frameToLocal(CPoint& point) const;

    // drawing
    /// Draws the whole view into the context (parent coordinates).
    virtual void draw(CDrawContext* context);
    /// Draws the part of the view inside `updateRect` (parent coordinates).
    virtual void drawRect(CDrawContext* context, const CRect& updateRect);
    /// Marks the whole view for redrawing.
    virtual void invalid();
    /// Marks a rectangle (parent coordinates) for redrawing.
    virtual void invalidRect(const CRect& rect);
    void setTransparency(bool state);
    bool getTransparency() const { return transparent; }
    /// Background picture (a film strip for controls that animate).
    virtual void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // input; `where` is in the parent's coordinates
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseCancel();
    /// Positive distance is away from the user (wheel up).
    virtual bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                         const CButtonState& buttons);
    /// Returns 1 when the key was used, -1 otherwise.
    virtual int32_t onKeyDown(VstKeyCode& keyCode);
    virtual int32_t onKeyUp(VstKeyCode& keyCode);
    /// Called when the view becomes the frame's focus view.
    virtual void takeFocus();
    /// Called when the view stops being the frame's focus view.
    virtual void looseFocus();
    /// True when the view, as the focus view, takes typed text: the frame's window then holds the
    /// window system's keyboard focus while it is focused.
    virtual bool wantsKeyboardFocus() const { return false; }

    // hierarchy
    CViewContainer* getParentView() const { return parentView; }
    /// The frame of the tree the view is attached to, or null.
    CFrame* getFrame() const;
    bool isAttached() const { return attachedToFrame; }
    /// Joins a frame's tree (called by the container); tells the frame's observers.
    virtual bool attached(CView* parent);
    /// Leaves the frame's tree (called by the container); tells the frame's observers.
    virtual bool removed(CView* parent);

    void setTooltipText(UTF8StringPtr text) { tooltip = text ? text : ""; }
    const std::string& getTooltipText() const { return tooltip; }

    /// Keeps a sub-controller created for this view's subtree; deleted with the view.
    void setSubController(IController* controller);

protected:
    friend class CViewContainer;
    friend class CFrame;
    CRect viewSize;
    CViewContainer* parentView{nullptr};

private:
    SharedPointer<CBitmap> background;
    std::string tooltip;
    IController* subController{nullptr};
    bool transparent{false};
    bool attachedToFrame{false};
};

}  // namespace VSTGUI
