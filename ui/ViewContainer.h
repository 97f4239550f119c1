// A view that holds child views, with a background colour and picture.
#pragma once

#include "ui/View.h"

#include <vector>

namespace VSTGUI {

class CViewContainer : public CView {
public:
    explicit CViewContainer(const CRect& size);
    ~CViewContainer() override;

    /// Appends a view; the container takes over the caller's reference.
    virtual bool addView(CView* view);
    /// Removes a view; with `withForget` the container's reference is dropped.
    virtual bool removeView(CView* view, bool withForget = true);
    virtual bool removeAll(bool withForget = true);
    uint32_t getNbViews() const { return static_cast<uint32_t>(children.size()); }
    /// The child at `index` in drawing order, or null.
    CView* getView(uint32_t index) const;
    /// The topmost child containing the point (this container's parent coordinates); with
    /// `deep`, descends into containers and returns the innermost view.
    CView* getViewAt(const CPoint& where, bool deep = false) const;

    void setBackgroundColor(const CColor& color);
    const CColor& getBackgroundColor() const { return backgroundColor; }

    void draw(CDrawContext* context) override;
    void drawRect(CDrawContext* context, const CRect& updateRect) override;
    void invalidRect(const CRect& rect) override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseCancel() override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;

    bool attached(CView* parent) override;
    bool removed(CView* parent) override;

protected:
    /// Draws the background colour and picture into `rect` (parent coordinates).
    void drawBackgroundRect(CDrawContext* context, const CRect& rect);
    /// Draws the children that meet `localRect` (this container's own coordinates).
    void drawChildren(CDrawContext* context, const CRect& localRect);
    /// Routes a mouse-down in local coordinates to the topmost child under it.
    CMouseEventResult dispatchMouseDown(CPoint& local, const CButtonState& buttons);

    std::vector<CView*> children;
    SharedPointer<CView> mouseDownView;

private:
    CColor backgroundColor{kTransparentCColor};
};

}  // namespace VSTGUI
