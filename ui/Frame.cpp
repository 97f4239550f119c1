#include "ui/Frame.h"

#include "ui/RunLoop.h"
#include "ui/Timer.h"
#include "ui/platform/PlatformFrame.h"
#include "ui/platform/X11Frame.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>

namespace VSTGUI {
namespace {

constexpr size_t kMaxDirtyRects = 16;

template <typename T>
void eraseValue (std::vector<T*>& list, T* value)
{
	list.erase (std::remove (list.begin (), list.end (), value), list.end ());
}

template <typename T>
void addUnique (std::vector<T*>& list, T* value)
{
	if (value && std::find (list.begin (), list.end (), value) == list.end ())
		list.push_back (value);
}

} // namespace

CFrame::CFrame (const CRect& size, VSTGUIEditorInterface* editorInterface)
: CViewContainer (size), editor (editorInterface)
{
	attachedToFrame = true;
	setBackgroundColor (kBlackCColor);
}

CFrame::~CFrame ()
{
	viewObservers.clear ();
	mouseObservers.clear ();
	removeAll ();
	platform.reset ();
	if (runLoopInitialised)
		X11::RunLoop::exit ();
	if (backingStore)
		cairo_surface_destroy (backingStore);
}

bool CFrame::open (void* parent, PlatformType type, IPlatformFrameConfig* config)
{
	if (platform || type != PlatformType::kX11EmbedWindowID)
		return false;
	auto* x11Config = dynamic_cast<X11::FrameConfig*> (config);
	X11::IRunLoop* loop = x11Config ? x11Config->runLoop.get () : nullptr;
	X11::RunLoop::init (loop);
	const CRect bounds = windowBounds ();
	platform = X11::createPlatformFrame (*this, reinterpret_cast<uintptr_t> (parent), loop,
	                                     static_cast<int> (bounds.right), static_cast<int> (bounds.bottom));
	if (!platform)
	{
		X11::RunLoop::exit ();
		return false;
	}
	runLoopInitialised = true;
	invalid ();
	return true;
}

void CFrame::close ()
{
	setModalView (nullptr);
	focusView = nullptr;
	hideTooltip ();
	tooltipTimer = nullptr;
	removeAll ();
	platform.reset ();
	if (runLoopInitialised)
	{
		runLoopInitialised = false;
		X11::RunLoop::exit ();
	}
	forget ();
}

int32_t CFrame::getKnobMode () const
{
	return editor ? editor->getKnobMode () : kCircularMode;
}

CRect CFrame::windowBounds () const
{
	return CRect (0., 0., std::ceil (viewSize.getWidth ()), std::ceil (viewSize.getHeight ()));
}

bool CFrame::setSize (CCoord width, CCoord height)
{
	if (width == viewSize.getWidth () && height == viewSize.getHeight ())
		return false;
	viewSize.setWidth (width);
	viewSize.setHeight (height);
	if (backingStore)
	{
		cairo_surface_destroy (backingStore);
		backingStore = nullptr;
	}
	const CRect bounds = windowBounds ();
	if (platform)
		platform->resize (static_cast<int> (bounds.right), static_cast<int> (bounds.bottom));
	dirtyRects.clear ();
	invalid ();
	return true;
}

void CFrame::setViewSize (const CRect& rect, bool)
{
	setSize (rect.getWidth (), rect.getHeight ());
}

void CFrame::setTransform (const CGraphicsTransform& newTransform)
{
	if (newTransform == transform)
		return;
	hideTooltip ();
	transform = newTransform;
	invalid ();
}

void CFrame::registerMouseObserver (IMouseObserver* observer)
{
	addUnique (mouseObservers, observer);
}

void CFrame::unregisterMouseObserver (IMouseObserver* observer)
{
	eraseValue (mouseObservers, observer);
}

void CFrame::registerKeyboardHook (IKeyboardHook* hook)
{
	addUnique (keyboardHooks, hook);
}

void CFrame::unregisterKeyboardHook (IKeyboardHook* hook)
{
	eraseValue (keyboardHooks, hook);
}

void CFrame::registerViewAddedRemovedObserver (IViewAddedRemovedObserver* observer)
{
	addUnique (viewObservers, observer);
}

void CFrame::unregisterViewAddedRemovedObserver (IViewAddedRemovedObserver* observer)
{
	eraseValue (viewObservers, observer);
}

void CFrame::enableTooltips (bool state, uint32_t delayTimeInMs)
{
	tooltipsEnabled = state;
	tooltipDelay = delayTimeInMs;
	if (!state)
	{
		hideTooltip ();
		tooltipTimer = nullptr;
	}
}

void CFrame::setFocusView (CView* view)
{
	if (view == focusView)
		return;
	CView* old = focusView;
	focusView = view;
	if (old)
		old->looseFocus ();
	// Losing focus may have changed the tree (a committed edit can switch pages).
	if (view && focusView == view)
	{
		view->takeFocus ();
		if (platform)
			platform->grabKeyboardFocus ();
	}
}

void CFrame::setModalView (CView* view)
{
	if (view == modalView)
		return;
	if (modalView)
	{
		CView* old = modalView;
		modalView = nullptr;
		if (focusView == old)
			setFocusView (nullptr);
		removeView (old);
	}
	if (view && addView (view))
	{
		modalView = view;
		setFocusView (view);
	}
}

CPoint CFrame::toContent (const CPoint& where) const
{
	CPoint p (where);
	return transform.inverse ().transform (p);
}

CMouseEventResult CFrame::onMouseDown (CPoint& where, const CButtonState& buttons)
{
	SharedPointer<CFrame> keepAlive (this);
	hideTooltip ();
	const std::vector<IMouseObserver*> observers (mouseObservers);
	for (IMouseObserver* observer : observers)
	{
		if (observer->onMouseDown (this, where, buttons) == kMouseEventHandled)
			return kMouseEventHandled;
	}
	CPoint content = toContent (where);
	lastMouse = content;
	if (modalView)
	{
		SharedPointer<CView> modal (modalView);
		const CMouseEventResult result = modal->onMouseDown (content, buttons);
		if (result == kMouseEventHandled && modal->isAttached ())
			mouseDownView = modal;
		return result;
	}
	if (focusView && getViewAt (content, true) != focusView)
		setFocusView (nullptr);
	return dispatchMouseDown (content, buttons);
}

CMouseEventResult CFrame::onMouseUp (CPoint& where, const CButtonState& buttons)
{
	SharedPointer<CFrame> keepAlive (this);
	CPoint content = toContent (where);
	const CMouseEventResult result = CViewContainer::onMouseUp (content, buttons);
	updateMouseOver (content);
	return result;
}

CMouseEventResult CFrame::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
	SharedPointer<CFrame> keepAlive (this);
	const std::vector<IMouseObserver*> observers (mouseObservers);
	for (IMouseObserver* observer : observers)
	{
		if (observer->onMouseMoved (this, where, buttons) == kMouseEventHandled)
			return kMouseEventHandled;
	}
	CPoint content = toContent (where);
	lastMouse = content;
	if (mouseDownView)
		return CViewContainer::onMouseMoved (content, buttons);
	updateMouseOver (content);
	if (modalView)
	{
		SharedPointer<CView> modal (modalView);
		return modal->onMouseMoved (content, buttons);
	}
	return kMouseEventNotHandled;
}

