#include "ui/platform/X11Frame.h"

#include "ui/Frame.h"
#include "ui/RunLoop.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <cairo-xlib.h>
#include <cairo.h>
#include <algorithm>
#include <cstdlib>

namespace VSTGUI {
namespace X11 {
namespace {

constexpr Time kDoubleClickMs = 400;
constexpr int kDoubleClickDistance = 4;

// XEmbed (freedesktop.org), the protocol a VST3 host on Linux expects of the window it embeds.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1L << 0;
enum XEmbedMessage : long {
    xembedEmbeddedNotify = 0,
    xembedWindowActivate = 1,
    xembedWindowDeactivate = 2,
    xembedFocusIn = 4,
    xembedFocusOut = 5,
    xembedModalityOn = 10,
    xembedModalityOff = 11,
};

/// The events the window always takes. Keys are taken only while a text entry holds the keyboard
/// focus: otherwise they belong to the host, which passes the view what it wants it to have.
constexpr long kEventMask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask |
                            StructureNotifyMask | FocusChangeMask;
constexpr long kTypingEventMask = kEventMask | KeyPressMask | KeyReleaseMask;

bool requestFailed = false;

int noteRequestError(Display*, XErrorEvent*) {
    requestFailed = true;
    return 0;
}

/// Runs X requests with errors caught instead of ending the process (Xlib's default); true when
/// none failed. The requests reach the server before it returns.
template <typename Requests>
bool withoutFatalErrors(Display* display, Requests requests) {
    XSync(display, False);
    requestFailed = false;
    XErrorHandler previous = XSetErrorHandler(noteRequestError);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !requestFailed;
}

class X11Frame final : public IPlatformFrame, public IEventHandler {
public:
    X11Frame(CFrame& f, Display* d, Window w, IRunLoop* loop, int width, int height);
    ~X11Frame() override;

    void resize(int width, int height) override;
    void present(cairo_surface_t* backingStore, const std::vector<CRect>& rects) override;
    void scheduleRedraw() override;
    void grabKeyboardFocus() override;
    void releaseKeyboardFocus() override;
    void onEvent() override;
    /// True when the window holds the keyboard focus now.
    bool hasFocus() const;

private:
    void drainEvents();
    void dispatch(XEvent& event);
    void onButton(const XButtonEvent& event, bool press);
    void onKey(XKeyEvent& event, bool press);
    void onXEmbed(const XClientMessageEvent& message);
    static CButtonState buttonState(unsigned int state);

    CFrame& frame;
    Display* display;
    Window window;
    SharedPointer<IRunLoop> runLoop;
    cairo_surface_t* windowSurface;
    Atom wakeAtom;
    Atom xembedAtom;
    /// Who had the keyboard focus before a text entry took it; valid while holdingFocus.
    Window focusBefore{None};
    int focusBeforeRevert{RevertToParent};
    bool holdingFocus{false};
    bool redrawPending{false};
    bool draining{false};
    Time lastPressTime{0};
    unsigned int lastPressButton{0};
    int lastPressX{0};
    int lastPressY{0};
};

X11Frame::X11Frame(CFrame& f, Display* d, Window w, IRunLoop* loop, int width, int height)
    : frame(f), display(d), window(w), runLoop(loop) {
    windowSurface = cairo_xlib_surface_create(display, window, DefaultVisual(display, DefaultScreen(display)),
                                              std::max(width, 1), std::max(height, 1));
    wakeAtom = XInternAtom(display, "COBALT_UI_REDRAW", False);
    xembedAtom = XInternAtom(display, "_XEMBED", False);
    // Supporting XEmbed is announced by this property; the window maps itself as well, for hosts
    // that are no XEmbed embedders.
    const Atom infoAtom = XInternAtom(display, "_XEMBED_INFO", False);
    const long info[2] = {kXEmbedVersion, kXEmbedMapped};
    XChangeProperty(display, window, infoAtom, infoAtom, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(info), 2);
    if (runLoop) runLoop->registerEventHandler(ConnectionNumber(display), this);
    XMapWindow(display, window);
    XFlush(display);
}

X11Frame::~X11Frame() {
    releaseKeyboardFocus();
    if (runLoop) runLoop->unregisterEventHandler(this);
    cairo_surface_destroy(windowSurface);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
}

void X11Frame::resize(int width, int height) {
    width = std::max(width, 1);
    height = std::max(height, 1);
    XResizeWindow(display, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
    cairo_xlib_surface_set_size(windowSurface, width, height);
    XFlush(display);
}

void X11Frame::present(cairo_surface_t* backingStore, const std::vector<CRect>& rects) {
    cairo_t* cr = cairo_create(windowSurface);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, backingStore, 0., 0.);
    for (const CRect& r : rects) cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(windowSurface);
    XFlush(display);
    // Replies read while drawing may have queued events that the descriptor no longer signals.
    if (!draining && XEventsQueued(display, QueuedAlready) > 0) drainEvents();
}

void X11Frame::scheduleRedraw() {
    if (redrawPending || draining) return;
    redrawPending = true;
    // A message to ourselves wakes the run loop on our descriptor, so the redraw happens once
    // after the current burst of changes instead of after each of them.
    XEvent wake{};
    wake.xclient.type = ClientMessage;
    wake.xclient.window = window;
    wake.xclient.message_type = wakeAtom;
    wake.xclient.format = 32;
    XSendEvent(display, window, False, NoEventMask, &wake);
    XFlush(display);
}

void X11Frame::grabKeyboardFocus() {
    if (holdingFocus) return;
    // Focusing a window that is not on screen is an X error, which would end the host.
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable) return;
    XGetInputFocus(display, &focusBefore, &focusBeforeRevert);
    if (focusBefore == window) return;
    holdingFocus = withoutFatalErrors(display, [&] {
        XSelectInput(display, window, kTypingEventMask);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
    });
    if (!holdingFocus) XSelectInput(display, window, kEventMask);
}

bool X11Frame::hasFocus() const {
    Window current = None;
    int revert = RevertToParent;
    XGetInputFocus(display, &current, &revert);
    return current == window;
}

void X11Frame::releaseKeyboardFocus() {
    if (!holdingFocus) return;
    holdingFocus = false;
    XSelectInput(display, window, kEventMask);
    Window current = None;
    int revert = RevertToParent;
    XGetInputFocus(display, &current, &revert);
    // Someone else took the focus meanwhile: it stays theirs.
    if (current != window) return;
    const bool restored =
        withoutFatalErrors(display, [&] { XSetInputFocus(display, focusBefore, focusBeforeRevert, CurrentTime); });
    // The window that had it is gone: the focus goes to the host's window around the view.
    if (!restored) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count)) {
            if (children) XFree(children);
            withoutFatalErrors(display, [&] { XSetInputFocus(display, parent, RevertToPointerRoot, CurrentTime); });
        }
    }
}

