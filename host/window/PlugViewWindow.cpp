#include "host/window/PlugViewWindow.h"

#include "host/window/Screenshot.h"
#include "host/window/X11RunLoop.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace Cobalt::Host {
namespace {

using namespace Steinberg;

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
    double elapsedMs() const override {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    }
    int width() const override { return currentWidth; }
    int height() const override { return currentHeight; }
    bool saveScreenshot(const std::string& path) override;
    X11RunLoop& runLoop() override { return *loop; }

private:
    void setSize(int w, int h);
    void settle();

    Display* display;
    IPlugView* view;
    const PlugViewWindowOptions& options;
    X11RunLoop* loop;
    Window window{0};
    Atom deleteAtom{0};
    int currentWidth{400};
    int currentHeight{300};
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
    deleteAtom = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteAtom, 1);
    XSelectInput(display, window, StructureNotifyMask);
    setSize(currentWidth, currentHeight);
    XMapWindow(display, window);
    // Wait until the window is on screen, so the view's child window shows at once.
    XEvent event;
    do XNextEvent(display, &event);
    while (event.type != MapNotify);
    loop->registerEventHandler(this, ConnectionNumber(display));
}

PlugViewWindow::~PlugViewWindow() {
    loop->unregisterEventHandler(this);
    loop->release();
    XDestroyWindow(display, window);
    XSync(display, False);
}

void PlugViewWindow::setSize(int w, int h) {
    currentWidth = std::max(w, 1);
    currentHeight = std::max(h, 1);
    // The view decides its size; the window manager must not offer resizing.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = currentWidth;
    hints.min_height = hints.max_height = currentHeight;
    XSetWMNormalHints(display, window, &hints);
    XResizeWindow(display, window, static_cast<unsigned>(currentWidth), static_cast<unsigned>(currentHeight));
    XFlush(display);
}

tresult PLUGIN_API PlugViewWindow::resizeView(IPlugView* resized, ViewRect* newSize) {
    if (resized != view || newSize == nullptr) return kInvalidArgument;
    setSize(newSize->getWidth(), newSize->getHeight());
    view->onSize(newSize);
    return kResultTrue;
}

void PLUGIN_API PlugViewWindow::onFDIsSet(Linux::FileDescriptor) {
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == deleteAtom) closed = true;
        else if (event.type == DestroyNotify && event.xdestroywindow.window == window) closed = true;
    }
}

tresult PLUGIN_API PlugViewWindow::queryInterface(const TUID queried, void** object) {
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

int PlugViewWindow::run() {
    view->setFrame(this);
    if (view->attached(reinterpret_cast<void*>(window), kPlatformTypeX11EmbedWindowID) != kResultOk) {
        view->setFrame(nullptr);
        return 2;
    }
    started = std::chrono::steady_clock::now();
    double nextTick = options.tickMs;
    int result = 0;
    while (!closed) {
        const double now = elapsedMs();
        if (options.afterMs >= 0 && now >= options.afterMs) {
            if (!options.screenshotPath.empty() && !saveScreenshot(options.screenshotPath)) result = 3;
            break;
        }
        // Without a tick callback the loop sleeps until an event, a timer or the end.
        double wait = options.onTick ? nextTick - now : 1000.;
        if (options.afterMs >= 0) wait = std::min(wait, options.afterMs - now);
        loop->runOnce(static_cast<int>(std::ceil(std::max(0., wait))));
        if (options.onTick && elapsedMs() >= nextTick) {
            nextTick += options.tickMs;
            if (!options.onTick(*this)) break;
        }
    }
    view->removed();
    view->setFrame(nullptr);
    return result;
}

}  // namespace

int runPlugViewWindow(Steinberg::IPlugView* view, const PlugViewWindowOptions& options) {
    if (view == nullptr) return 2;
    if (view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID) != kResultTrue) return 2;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    int result;
    {
        PlugViewWindow window(display, view, options);
        result = window.run();
    }
    XCloseDisplay(display);
    return result;
}

}  // namespace Cobalt::Host