void CFrame::onMouseExited ()
{
	hideTooltip ();
	if (mouseOverView)
	{
		CView* old = mouseOverView;
		mouseOverView = nullptr;
		const std::vector<IMouseObserver*> observers (mouseObservers);
		for (IMouseObserver* observer : observers)
			observer->onMouseExited (old, this);
	}
}

void CFrame::updateMouseOver (const CPoint& content)
{
	CView* over = modalView ? nullptr : getViewAt (content, true);
	if (over == mouseOverView)
		return;
	onMouseExited ();
	mouseOverView = over;
	if (over == nullptr)
		return;
	const std::vector<IMouseObserver*> observers (mouseObservers);
	for (IMouseObserver* observer : observers)
		observer->onMouseEntered (over, this);
	if (tooltipsEnabled && mouseOverView == over && !over->getTooltipText ().empty ())
	{
		if (!tooltipTimer)
			tooltipTimer = owned (new CVSTGUITimer (
			    [this] (CVSTGUITimer* timer) {
				    timer->stop ();
				    showTooltip ();
			    },
			    tooltipDelay, false));
		tooltipTimer->setFireTime (tooltipDelay);
		tooltipTimer->start ();
	}
}

bool CFrame::onWheel (const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                      const CButtonState& buttons)
{
	SharedPointer<CFrame> keepAlive (this);
	hideTooltip ();
	const CPoint content = toContent (where);
	if (modalView)
	{
		SharedPointer<CView> modal (modalView);
		return modal->onWheel (content, axis, distance, buttons);
	}
	return CViewContainer::onWheel (content, axis, distance, buttons);
}