void X11Frame::onEvent() { drainEvents(); }

void X11Frame::drainEvents() {
    SharedPointer<CFrame> keepAlive(&frame);
    draining = true;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        dispatch(event);
        if (!frame.isOpen()) return;
    }
    draining = false;
    redrawPending = false;
    frame.idle();
}

CButtonState X11Frame::buttonState(unsigned int state) {
    int32_t bits = 0;
    if (state & Button1Mask) bits |= kLButton;
    if (state & Button2Mask) bits |= kMButton;
    if (state & Button3Mask) bits |= kRButton;
    if (state & ShiftMask) bits |= kShift;
    if (state & ControlMask) bits |= kControl;
    if (state & Mod1Mask) bits |= kAlt;
    return CButtonState(bits);
}

void X11Frame::dispatch(XEvent& event) {
    switch (event.type) {
        case Expose: {
            const XExposeEvent& e = event.xexpose;
            frame.onExpose(CRect(e.x, e.y, e.x + e.width, e.y + e.height));
            break;
        }
        case ButtonPress:
            onButton(event.xbutton, true);
            break;
        case ButtonRelease:
            onButton(event.xbutton, false);
            break;
        case MotionNotify: {
            // Only the latest of consecutive motions matters; a motion after a button event
            // must not be pulled ahead of it.
            while (XPending(display) > 0) {
                XEvent next;
                XPeekEvent(display, &next);
                if (next.type != MotionNotify || next.xmotion.window != window) break;
                XNextEvent(display, &event);
            }
            CPoint where(event.xmotion.x, event.xmotion.y);
            frame.onMouseMoved(where, buttonState(event.xmotion.state));
            break;
        }
        case LeaveNotify:
            if (event.xcrossing.mode == NotifyNormal) frame.onMouseExited();
            break;
        case KeyPress:
            onKey(event.xkey, true);
            break;
        case KeyRelease:
            onKey(event.xkey, false);
            break;
        case FocusOut:
            // The host or the user moved the keyboard elsewhere while text was being typed.
            // Taking the focus from the pointer's window reports a FocusOut (NotifyPointer) of our
            // own; only a focus that really went elsewhere ends typing.
            if (holdingFocus && event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer &&
                (event.xfocus.mode == NotifyNormal || event.xfocus.mode == NotifyWhileGrabbed) && !hasFocus()) {
                holdingFocus = false;
                XSelectInput(display, window, kEventMask);
                frame.onKeyboardFocusLost();
            }
            break;
        case ClientMessage:
            if (event.xclient.message_type == xembedAtom) onXEmbed(event.xclient);
            break;
        default:
            break;
    }
}

void X11Frame::onXEmbed(const XClientMessageEvent& message) {
    switch (message.data.l[1]) {
        case xembedFocusOut:
        case xembedWindowDeactivate:
            // The embedder's window lost the focus or stopped being active: typing ends.
            frame.onKeyboardFocusLost();
            break;
        case xembedEmbeddedNotify:
        case xembedWindowActivate:
        case xembedFocusIn:
        case xembedModalityOn:
        case xembedModalityOff:
        default:
            // Nothing to change: the window maps itself, and keys arrive through the host or,
            // while text is typed, directly.
            break;
    }
}

