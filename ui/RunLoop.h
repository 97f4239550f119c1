// The event loop the toolkit runs in: provided by the host (through the editor), never owned.
#pragma once

#include "ui/Base.h"
#include "ui/Frame.h"

#include <cstdint>

namespace VSTGUI {
namespace X11 {

/// Called when a registered file descriptor is readable.
class IEventHandler {
public:
    virtual ~IEventHandler() = default;
    virtual void onEvent() = 0;
};

/// Called each time a registered timer's interval has passed.
class ITimerHandler {
public:
    virtual ~ITimerHandler() = default;
    virtual void onTimer() = 0;
};

/// A host's run loop as the toolkit sees it.
class IRunLoop : public IReference {
public:
    virtual bool registerEventHandler(int fd, IEventHandler* handler) = 0;
    virtual bool unregisterEventHandler(IEventHandler* handler) = 0;
    virtual bool registerTimer(uint64_t intervalMs, ITimerHandler* handler) = 0;
    virtual bool unregisterTimer(ITimerHandler* handler) = 0;
};

/// Passed to CFrame::open on Linux.
struct FrameConfig : IPlatformFrameConfig {
    SharedPointer<IRunLoop> runLoop;
};

/// The toolkit's current run loop, shared by frames and timers.
class RunLoop {
public:
    /// Makes `runLoop` current (counted: each init needs one exit); timers already started
    /// are registered with it.
    static void init(IRunLoop* runLoop);
    /// Drops one init; the last one unregisters every timer from the loop and forgets it.
    static void exit();
    /// The current run loop or null.
    static IRunLoop* get();

    /// Registers a timer now or, without a run loop, as soon as one is current.
    static void startTimer(ITimerHandler* handler, uint64_t intervalMs);
    static void stopTimer(ITimerHandler* handler);
};

}  // namespace X11
}  // namespace VSTGUI
