/*
 * Embeds a VST3 IPlugView in a top-level X11 window and drives it until the user closes the
 * window, `afterMs` passes or the tick callback answers false. runPlugViewWindow checks that the
 * view supports X11 embedding, opens the display and builds a PlugViewWindow on the stack. The
 * constructor creates, maps and waits for the window, then hands the display's connection to the
 * run loop. run() sets the frame, attaches and passes the content scale, then loops on the run
 * loop, while onFDIsSet drains X events into `closed` or key calls and resizeView resizes the
 * window before calling onSize. Teardown removes the view, then the destructor unregisters and
 * destroys the window before the display is closed.
 */
#include "host/window/PlugViewWindow.h"

#include "host/window/Screenshot.h"
#include "host/window/ViewContract.h"
#include "host/window/X11RunLoop.h"

#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "sdk/KeyCodes.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace Cobalt::Host {
namespace {

using namespace Steinberg;

/// A key event of the host's window as onKeyDown takes it: the character (UTF-16), the VST3 key
/// code of keys without one, the modifiers. False for keys a view has no use for (bare modifiers).
bool viewKey(XKeyEvent& event, char16& key, int16& keyCode, int16& modifiers) {
    // Keysyms with no character map to VST3 virtual key codes; each keysym appears once, so the
    // scan finds at most one match.
    static const std::pair<KeySym, int16> virtualKeys[] = {
        {XK_BackSpace, KEY_BACK}, {XK_Tab, KEY_TAB},
        {XK_Return, KEY_RETURN},  {XK_Escape, KEY_ESCAPE},
        {XK_End, KEY_END},        {XK_Home, KEY_HOME},
        {XK_Left, KEY_LEFT},      {XK_Up, KEY_UP},
        {XK_Right, KEY_RIGHT},    {XK_Down, KEY_DOWN},
        {XK_Delete, KEY_DELETE},  {XK_KP_Enter, KEY_ENTER},
        {XK_Page_Up, KEY_PAGEUP}, {XK_Page_Down, KEY_PAGEDOWN},
        {XK_Insert, KEY_INSERT},  {XK_space, KEY_SPACE},
    };
    char text[16];
    KeySym symbol = NoSymbol;
    // Only the keysym, with Shift and Lock already applied, is used; the text buffer is ignored.
    XLookupString(&event, text, sizeof(text), &symbol, nullptr);
    key = 0;
    keyCode = 0;
    for (const auto& [x11, vst] : virtualKeys)
        if (symbol == x11) keyCode = vst;
    // Space is the one key that gets both a character and a key code.
    if (symbol == XK_space) key = ' ';
    else if (keyCode == 0) {
        // Latin-1 keysyms equal their character code, so XK_a (0x61) gives 'a'. Unicode keysyms
        // carry the code point under the 0x01000000 prefix and only BMP ones fit a char16:
        // 0x010020ac gives 0x20ac. Keypad digits become KEY_NUMPAD0 plus the digit. Anything else,
        // such as a bare Shift, returns false before modifiers are touched.
        if ((symbol >= 0x20 && symbol <= 0x7e) || (symbol >= 0xa0 && symbol <= 0xff)) key = static_cast<char16>(symbol);
        else if ((symbol & 0xff000000) == 0x01000000 && (symbol & 0x00ffffff) < 0x10000)
            key = static_cast<char16>(symbol & 0xffff);
        else if (symbol >= XK_KP_0 && symbol <= XK_KP_9) keyCode = static_cast<int16>(KEY_NUMPAD0 + (symbol - XK_KP_0));
        else if (symbol == XK_KP_Decimal) keyCode = KEY_DECIMAL;
        else return false;
    }
    modifiers = 0;
    if (event.state & ShiftMask) modifiers |= kShiftKey;
    // Control is passed as kCommandKey and Mod1 as kAlternateKey.
    if (event.state & ControlMask) modifiers |= kCommandKey;
    if (event.state & Mod1Mask) modifiers |= kAlternateKey;
    return true;
}

/// Period of the looks at the view's size and window.
constexpr double kContractCheckMs = 50.;

/// The window, the host's IPlugFrame (which also answers IRunLoop), and its own X events.
class PlugViewWindow final : public IPlugFrame, public Linux::IEventHandler, public PlugViewWindowSession {
public:
    PlugViewWindow(Display* d, IPlugView* v, const PlugViewWindowOptions& o);
    ~PlugViewWindow();

    int run();

