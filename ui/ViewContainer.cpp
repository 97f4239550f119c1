/*
 * Implements a view that holds child views in paint order: the first child is drawn first and the
 * last one is hit-tested first. Drawing clips to the update area and translates into the
 * container's own coordinates. Invalidation and mouse positions move between child and parent
 * coordinates by offsetting with the container's origin. A child that handles a mouse-down is
 * recorded, and later move, up and cancel events go straight to it. Attach and remove calls travel
 * down the tree.
 */
#include "ui/ViewContainer.h"

#include <algorithm>

namespace VSTGUI {

CViewContainer::CViewContainer(const CRect& size) : CView(size) {}

// Each child's parent link is cleared before its reference is released.
CViewContainer::~CViewContainer() {
    for (CView* child : children) {
        child->parentView = nullptr;
        child->forget();
    }
}

bool CViewContainer::addView(CView* view) {
    // Views that already have a parent are rejected. The container takes over the caller's
    // reference without adding one, and that reference is released on removal or destruction.
    if (view == nullptr || view->parentView != nullptr) return false;
    children.push_back(view);
    view->parentView = this;
    if (isAttached()) {
        view->attached(this);
        view->invalid();
    }
    return true;
}

bool CViewContainer::removeView(CView* view, bool withForget) {
    const auto it = std::find(children.begin(), children.end(), view);
    if (it == children.end()) return false;
    // Invalidating before the erase redraws the area the child covered while it can still reach
    // this container.
    if (isAttached()) view->invalid();
    children.erase(it);
    // Clearing the capture keeps later mouse events from reaching a removed view.
    if (mouseDownView == view) mouseDownView = nullptr;
    if (view->isAttached()) view->removed(this);
    view->parentView = nullptr;
    // With withForget false the reference goes back to the caller.
    if (withForget) view->forget();
    return true;
}

bool CViewContainer::removeAll(bool withForget) {
    while (!children.empty()) removeView(children.back(), withForget);
    return true;
}

CView* CViewContainer::getView(uint32_t index) const { return index < children.size() ? children[index] : nullptr; }

CView* CViewContainer::getViewAt(const CPoint& where, bool deep) const {
    CPoint local(where);
    local.offset(-viewSize.left, -viewSize.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (!(*it)->hitTest(local)) continue;
        if (deep) {
            if (auto* container = dynamic_cast<CViewContainer*>(*it)) {
                // A deep search returns the innermost hit view, or the hit container itself when
                // none of its children is hit.
                if (CView* inner = container->getViewAt(local, true)) return inner;
            }
        }
        return *it;
    }
    return nullptr;
}

void CViewContainer::setBackgroundColor(const CColor& color) {
    if (backgroundColor != color) {
        backgroundColor = color;
        invalid();
    }
}

void CViewContainer::draw(CDrawContext* context) { drawRect(context, viewSize); }

void CViewContainer::drawRect(CDrawContext* context, const CRect& updateRect) {
    CRect area(updateRect);
    // For example, an update rect of (0,0,500,500) on a container at (10,10,110,60) shrinks to
    // (10,10,110,60) before clipping.
    area.bound(viewSize);
    if (area.isEmpty()) return;
    context->saveGlobalState();
    context->clipRect(area);
    drawBackgroundRect(context, area);
    // Children draw in the container's local coordinates, so both the context and the area are
    // shifted by the container's origin.
    context->translate(viewSize.left, viewSize.top);
    area.offset(-viewSize.left, -viewSize.top);
    drawChildren(context, area);
    context->restoreGlobalState();
}

void CViewContainer::drawBackgroundRect(CDrawContext* context, const CRect& rect) {
    if (getTransparency()) return;
    // The background colour is painted only when it is not fully transparent, and the bitmap is
    // drawn over it.
    if (backgroundColor.alpha != 0) {
        context->setFillColor(backgroundColor);
        context->drawRect(rect, kDrawFilled);
    }
    if (CBitmap* bitmap = getBackground()) context->drawBitmap(*bitmap, viewSize);
}

void CViewContainer::drawChildren(CDrawContext* context, const CRect& localRect) {
    for (CView* child : children) {
        CRect childArea(child->getViewSize());
        childArea.bound(localRect);
        if (childArea.isEmpty()) continue;
        context->saveGlobalState();
        context->clipRect(childArea);
        child->drawRect(context, childArea);
        context->restoreGlobalState();
    }
}

void CViewContainer::invalidRect(const CRect& rect) {
    if (!isAttached() || parentView == nullptr) return;
    CRect inParent(rect);
    inParent.offset(viewSize.left, viewSize.top);
    // Bounding to the container's rectangle drops any part of a child's area that lies outside the
    // container.
    inParent.bound(viewSize);
    if (!inParent.isEmpty()) parentView->invalidRect(inParent);
}

CMouseEventResult CViewContainer::dispatchMouseDown(CPoint& local, const CButtonState& buttons) {
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        // The shared pointer keeps the child alive even if its handler removes it from this
        // container.
        SharedPointer<CView> child(*it);
        if (!child->hitTest(local, buttons)) continue;
        CPoint p(local);
        const CMouseEventResult result = child->onMouseDown(p, buttons);
        // Only kMouseEventHandled captures the child. The "don't need moved or up events" result
        // ends dispatch without capturing.
        if (result == kMouseEventHandled) mouseDownView = child;
        if (result == kMouseEventHandled || result == kMouseDownEventHandledButDontNeedMovedOrUpEvents) return result;
        // A child that ignores the click lets it through to the views below.
    }
    return kMouseEventNotHandled;
}

