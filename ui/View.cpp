/*
 * Implements the base view: geometry, redraw requests that climb through parent views, default
 * input handlers that do nothing, frame attachment bookkeeping, and ownership of an optional
 * sub-controller. Invalidation and getFrame both depend on the attachedToFrame flag, which
 * attached() sets and removed() clears.
 */
#include "ui/View.h"

#include "ui/Frame.h"
#include "ui/IController.h"
#include "ui/ViewContainer.h"

namespace VSTGUI {

CView::CView(const CRect& size) : viewSize(size) {}

// The sub-controller handed over by setSubController is deleted here.
CView::~CView() { delete subController; }

void CView::setViewSize(const CRect& rect, bool invalidate) {
    if (rect == viewSize) return;
    if (invalidate) invalid();
    viewSize = rect;
    if (invalidate) invalid();
}

bool CView::hitTest(const CPoint& where, const CButtonState&) { return viewSize.pointInside(where); }

CPoint& CView::localToFrame(CPoint& point) const {
    // Adds the origin of each ancestor except the root frame. For example, a view whose container
    // sits at (10,20) in the frame turns (5,5) into (15,25).
    for (const CView* v = parentView; v != nullptr && v->parentView != nullptr; v = v->parentView)
        point.offset(v->viewSize.left, v->viewSize.top);
    return point;
}

CPoint& CView::frameToLocal(CPoint& point) const {
    for (const CView* v = parentView; v != nullptr && v->parentView != nullptr; v = v->parentView)
        point.offset(-v->viewSize.left, -v->viewSize.top);
    return point;
}

void CView::draw(CDrawContext* context) {
    if (background) context->drawBitmap(*background, viewSize);
}

void CView::drawRect(CDrawContext* context, const CRect&) { draw(context); }

void CView::invalid() { invalidRect(viewSize); }

void CView::invalidRect(const CRect& rect) {
    // The rectangle is already in the parent's coordinates, so it is passed up unchanged and the
    // parent container translates it further.
    if (attachedToFrame && parentView) parentView->invalidRect(rect);
}

void CView::setTransparency(bool state) {
    if (transparent != state) {
        transparent = state;
        invalid();
    }
}

void CView::setBackground(CBitmap* bitmap) {
    background = bitmap;
    invalid();
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotImplemented; }

CMouseEventResult CView::onMouseCancel() { return kMouseEventNotImplemented; }

bool CView::onWheel(const CPoint&, const CMouseWheelAxis&, const float&, const CButtonState&) { return false; }

int32_t CView::onKeyDown(VstKeyCode&) { return -1; }

int32_t CView::onKeyUp(VstKeyCode&) { return -1; }

void CView::takeFocus() {}

void CView::looseFocus() {}

CFrame* CView::getFrame() const {
    if (!attachedToFrame) return nullptr;
    const CView* root = this;
    while (root->parentView) root = root->parentView;
    // Returns null when the root of the tree is not a frame.
    return dynamic_cast<CFrame*>(const_cast<CView*>(root));
}

bool CView::attached(CView*) {
    // A repeated call returns false, so the frame hears about each attachment only once.
    if (attachedToFrame) return false;
    attachedToFrame = true;
    if (CFrame* frame = getFrame()) frame->onViewAdded(this);
    return true;
}

bool CView::removed(CView*) {
    if (!attachedToFrame) return false;
    // The frame is notified before the flag is cleared, because getFrame returns null once the
    // view is unattached.
    if (CFrame* frame = getFrame()) frame->onViewRemoved(this);
    attachedToFrame = false;
    return true;
}

void CView::setSubController(IController* controller) {
    // Passing the same pointer again keeps it instead of deleting it.
    if (controller != subController) delete subController;
    subController = controller;
}

}  // namespace VSTGUI
