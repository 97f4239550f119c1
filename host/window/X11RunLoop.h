// A poll-based run loop that offers Steinberg::Linux::IRunLoop to plug-in views.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <atomic>
#include <chrono>
#include <vector>

namespace Cobalt::Host {

/// Descriptors and timers registered by a plug-in, served on the thread that calls runOnce.
/// Handlers are not reference-counted: the plug-in unregisters them before releasing them.
class X11RunLoop final : public Steinberg::Linux::IRunLoop {
public:
    X11RunLoop() = default;
    virtual ~X11RunLoop() = default;

    Steinberg::tresult PLUGIN_API registerEventHandler(Steinberg::Linux::IEventHandler* handler,
                                                       Steinberg::Linux::FileDescriptor fd) override;
    Steinberg::tresult PLUGIN_API unregisterEventHandler(Steinberg::Linux::IEventHandler* handler) override;
    Steinberg::tresult PLUGIN_API registerTimer(Steinberg::Linux::ITimerHandler* handler,
                                                Steinberg::Linux::TimerInterval milliseconds) override;
    Steinberg::tresult PLUGIN_API unregisterTimer(Steinberg::Linux::ITimerHandler* handler) override;

    /// Waits at most `maxWaitMs` for a readable descriptor or a due timer, then calls every
    /// handler that is ready. Never spins: with nothing registered it just sleeps.
    void runOnce(int maxWaitMs);
    size_t eventHandlerCount() const { return handlers.size(); }
    size_t timerCount() const { return timers.size(); }

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID queried, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override;
    Steinberg::uint32 PLUGIN_API release() override;

private:
    using Clock = std::chrono::steady_clock;
    struct EventHandler {
        Steinberg::Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Steinberg::Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };

    bool hasHandler(Steinberg::Linux::IEventHandler* handler, int fd) const;
    Timer* findTimer(Steinberg::Linux::ITimerHandler* handler);

    std::vector<EventHandler> handlers;
    std::vector<Timer> timers;
    std::atomic<Steinberg::uint32> references{1};
};

}  // namespace Cobalt::Host