    // IPlugFrame
    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* newSize) override;
    // IEventHandler (the host's own connection)
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor fd) override;
    // FUnknown: lives on the stack for the whole run, so the count is only for form.
    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // PlugViewWindowSession
    unsigned long windowId() const override { return window; }
    // Counted from `started`, which run() sets only once the view has attached.
    double elapsedMs() const override {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    int width() const override { return currentWidth; }
    int height() const override { return currentHeight; }
    bool saveScreenshot(const std::string& path) override;
    X11RunLoop& runLoop() override { return *loop; }
    const std::vector<std::string>& contractViolations() const override { return contract->violations(); }

private:
    void setSize(int w, int h);
    void settle();
    void passContentScale();

    Display* display;
    IPlugView* view;
    // A reference: the caller's options must outlive the window, as they do in runPlugViewWindow.
    const PlugViewWindowOptions& options;
    // Created with new in the constructor and given up with release() in the destructor.
    X11RunLoop* loop;
    Window window{0};
    std::unique_ptr<ViewContract> contract;
    Atom deleteAtom{0};
    // Used when the view's getSize fails or reports a non-positive size.
    int currentWidth{400};
    int currentHeight{300};
    // Set by onFDIsSet and polled by the loop in run().
    bool closed{false};
    std::chrono::steady_clock::time_point started;
};

PlugViewWindow::PlugViewWindow(Display* d, IPlugView* v, const PlugViewWindowOptions& o)
    : display(d), view(v), options(o), loop(new X11RunLoop) {
    ViewRect rect;
    if (view->getSize(&rect) == kResultOk && rect.getWidth() > 0 && rect.getHeight() > 0) {
        currentWidth = rect.getWidth();
        currentHeight = rect.getHeight();
    }
    const int screen = DefaultScreen(display);
    window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, static_cast<unsigned>(currentWidth),
                                 static_cast<unsigned>(currentHeight), 0, BlackPixel(display, screen),
                                 BlackPixel(display, screen));
    XStoreName(display, window, options.title.c_str());
    // With WM_DELETE_WINDOW registered, closing arrives as a ClientMessage that onFDIsSet turns
    // into `closed`.
    deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteAtom, 1);
    // Keys typed into the host's window go to the view through onKeyDown and onKeyUp.
    XSelectInput(display, window, StructureNotifyMask | KeyPressMask | KeyReleaseMask);
    contract = std::make_unique<ViewContract>(display, window, view);
    setSize(currentWidth, currentHeight);
    // Redirected before mapping, so the server keeps the window's contents from the start.
    keepWindowContents(display, window);
    XMapWindow(display, window);
    // Wait until the window is on screen, so the view's child window shows at once.
    XEvent event;
    // Blocks; StructureNotifyMask makes MapNotify arrive, and events queued before it are dropped.
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    loop->registerEventHandler(this, ConnectionNumber(display));
}

PlugViewWindow::~PlugViewWindow() {
    // The handler is unregistered before the loop is released, and XSync makes the destroy reach
    // the server before runPlugViewWindow closes the display.
    loop->unregisterEventHandler(this);
    loop->release();
    XDestroyWindow(display, window);
    XSync(display, False);
}

void PlugViewWindow::setSize(int w, int h) {
    // X rejects zero-sized windows, so a 0×0 request becomes 1×1.
    currentWidth = std::max(w, 1);
    currentHeight = std::max(h, 1);
    // The view decides its size; the window manager must not offer resizing.
    XSizeHints hints{};
    // Equal minimum and maximum pin the window to the view's size.
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = currentWidth;
    hints.min_height = hints.max_height = currentHeight;
    XSetWMNormalHints(display, window, &hints);
    XResizeWindow(display, window, static_cast<unsigned>(currentWidth), static_cast<unsigned>(currentHeight));
    XFlush(display);
}

tresult PLUGIN_API PlugViewWindow::resizeView(IPlugView* resized, ViewRect* newSize) {
    if (resized != view || newSize == nullptr) return kInvalidArgument;
    // The view's rect is copied; `given` starts as that copy and goes through sizeGiven before
    // onSize.
    const ViewRect requested = *newSize;
    contract->resizeRequested(requested);
    // The host's window first, then the view, which may resize its own window only now.
    setSize(requested.getWidth(), requested.getHeight());
    // XSync makes the server apply the resize before the view resizes its child window.
    XSync(display, False);
    ViewRect given = requested;
    contract->sizeGiven(given);
    view->onSize(&given);
    return kResultTrue;
}

void PLUGIN_API PlugViewWindow::onFDIsSet(Linux::FileDescriptor) {
    // Readiness of the connection's descriptor is reported once, so every buffered event is
    // drained here.
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom) closed = true;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == window) closed = true;
        else if (event.type == KeyPress || event.type == KeyRelease) {
            char16 key = 0;
            int16 keyCode = 0, modifiers = 0;
            // Keys viewKey rejects reach neither onKeyDown nor onKeyUp.
            if (!viewKey(event.xkey, key, keyCode, modifiers)) continue;
            if (event.type == KeyPress) view->onKeyDown(key, keyCode, modifiers);
            else view->onKeyUp(key, keyCode, modifiers);
        }
    }
}