int32_t CFrame::onKeyDown (VstKeyCode& keyCode)
{
	SharedPointer<CFrame> keepAlive (this);
	hideTooltip ();
	const std::vector<IKeyboardHook*> hooks (keyboardHooks);
	for (IKeyboardHook* hook : hooks)
	{
		const int32_t result = hook->onKeyDown (keyCode, this);
		if (result != -1)
			return result;
	}
	SharedPointer<CView> target (modalView ? modalView : focusView);
	return target ? target->onKeyDown (keyCode) : -1;
}

int32_t CFrame::onKeyUp (VstKeyCode& keyCode)
{
	SharedPointer<CFrame> keepAlive (this);
	const std::vector<IKeyboardHook*> hooks (keyboardHooks);
	for (IKeyboardHook* hook : hooks)
	{
		const int32_t result = hook->onKeyUp (keyCode, this);
		if (result != -1)
			return result;
	}
	SharedPointer<CView> target (modalView ? modalView : focusView);
	return target ? target->onKeyUp (keyCode) : -1;
}

void CFrame::drawRect (CDrawContext* context, const CRect& updateRect)
{
	cairo_t* cr = context->getCairo ();
	context->saveGlobalState ();
	context->clipRect (updateRect);
	context->setFillColor (getBackgroundColor ());
	context->drawRect (updateRect, kDrawFilled);
	cairo_translate (cr, transform.dx, transform.dy);
	cairo_scale (cr, transform.m11, transform.m22);
	CRect content (updateRect);
	transform.inverse ().transform (content);
	drawChildren (context, content);
	drawTooltip (context);
	context->restoreGlobalState ();
}

void CFrame::invalid ()
{
	addDirtyRect (windowBounds ());
}

void CFrame::invalidRect (const CRect& rect)
{
	CRect window (rect);
	transform.transform (window);
	addDirtyRect (window);
}

void CFrame::addDirtyRect (CRect window)
{
	window.makeIntegral ();
	window.bound (windowBounds ());
	if (window.isEmpty ())
		return;
	// Overlapping rectangles merge, so no pixel is painted twice in one redraw.
	for (size_t i = 0; i < dirtyRects.size ();)
	{
		if (dirtyRects[i].rectOverlap (window))
		{
			window.unite (dirtyRects[i]);
			dirtyRects.erase (dirtyRects.begin () + static_cast<std::ptrdiff_t> (i));
			i = 0;
		}
		else
			++i;
	}
	dirtyRects.push_back (window);
	if (dirtyRects.size () > kMaxDirtyRects)
	{
		CRect all;
		for (const CRect& r : dirtyRects)
			all.unite (r);
		dirtyRects.assign (1, all);
	}
	if (platform)
		platform->scheduleRedraw ();
}

