// CFrame: its window, geometry, observers, focus and input routing.
#include "ui/Frame.h"

#include "ui/RunLoop.h"
#include "ui/Timer.h"
#include "ui/platform/PlatformFrame.h"
#include "ui/platform/X11Frame.h"

#include <cairo.h>
#include <algorithm>
#include <cstdint>

namespace VSTGUI {
namespace {

template <typename T>
void eraseValue(std::vector<T*>& list, T* value) {
    list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

template <typename T>
void addUnique(std::vector<T*>& list, T* value) {
    if (value && std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

// The frame is the root of its own tree, so it counts as attached from the start; the background
// is black until changed.
CFrame::CFrame(const CRect& size, VSTGUIEditorInterface* editorInterface)
    : CViewContainer(size), editor(editorInterface) {
    attachedToFrame = true;
    setBackgroundColor(kBlackCColor);
}

// Observers are cleared before removeAll, so removing the children notifies no one. The run loop
// is exited only when a successful open (and no close since) set runLoopInitialised, which pairs
// each init with one exit.
CFrame::~CFrame() {
    viewObservers.clear();
    mouseObservers.clear();
    removeAll();
    platform.reset();
    if (runLoopInitialised) X11::RunLoop::exit();
    if (backingStore) cairo_surface_destroy(backingStore);
}

bool CFrame::open(void* parent, PlatformType type, IPlatformFrameConfig* config) {
    // Only X11 embedding is supported, and a frame that already has a window refuses a second
    // open.
    if (platform || type != PlatformType::kX11EmbedWindowID) return false;
    auto* x11Config = dynamic_cast<X11::FrameConfig*>(config);
    X11::IRunLoop* loop = x11Config ? x11Config->runLoop.get() : nullptr;
    // The run loop is set up before the window is created. When creation fails, the exit below
    // undoes this init.
    X11::RunLoop::init(loop);
    const CRect bounds = windowBounds();
    // The window gets the floored size, e.g. a view size of 640.7 x 480.2 gives a 640 x 480
    // window.
    platform = X11::createPlatformFrame(*this, reinterpret_cast<uintptr_t>(parent), loop,
                                        static_cast<int>(bounds.right), static_cast<int>(bounds.bottom));
    if (!platform) {
        X11::RunLoop::exit();
        return false;
    }
    // Set only on success, so close or the destructor exit the run loop exactly once per init.
    runLoopInitialised = true;
    // The whole window is dirty so the first idle paints everything.
    invalid();
    return true;
}

void CFrame::close() {
    // Clearing the modal view removes it from the tree before the other children go.
    setModalView(nullptr);
    // A half-typed entry is dropped, not committed, but the keyboard goes back to its owner.
    focusView = nullptr;
    if (platform) platform->releaseKeyboardFocus();
    hideTooltip();
    // The tooltip timer is dropped so it cannot fire into a frame with no views.
    tooltipTimer = nullptr;
    removeAll();
    platform.reset();
    // The flag is reset before exiting, so the destructor does not exit the run loop a second
    // time.
    if (runLoopInitialised) {
        runLoopInitialised = false;
        X11::RunLoop::exit();
    }
    // Comes last. It drops the creator's reference, as the header describes.
    forget();
}

int32_t CFrame::getKnobMode() const { return editor ? editor->getKnobMode() : kCircularMode; }

CRect CFrame::windowBounds() const {
    // The origin is always 0,0 whatever viewSize's origin is. Fractions are cut off, e.g. 300.6 x
    // 200.2 gives (0, 0, 300, 200).
    return CRect(0., 0., std::floor(viewSize.getWidth()), std::floor(viewSize.getHeight()));
}

bool CFrame::setSize(CCoord width, CCoord height) {
    // Sizes are compared exactly; an unchanged size does nothing and answers false.
    if (width == viewSize.getWidth() && height == viewSize.getHeight()) return false;
    viewSize.setWidth(width);
    viewSize.setHeight(height);
    // The old surface has the wrong size. idle makes a new one when it finds none and repaints the
    // whole window into it.
    if (backingStore) {
        cairo_surface_destroy(backingStore);
        backingStore = nullptr;
    }
    const CRect bounds = windowBounds();
    if (platform) platform->resize(static_cast<int>(bounds.right), static_cast<int>(bounds.bottom));
    // Old rectangles may lie outside the new bounds; invalid then records the whole new window.
    dirtyRects.clear();
    invalid();
    return true;
}

// Only the size of `rect` is used; its origin and the invalid flag are ignored.
void CFrame::setViewSize(const CRect& rect, bool) { setSize(rect.getWidth(), rect.getHeight()); }

void CFrame::setTransform(const CGraphicsTransform& newTransform) {
    if (newTransform == transform) return;
    // The tooltip is hidden while the old transform is still in effect, so its invalidation covers
    // where it was actually drawn.
    hideTooltip();
    transform = newTransform;
    invalid();
}

void CFrame::registerMouseObserver(IMouseObserver* observer) { addUnique(mouseObservers, observer); }

void CFrame::unregisterMouseObserver(IMouseObserver* observer) { eraseValue(mouseObservers, observer); }

void CFrame::registerKeyboardHook(IKeyboardHook* hook) { addUnique(keyboardHooks, hook); }

void CFrame::unregisterKeyboardHook(IKeyboardHook* hook) { eraseValue(keyboardHooks, hook); }

void CFrame::registerViewAddedRemovedObserver(IViewAddedRemovedObserver* observer) {
    addUnique(viewObservers, observer);
}

void CFrame::unregisterViewAddedRemovedObserver(IViewAddedRemovedObserver* observer) {
    eraseValue(viewObservers, observer);
}

void CFrame::enableTooltips(bool state, uint32_t delayTimeInMs) {
    tooltipsEnabled = state;
    tooltipDelay = delayTimeInMs;
    // Disabling stops any pending timer. The delay takes effect the next time a hover starts the
    // timer.
    if (!state) {
        hideTooltip();
        tooltipTimer = nullptr;
    }
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* old = focusView;
    // focusView is set before the old view's looseFocus runs, so anything that asks for the focus
    // during it already sees the new view.
    focusView = view;
    if (old) old->looseFocus();
    // Losing focus may have changed the tree (a committed edit can switch pages).
    if (view && focusView == view) view->takeFocus();
    // When a nested call has already moved the focus, that call has set the platform's keyboard
    // focus, so this one leaves it alone.
    if (platform == nullptr || focusView != view) return;
    // Keys reach the frame from the host (IPlugView::onKeyDown) or, while text is typed, from the
    // window system directly; a menu list or a knob never takes the host's keyboard focus.
    if (view && view->wantsKeyboardFocus()) platform->grabKeyboardFocus();
    else platform->releaseKeyboardFocus();
}

void CFrame::onKeyboardFocusLost() {
    // Only a view that takes typed text loses the focus here; a focused knob keeps it.
    if (focusView && focusView->wantsKeyboardFocus()) setFocusView(nullptr);
}

void CFrame::setModalView(CView* view) {
    if (view == modalView) return;
    if (modalView) {
        CView* old = modalView;
        // The field is cleared before removal so onViewRemoved and the focus change below do not
        // see a half-removed modal view.
        modalView = nullptr;
        // Going through setFocusView calls the old modal view's looseFocus before it leaves the
        // tree.
        if (focusView == old) setFocusView(nullptr);
        removeView(old);
    }
    // When addView fails, no modal view is left.
    if (view && addView(view)) {
        modalView = view;
        setFocusView(view);
    }
}

CPoint CFrame::toContent(const CPoint& where) const {
    CPoint p(where);
    // Window pixels become content coordinates, e.g. at zoom 2 (m11 = m22 = 2, no offset) the
    // window point (100, 50) becomes (50, 25).
    return transform.inverse().transform(p);
}

CMouseEventResult CFrame::onMouseDown(CPoint& where, const CButtonState& buttons) {
    // The reference keeps the frame alive while handlers run, even if one of them closes the
    // editor.
    SharedPointer<CFrame> keepAlive(this);
    hideTooltip();
    // Observers are iterated over a copy, so an observer may unregister itself during the call.
    // They see window pixels.
    const std::vector<IMouseObserver*> observers(mouseObservers);
    for (IMouseObserver* observer : observers) {
        if (observer->onMouseDown(this, where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    }
    CPoint content = toContent(where);
    lastMouse = content;
    if (modalView) {
        SharedPointer<CView> modal(modalView);
        const CMouseEventResult result = modal->onMouseDown(content, buttons);
        // The modal view receives the following moves and the release only if it took the press
        // and is still in the tree.
        if (result == kMouseEventHandled && modal->isAttached()) mouseDownView = modal;
        return result;
    }
    // Pressing outside the focus view ends its focus before the new view gets the press.
    if (focusView && getViewAt(content, true) != focusView) setFocusView(nullptr);
    const CMouseEventResult result = dispatchMouseDown(content, buttons);
    pointerHeld = result == kMouseEventHandled;
    return result;
}

CMouseEventResult CFrame::onMouseUp(CPoint& where, const CButtonState& buttons) {
    SharedPointer<CFrame> keepAlive(this);
    CPoint content = toContent(where);
    // The container routes the release. pointerHeld and the hover are updated after it, since a
    // drag may end over another view.
    const CMouseEventResult result = CViewContainer::onMouseUp(content, buttons);
    pointerHeld = false;
    updateMouseOver(content);
    return result;
}

CMouseEventResult CFrame::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    SharedPointer<CFrame> keepAlive(this);
    const std::vector<IMouseObserver*> observers(mouseObservers);
    for (IMouseObserver* observer : observers) {
        if (observer->onMouseMoved(this, where, buttons) == kMouseEventHandled) return kMouseEventHandled;
    }
    CPoint content = toContent(where);
    lastMouse = content;
    // During a press the container routes moves as drags, and the hover view is not changed.
    if (mouseDownView) return CViewContainer::onMouseMoved(content, buttons);
    updateMouseOver(content);
    if (modalView) {
        SharedPointer<CView> modal(modalView);
        return modal->onMouseMoved(content, buttons);
    }
    // Without a press or a modal view, plain moves only update the hover.
    return kMouseEventNotHandled;
}

void CFrame::onMouseExited() {
    hideTooltip();
    if (mouseOverView) {
        CView* old = mouseOverView;
        // Cleared before the observers are called, so a nested call does not report the same exit
        // twice.
        mouseOverView = nullptr;
        const std::vector<IMouseObserver*> observers(mouseObservers);
        for (IMouseObserver* observer : observers) observer->onMouseExited(old, this);
    }
}

void CFrame::updateMouseOver(const CPoint& content) {
    // While a modal view is shown no view counts as hovered, so tooltips of views beneath it do
    // not appear.
    CView* over = modalView ? nullptr : getViewAt(content, true);
    if (over == mouseOverView) return;
    onMouseExited();
    mouseOverView = over;
    if (over == nullptr) return;
    const std::vector<IMouseObserver*> observers(mouseObservers);
    for (IMouseObserver* observer : observers) observer->onMouseEntered(over, this);
    // The hover view is checked again because an observer's onMouseEntered may have changed it.
    if (tooltipsEnabled && mouseOverView == over && !over->getTooltipText().empty()) {
        if (!tooltipTimer)
            tooltipTimer = owned(new CVSTGUITimer(
                [this](CVSTGUITimer* timer) {
                    // The callback stops its own timer so the tooltip is shown once per hover.
                    timer->stop();
                    showTooltip();
                },
                tooltipDelay, false));
        // The delay is set on each start, so a delay given later to enableTooltips is used too.
        tooltipTimer->setFireTime(tooltipDelay);
        tooltipTimer->start();
    }
}

bool CFrame::onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                     const CButtonState& buttons) {
    SharedPointer<CFrame> keepAlive(this);
    hideTooltip();
    const CPoint content = toContent(where);
    // A modal view takes every wheel event; the views beneath it get none.
    if (modalView) {
        SharedPointer<CView> modal(modalView);
        return modal->onWheel(content, axis, distance, buttons);
    }
    return CViewContainer::onWheel(content, axis, distance, buttons);
}

int32_t CFrame::onKeyDown(VstKeyCode& keyCode) {
    SharedPointer<CFrame> keepAlive(this);
    hideTooltip();
    const std::vector<IKeyboardHook*> hooks(keyboardHooks);
    for (IKeyboardHook* hook : hooks) {
        const int32_t result = hook->onKeyDown(keyCode, this);
        // -1 means the hook passed the key on; any other answer consumes it.
        if (result != -1) return result;
    }
    // The target is held by a reference so it survives its own handler, e.g. one that closes it.
    // -1 is returned when there is no target.
    SharedPointer<CView> target(modalView ? modalView : focusView);
    return target ? target->onKeyDown(keyCode) : -1;
}

int32_t CFrame::onKeyUp(VstKeyCode& keyCode) {
    SharedPointer<CFrame> keepAlive(this);
    const std::vector<IKeyboardHook*> hooks(keyboardHooks);
    for (IKeyboardHook* hook : hooks) {
        const int32_t result = hook->onKeyUp(keyCode, this);
        if (result != -1) return result;
    }
    SharedPointer<CView> target(modalView ? modalView : focusView);
    return target ? target->onKeyUp(keyCode) : -1;
}

void CFrame::onViewAdded(CView* view) {
    // A copy, so observers may unregister while being notified.
    const std::vector<IViewAddedRemovedObserver*> observers(viewObservers);
    for (IViewAddedRemovedObserver* observer : observers) observer->onViewAdded(this, view);
}

void CFrame::onViewRemoved(CView* view) {
    // The pointers are only cleared: a removed focus view gets no looseFocus call, and the
    // platform's keyboard focus is not touched here.
    if (view == focusView) focusView = nullptr;
    if (view == modalView) modalView = nullptr;
    if (view == mouseOverView) {
        hideTooltip();
        mouseOverView = nullptr;
    }
    const std::vector<IViewAddedRemovedObserver*> observers(viewObservers);
    for (IViewAddedRemovedObserver* observer : observers) observer->onViewRemoved(this, view);
}

}  // namespace VSTGUI