CMouseEventResult CViewContainer::onMouseDown(CPoint& where, const CButtonState& buttons) {
    CPoint local(where);
    local.offset(-viewSize.left, -viewSize.top);
    return dispatchMouseDown(local, buttons);
}

CMouseEventResult CViewContainer::onMouseUp(CPoint& where, const CButtonState& buttons) {
    SharedPointer<CView> target = mouseDownView;
    mouseDownView = nullptr;
    if (!target) return kMouseEventNotHandled;
    CPoint local(where);
    local.offset(-viewSize.left, -viewSize.top);
    return target->onMouseUp(local, buttons);
}

CMouseEventResult CViewContainer::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    SharedPointer<CView> target = mouseDownView;
    if (!target) return kMouseEventNotHandled;
    CPoint local(where);
    local.offset(-viewSize.left, -viewSize.top);
    const CMouseEventResult result = target->onMouseMoved(local, buttons);
    // A child that asks for no more move events gives up the capture, so its mouse-up is not
    // delivered either.
    if (result == kMouseMoveEventHandledButDontNeedMoreEvents) mouseDownView = nullptr;
    return result;
}

CMouseEventResult CViewContainer::onMouseCancel() {
    SharedPointer<CView> target = mouseDownView;
    mouseDownView = nullptr;
    return target ? target->onMouseCancel() : kMouseEventNotHandled;
}

bool CViewContainer::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                             const CButtonState& buttons) {
    CPoint local(where);
    local.offset(-viewSize.left, -viewSize.top);
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        SharedPointer<CView> child(*it);
        // The wheel event goes to the topmost hit child, and its answer is final even when it
        // returns false.
        if (child->hitTest(local, buttons)) return child->onWheel(local, axis, distance, buttons);
    }
    return false;
}

bool CViewContainer::attached(CView* parent) {
    if (!CView::attached(parent)) return false;
    // A copy: an observer may change the tree while it hears about a view.
    const std::vector<CView*> current(children);
    for (CView* child : current) child->attached(this);
    return true;
}

bool CViewContainer::removed(CView* parent) {
    if (!isAttached()) return false;
    // The capture is dropped before the children leave the tree, and the children are notified
    // before the container itself.
    mouseDownView = nullptr;
    const std::vector<CView*> current(children);
    for (CView* child : current) child->removed(this);
    return CView::removed(parent);
}

}  // namespace VSTGUI
