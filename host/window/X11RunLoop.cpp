/*
 * Serves a plug-in's file descriptors and timers on whichever thread calls runOnce. Registration
 * fills two vectors. Each runOnce polls the descriptors, with a timeout cut short by the nearest
 * timer, then calls the handlers of ready descriptors and of due timers. Before each call the
 * handler is looked up again, so a callback may unregister itself or others during the pass. The
 * object deletes itself when its reference count, which starts at one, reaches zero.
 */
#include "host/window/X11RunLoop.h"

#include <poll.h>
#include <algorithm>
#include <cerrno>

namespace Cobalt::Host {

using namespace Steinberg;

tresult PLUGIN_API X11RunLoop::registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) {
    // One handler may register several descriptors, but the same handler and descriptor pair twice
    // is refused.
    if (handler == nullptr || fd < 0 || hasHandler(handler, fd)) return kInvalidArgument;
    handlers.push_back({handler, fd});
    return kResultTrue;
}

tresult PLUGIN_API X11RunLoop::unregisterEventHandler(Linux::IEventHandler* handler) {
    const auto before = handlers.size();
    // Removes every descriptor registered for this handler; kInvalidArgument only when there was
    // none.
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [handler](const EventHandler& h) { return h.handler == handler; }),
                   handlers.end());
    return handlers.size() != before ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API X11RunLoop::registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) {
    // A zero interval is refused, and each handler holds at most one timer; its first tick comes
    // one interval after registering.
    if (handler == nullptr || milliseconds == 0 || findTimer(handler)) return kInvalidArgument;
    const auto interval = std::chrono::milliseconds(milliseconds);
    timers.push_back({handler, interval, Clock::now() + interval});
    return kResultTrue;
}

tresult PLUGIN_API X11RunLoop::unregisterTimer(Linux::ITimerHandler* handler) {
    const auto before = timers.size();
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; }),
        timers.end());
    return timers.size() != before ? kResultTrue : kInvalidArgument;
}

bool X11RunLoop::hasHandler(Linux::IEventHandler* handler, int fd) const {
    return std::any_of(handlers.begin(), handlers.end(),
                       [&](const EventHandler& h) { return h.handler == handler && h.fd == fd; });
}

X11RunLoop::Timer* X11RunLoop::findTimer(Linux::ITimerHandler* handler) {
    const auto it =
        std::find_if(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; });
    return it == timers.end() ? nullptr : &*it;
}

void X11RunLoop::runOnce(int maxWaitMs) {
    auto now = Clock::now();
    auto wait = std::chrono::milliseconds(std::max(maxWaitMs, 0));
    for (const Timer& timer : timers) {
        // Rounding up keeps poll from waking a fraction early and finding nothing due: a timer due
        // in 2.3 ms gives a 3 ms wait, while an overdue one gives 0.
        const auto untilDue = std::chrono::ceil<std::chrono::milliseconds>(timer.due - now);
        wait = std::min(wait, std::max(untilDue, std::chrono::milliseconds(0)));
    }
    std::vector<pollfd> fds;
    for (const EventHandler& h : handlers) fds.push_back({h.fd, POLLIN, 0});
    const int ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (ready > 0) {
        // Copies: a handler may register or unregister others (or itself) while it runs.
        const std::vector<EventHandler> current(handlers);
        // fds was built from handlers in the same order, so fds[i] belongs to current[i];
        // hasHandler skips entries an earlier callback removed.
        for (size_t i = 0; i < current.size(); ++i) {
            if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) && hasHandler(current[i].handler, current[i].fd))
                current[i].handler->onFDIsSet(current[i].fd);
        }
    }
    now = Clock::now();
    const std::vector<Timer> dueTimers(timers);
    for (const Timer& t : dueTimers) {
        // Looked up again because an earlier onTimer may have unregistered this timer.
        Timer* timer = findTimer(t.handler);
        if (timer == nullptr || timer->due > now) continue;
        // A late tick is not repeated to catch up: the next one is a full interval away.
        timer->due += timer->interval;
        // Interval 10 ms, due 100, now 125: due moves to 110, which is still past, so it becomes
        // 135.
        if (timer->due <= now) timer->due = now + timer->interval;
        t.handler->onTimer();
    }
}

tresult PLUGIN_API X11RunLoop::queryInterface(const TUID queried, void** object) {
    if (FUnknownPrivate::iidEqual(queried, Linux::IRunLoop::iid.toTUID()) ||
        FUnknownPrivate::iidEqual(queried, FUnknown::iid.toTUID())) {
        addRef();
        *object = static_cast<Linux::IRunLoop*>(this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

uint32 PLUGIN_API X11RunLoop::addRef() { return ++references; }

uint32 PLUGIN_API X11RunLoop::release() {
    const uint32 left = --references;
    // After delete, only the local count is returned; no member is touched.
    if (left == 0) delete this;
    return left;
}

}  // namespace Cobalt::Host
