#include "host/window/ViewContract.h"

#include <X11/Xatom.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Cobalt::Host {
namespace {

using namespace Steinberg;

// XEmbed (freedesktop.org): the messages an embedder sends.
constexpr long kXEmbedEmbeddedNotify = 0;
constexpr long kXEmbedWindowActivate = 1;
/// How long a view may take to show its window after attached returns.
constexpr double kSettleMs = 500.;
/// How long the view's window may take at the end to reach the agreed size: its requests pass the
/// X server after the pictures it sent before them, which can take a while on a busy server.
constexpr auto kWindowSettle = std::chrono::milliseconds(2000);

void sendXEmbed(Display* display, Window to, long message, long detail, long data1, long data2) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = to;
    event.xclient.message_type = XInternAtom(display, "_XEMBED", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = message;
    event.xclient.data.l[2] = detail;
    event.xclient.data.l[3] = data1;
    event.xclient.data.l[4] = data2;
    XSendEvent(display, to, False, NoEventMask, &event);
}

}  // namespace

std::string sizeText(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

ViewContract::ViewContract(Display* d, Window p, IPlugView* v) : display(d), parent(p), view(v) {}

void ViewContract::violate(const std::string& kind, const std::string& message) {
    if (std::find(kinds.begin(), kinds.end(), kind) != kinds.end()) return;
    kinds.push_back(kind);
    broken.push_back(message);
}

Window ViewContract::findViewWindow(bool& carriesInfo) const {
    carriesInfo = false;
    Window root = 0, parentOfParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &parentOfParent, &children, &count)) return 0;
    Window found = count > 0 ? children[0] : 0;
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    for (unsigned int i = 0; i < count && !carriesInfo; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], info, 0, 2, False, AnyPropertyType, &type, &format, &items, &after,
                               &data) == Success &&
            type != None && format == 32 && items >= 2) {
            carriesInfo = true;
            found = children[i];
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return found;
}

bool ViewContract::windowSize(int& width, int& height) const {
    if (viewWindow == 0) return false;
    Window root = 0;
    int x = 0, y = 0;
    unsigned int w = 0, h = 0, border = 0, depth = 0;
    if (!XGetGeometry(display, viewWindow, &root, &x, &y, &w, &h, &border, &depth)) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

void ViewContract::lookForXEmbed(bool final) {
    if (xembedChecked) return;
    XSync(display, False);
    bool carriesInfo = false;
    viewWindow = findViewWindow(carriesInfo);
    if (!carriesInfo && !final) return;
    xembedChecked = true;
    if (viewWindow == 0) {
        violate("window", "the view made no window in the host's window");
        return;
    }
    if (!carriesInfo) {
        violate("xembed", "the view's window carries no _XEMBED_INFO (the window must support XEmbed)");
        return;
    }
    // As an embedder: announce the embedding and that the host's window is active.
    sendXEmbed(display, viewWindow, kXEmbedEmbeddedNotify, 0, static_cast<long>(parent), 0);
    sendXEmbed(display, viewWindow, kXEmbedWindowActivate, 0, 0, 0);
    XFlush(display);
}

void ViewContract::attaching(const ViewRect& size) {
    agreed = size;
    agreedSizes.assign(1, size);
}

void ViewContract::resizeRequested(const ViewRect& requested) {
    ViewRect answered{};
    view->getSize(&answered);
    if (answered.getWidth() != agreed.getWidth() || answered.getHeight() != agreed.getHeight())
        violate("early-size", "getSize answered " + sizeText(answered.getWidth(), answered.getHeight()) +
                                  " before onSize, while the host's window was " +
                                  sizeText(agreed.getWidth(), agreed.getHeight()) + " (asked for " +
                                  sizeText(requested.getWidth(), requested.getHeight()) + ")");
    XSync(display, False);
    if (viewWindow == 0) lookForXEmbed(false);
    // A window that already has a size the host never gave was resized before the host agreed.
    // (One that still shows an older size is late, not early: the server may not have reached its
    // resize yet, queued behind the pictures it sent before.)
    int width = 0, height = 0;
    const auto given = [&](int w, int h) {
        return std::any_of(agreedSizes.begin(), agreedSizes.end(),
                           [&](const ViewRect& r) { return r.getWidth() == w && r.getHeight() == h; });
    };
    if (!given(requested.getWidth(), requested.getHeight()) && windowSize(width, height) &&
        width == requested.getWidth() && height == requested.getHeight())
        violate("early-window", "the view resized its window to " + sizeText(width, height) +
                                    " before the host agreed (resizeView asked for it while the host's window was " +
                                    sizeText(agreed.getWidth(), agreed.getHeight()) + ")");
}

void ViewContract::sizeGiven(const ViewRect& given) {
    agreed = given;
    agreedSizes.push_back(given);
}

void ViewContract::check(double elapsedMs) {
    lookForXEmbed(elapsedMs >= kSettleMs);
    ViewRect answered{};
    view->getSize(&answered);
    if (answered.getWidth() != agreed.getWidth() || answered.getHeight() != agreed.getHeight())
        violate("size-drift", "getSize answers " + sizeText(answered.getWidth(), answered.getHeight()) +
                                  " in a window of " + sizeText(agreed.getWidth(), agreed.getHeight()) +
                                  " that the host gave with onSize");
}

void ViewContract::finish() {
    lookForXEmbed(true);
    check(kSettleMs);
    // The view's window ends at the size the host gave last, in the same whole pixels.
    int width = 0, height = 0;
    const auto deadline = std::chrono::steady_clock::now() + kWindowSettle;
    for (;;) {
        XSync(display, False);
        if (!windowSize(width, height) || (width == agreed.getWidth() && height == agreed.getHeight())) return;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    violate("window-size", "the view's window is " + sizeText(width, height) + " where the host gave " +
                               sizeText(agreed.getWidth(), agreed.getHeight()) + " with onSize");
}

}  // namespace Cobalt::Host
