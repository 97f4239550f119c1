/*
 * Lets the toolkit use the host's run loop. Each toolkit handler that is registered gets a bridge
 * object that implements the host's handler interface and forwards its calls to the handler.
 * Bridges are reference counted: the adapter holds one reference per bridge in events or timers
 * and drops it on unregister, on a failed registration or on destruction. The host loop itself is
 * referenced for the adapter's whole lifetime.
 */
#include "ui/demo/RunLoopAdapter.h"

#include <algorithm>
#include <atomic>

namespace Cobalt::UiDemo {

using namespace Steinberg;

namespace {

/// Reference counting and interface lookup for one host-facing handler interface.
template <typename Interface>
class HandlerObject : public Interface {
public:
    // Answers only for the handler interface and FUnknown, adding a reference for the caller; any
    // other query gets null and kNoInterface.
    tresult PLUGIN_API queryInterface(const TUID queried, void** object) override {
        if (FUnknownPrivate::iidEqual(queried, Interface::iid.toTUID()) ||
            FUnknownPrivate::iidEqual(queried, FUnknown::iid.toTUID())) {
            addRef();
            *object = static_cast<Interface*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return ++references; }
    uint32 PLUGIN_API release() override {
        const uint32 left = --references;
        // The destructor is protected, so the last release is the only way the object gets
        // deleted.
        if (left == 0) delete this;
        return left;
    }

protected:
    virtual ~HandlerObject() = default;

private:
    // Starts at 1, which is the reference belonging to the code that created the object with new.
    std::atomic<uint32> references{1};
};

}  // namespace

class RunLoopAdapter::EventBridge final : public HandlerObject<Linux::IEventHandler> {
public:
    explicit EventBridge(VSTGUI::X11::IEventHandler* h) : handler(h) {}
    void PLUGIN_API onFDIsSet(Linux::FileDescriptor) override { handler->onEvent(); }
    VSTGUI::X11::IEventHandler* handler;
};

class RunLoopAdapter::TimerBridge final : public HandlerObject<Linux::ITimerHandler> {
public:
    explicit TimerBridge(VSTGUI::X11::ITimerHandler* h) : handler(h) {}
    void PLUGIN_API onTimer() override { handler->onTimer(); }
    VSTGUI::X11::ITimerHandler* handler;
};

RunLoopAdapter::RunLoopAdapter(Linux::IRunLoop* hostLoop) : host(hostLoop) { host->addRef(); }

// Every bridge is unregistered from the host before its reference is dropped, and the host loop is
// released last.
RunLoopAdapter::~RunLoopAdapter() {
    for (EventBridge* bridge : events) {
        host->unregisterEventHandler(bridge);
        bridge->release();
    }
    for (TimerBridge* bridge : timers) {
        host->unregisterTimer(bridge);
        bridge->release();
    }
    host->release();
}

bool RunLoopAdapter::registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) {
    auto* bridge = new EventBridge(handler);
    // Only kResultTrue counts as success. On any other result the adapter drops its reference and
    // reports failure.
    if (host->registerEventHandler(bridge, fd) != kResultTrue) {
        bridge->release();
        return false;
    }
    events.push_back(bridge);
    return true;
}

bool RunLoopAdapter::unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) {
    // Removes the first bridge for this handler. If the same handler was registered twice, each
    // call removes only one bridge.
    const auto it = std::find_if(events.begin(), events.end(), [handler](auto* b) { return b->handler == handler; });
    if (it == events.end()) return false;
    EventBridge* bridge = *it;
    events.erase(it);
    host->unregisterEventHandler(bridge);
    bridge->release();
    return true;
}

bool RunLoopAdapter::registerTimer(uint64_t intervalMs, VSTGUI::X11::ITimerHandler* handler) {
    auto* bridge = new TimerBridge(handler);
    // Same pattern as event handlers: only kResultTrue keeps the bridge; otherwise the adapter's
    // reference is dropped.
    if (host->registerTimer(bridge, intervalMs) != kResultTrue) {
        bridge->release();
        return false;
    }
    timers.push_back(bridge);
    return true;
}

bool RunLoopAdapter::unregisterTimer(VSTGUI::X11::ITimerHandler* handler) {
    const auto it = std::find_if(timers.begin(), timers.end(), [handler](auto* b) { return b->handler == handler; });
    if (it == timers.end()) return false;
    TimerBridge* bridge = *it;
    timers.erase(it);
    host->unregisterTimer(bridge);
    bridge->release();
    return true;
}

}  // namespace Cobalt::UiDemo