void X11Frame::onButton(const XButtonEvent& event, bool press) {
    CPoint where(event.x, event.y);
    CButtonState state = buttonState(event.state);
    if (event.button >= Button4 && event.button <= Button5) {
        if (press) frame.onWheel(where, kMouseWheelAxisY, event.button == Button4 ? 1.f : -1.f, state);
        return;
    }
    if (event.button > Button3) return;
    const int32_t button = event.button == Button1 ? kLButton : event.button == Button2 ? kMButton : kRButton;
    // The state holds the buttons down before this event; the event's own button matters here.
    int32_t bits = (state() & ~(kLButton | kMButton | kRButton)) | button;
    if (press) {
        const bool doubleClick = event.button == lastPressButton && event.time - lastPressTime < kDoubleClickMs &&
                                 std::abs(event.x - lastPressX) <= kDoubleClickDistance &&
                                 std::abs(event.y - lastPressY) <= kDoubleClickDistance;
        if (doubleClick) bits |= kDoubleClick;
        lastPressTime = doubleClick ? 0 : event.time;
        lastPressButton = event.button;
        lastPressX = event.x;
        lastPressY = event.y;
        frame.onMouseDown(where, CButtonState(bits));
    } else frame.onMouseUp(where, CButtonState(bits));
}

void X11Frame::onKey(XKeyEvent& event, bool press) {
    char text[16];
    KeySym keySym = NoSymbol;
    XLookupString(&event, text, sizeof(text), &keySym, nullptr);
    VstKeyCode code;
    static const std::pair<KeySym, uint8_t> virtualKeys[] = {
        {XK_BackSpace, VKEY_BACK}, {XK_Tab, VKEY_TAB},   {XK_Return, VKEY_RETURN}, {XK_Escape, VKEY_ESCAPE},
        {XK_End, VKEY_END},        {XK_Home, VKEY_HOME}, {XK_Left, VKEY_LEFT},     {XK_Up, VKEY_UP},
        {XK_Right, VKEY_RIGHT},    {XK_Down, VKEY_DOWN}, {XK_Delete, VKEY_DELETE}, {XK_KP_Enter, VKEY_ENTER},
    };
    for (const auto& [sym, virt] : virtualKeys) {
        if (sym == keySym) code.virt = virt;
    }
    if (code.virt == 0) {
        if ((keySym >= 0x20 && keySym <= 0x7e) || (keySym >= 0xa0 && keySym <= 0xff))
            code.character = static_cast<int32_t>(keySym);
        else if ((keySym & 0xff000000) == 0x01000000) code.character = static_cast<int32_t>(keySym & 0x00ffffff);
        else if (keySym >= XK_KP_0 && keySym <= XK_KP_9)
            code.character = static_cast<int32_t>('0' + (keySym - XK_KP_0));
        else if (keySym == XK_KP_Decimal) code.character = '.';
        else return;
    }
    if (event.state & ShiftMask) code.modifier |= MODIFIER_SHIFT;
    if (event.state & ControlMask) code.modifier |= MODIFIER_CONTROL;
    if (event.state & Mod1Mask) code.modifier |= MODIFIER_ALTERNATE;
    if (press) frame.onKeyDown(code);
    else frame.onKeyUp(code);
}

}  // namespace

std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame& frame, uintptr_t parent, IRunLoop* runLoop, int width,
                                                    int height) {
    if (parent == 0) return nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    XSetWindowAttributes attributes{};
    // No background: the frame paints every pixel, and the server must not clear before it does.
    attributes.background_pixmap = None;
    attributes.event_mask = kEventMask;
    // A bad parent id must fail the open, not end the process through Xlib's default handler.
    Window window = 0;
    const bool created = withoutFatalErrors(display, [&] {
        window = XCreateWindow(display, static_cast<Window>(parent), 0, 0, static_cast<unsigned>(std::max(width, 1)),
                               static_cast<unsigned>(std::max(height, 1)), 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
    });
    if (!created) {
        XCloseDisplay(display);
        return nullptr;
    }
    return std::make_unique<X11Frame>(frame, display, window, runLoop, width, height);
}

std::shared_ptr<void> announceXEmbed() {
    static std::weak_ptr<Display> shared;
    if (std::shared_ptr<Display> held = shared.lock()) return held;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return nullptr;
    char infoName[] = "_XEMBED_INFO";
    char messageName[] = "_XEMBED";
    char* names[] = {infoName, messageName};
    Atom atoms[2] = {None, None};
    XInternAtoms(display, names, 2, False, atoms);
    XSync(display, False);
    std::shared_ptr<Display> held(display, XCloseDisplay);
    shared = held;
    return held;
}

}  // namespace X11
}  // namespace VSTGUI