void CFrame::idle ()
{
	if (dirtyRects.empty ())
		return;
	const CRect bounds = windowBounds ();
	if (backingStore == nullptr)
	{
		backingStore = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, static_cast<int> (bounds.right),
		                                           static_cast<int> (bounds.bottom));
		dirtyRects.assign (1, bounds);
	}
	const std::vector<CRect> rects (std::move (dirtyRects));
	dirtyRects.clear ();
	cairo_t* cr = cairo_create (backingStore);
	CDrawContext context (cr);
	for (const CRect& rect : rects)
		drawRect (&context, rect);
	cairo_destroy (cr);
	cairo_surface_flush (backingStore);
	if (platform)
		platform->present (backingStore, rects);
}

void CFrame::onExpose (const CRect& rect)
{
	if (backingStore == nullptr)
	{
		idle ();
		return;
	}
	if (platform)
		platform->present (backingStore, {rect});
}

SharedPointer<CBitmap> CFrame::renderOffscreen ()
{
	const CRect bounds = windowBounds ();
	auto bitmap = owned (new CBitmap (static_cast<int32_t> (bounds.right), static_cast<int32_t> (bounds.bottom)));
	cairo_t* cr = cairo_create (bitmap->getSurface ());
	CDrawContext context (cr);
	drawRect (&context, bounds);
	cairo_destroy (cr);
	cairo_surface_flush (bitmap->getSurface ());
	return bitmap;
}

bool CFrame::saveAsPNG (const std::string& path)
{
	return renderOffscreen ()->savePNG (path);
}

void CFrame::onViewAdded (CView* view)
{
	const std::vector<IViewAddedRemovedObserver*> observers (viewObservers);
	for (IViewAddedRemovedObserver* observer : observers)
		observer->onViewAdded (this, view);
}

void CFrame::onViewRemoved (CView* view)
{
	if (view == focusView)
		focusView = nullptr;
	if (view == modalView)
		modalView = nullptr;
	if (view == mouseOverView)
	{
		hideTooltip ();
		mouseOverView = nullptr;
	}
	const std::vector<IViewAddedRemovedObserver*> observers (viewObservers);
	for (IViewAddedRemovedObserver* observer : observers)
		observer->onViewRemoved (this, view);
}

void CFrame::showTooltip ()
{
	if (mouseOverView == nullptr || mouseOverView->getTooltipText ().empty ())
		return;
	tooltipText = mouseOverView->getTooltipText ();
	cairo_surface_t* scratch = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, 1, 1);
	cairo_t* cr = cairo_create (scratch);
	CDrawContext measure (cr);
	measure.setFont (getPredefinedFont ("~ NormalFontSmall"));
	const CCoord width = std::ceil (measure.getStringWidth (tooltipText)) + 12.;
	cairo_destroy (cr);
	cairo_surface_destroy (scratch);

	CRect content (windowBounds ());
	transform.inverse ().transform (content);
	CRect box (CPoint (lastMouse.x + 8., lastMouse.y + 18.), CPoint (width, 20.));
	if (box.right > content.right)
		box.offset (content.right - box.right, 0.);
	if (box.bottom > content.bottom)
		box.offset (0., lastMouse.y - 24. - box.top);
	box.offset (std::max (0., content.left - box.left), std::max (0., content.top - box.top));
	tooltipRect = box;
	invalidRect (tooltipRect);
}

void CFrame::hideTooltip ()
{
	if (tooltipTimer)
		tooltipTimer->stop ();
	if (tooltipText.empty ())
		return;
	tooltipText.clear ();
	invalidRect (tooltipRect);
}

void CFrame::drawTooltip (CDrawContext* context)
{
	if (tooltipText.empty ())
		return;
	context->setFillColor (CColor (255, 255, 225));
	context->setFrameColor (CColor (80, 80, 80));
	context->setLineWidth (1.);
	context->drawRect (tooltipRect, kDrawFilledAndStroked);
	context->setFont (getPredefinedFont ("~ NormalFontSmall"));
	context->setFontColor (kBlackCColor);
	CRect textRect (tooltipRect);
	textRect.inset (6., 0.);
	context->drawString (tooltipText, textRect, kLeftText);
}

} // namespace VSTGUI