tresult PLUGIN_API PlugViewWindow::queryInterface(const TUID queried, void** object) {
    // No addRef is taken because the reference count is fixed.
    if (FUnknownPrivate::iidEqual(queried, IPlugFrame::iid.toTUID()) ||
        FUnknownPrivate::iidEqual(queried, FUnknown::iid.toTUID())) {
        *object = static_cast<IPlugFrame*>(this);
        return kResultOk;
    }
    // Plug-ins find the host's run loop by asking the plug frame for it.
    if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid.toTUID())) return loop->queryInterface(queried, object);
    *object = nullptr;
    return kNoInterface;
}

void PlugViewWindow::settle() {
    // Let the view finish pending redraws (they arrive on its own connection) before capturing.
    for (int i = 0; i < 5; ++i) loop->runOnce(10);
    XSync(display, False);
}

bool PlugViewWindow::saveScreenshot(const std::string& path) {
    settle();
    return saveWindowScreenshot(display, window, path);
}

void PlugViewWindow::passContentScale() {
    // The default 1 is compared exactly and skips the call altogether.
    if (options.contentScale == 1.) return;
    IPlugViewContentScaleSupport* scaling = nullptr;
    // The interface obtained here is released at the end; on failure nothing was obtained, so
    // nothing is released.
    if (view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)) != kResultOk ||
        scaling == nullptr) {
        if (options.onNote) options.onNote("the view takes no content scale factor (no IPlugViewContentScaleSupport)");
        return;
    }
    // Any answer other than kResultTrue, kResultFalse included, is reported as a refusal.
    if (scaling->setContentScaleFactor(static_cast<IPlugViewContentScaleSupport::ScaleFactor>(options.contentScale)) !=
            kResultTrue &&
        options.onNote)
        options.onNote("the view refused the content scale factor");
    scaling->release();
}

int PlugViewWindow::run() {
    // The frame is set before attached() so the view can already call resizeView while attaching.
    view->setFrame(this);
    contract->attaching(ViewRect(0, 0, currentWidth, currentHeight));
    // On failure the frame is cleared and removed() is not called.
    if (view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
        view->setFrame(nullptr);
        return 2;
    }
    started = std::chrono::steady_clock::now();
    // Hosts pass the screen's scale factor right after attaching.
    passContentScale();
    // Deadlines advance by fixed periods, so late wake-ups do not drift; a deadline already passed
    // gives a negative wait, clamped to 0.
    double nextTick = options.tickMs;
    double nextCheck = kContractCheckMs;
    int result = 0;
    while (!closed) {
        const double now = elapsedMs();
        // The screenshot is taken only on this timeout path, not when the user closes or onTick
        // stops the run.
        if (options.afterMs >= 0 && now >= options.afterMs) {
            if (!options.screenshotPath.empty() && !saveScreenshot(options.screenshotPath)) result = 3;
            break;
        }
        // The loop sleeps until an event, a timer, a tick, a look at the view or the end.
        double wait = std::min(options.onTick ? nextTick - now : 1000., nextCheck - now);
        if (options.afterMs >= 0) wait = std::min(wait, options.afterMs - now);
        loop->runOnce(static_cast<int>(std::ceil(std::max(0., wait))));
        if (elapsedMs() >= nextCheck) {
            nextCheck += kContractCheckMs;
            contract->check(elapsedMs());
        }
        if (options.onTick && elapsedMs() >= nextTick) {
            nextTick += options.tickMs;
            if (!options.onTick(*this)) break;
        }
    }
    // The view finishes pending redraws before the contract's final check and before removed().
    settle();
    contract->finish();
    view->removed();
    view->setFrame(nullptr);
    // 4 is returned only if the screenshot did not already fail with 3.
    if (result == 0 && !contract->violations().empty()) result = 4;
    return result;
}

}  // namespace

int runPlugViewWindow(Steinberg::IPlugView* view, const PlugViewWindowOptions& options,
                      std::vector<std::string>* violations) {
    // Both checks return 2 before any display is opened.
    if (view == nullptr) return 2;
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) return 2;
    // A null name makes Xlib use the DISPLAY environment variable.
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    int result;
    {
        // The block makes the window's destructor run before XCloseDisplay; violations are copied
        // while the contract still exists.
        PlugViewWindow window(display, view, options);
        result = window.run();
        if (violations) *violations = window.contractViolations();
    }
    XCloseDisplay(display);
    return result;
}

}  // namespace Cobalt::Host
