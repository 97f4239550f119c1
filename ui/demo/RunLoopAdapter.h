// Offers a host's Steinberg::Linux::IRunLoop to the toolkit as its X11::IRunLoop.
// This is what an editor does with the run loop it gets from its IPlugFrame.
#pragma once

#include "ui/RunLoop.h"

#include "pluginterfaces/gui/iplugview.h"

#include <vector>

namespace Cobalt::UiDemo {

class RunLoopAdapter final : public VSTGUI::ReferenceCounted<VSTGUI::X11::IRunLoop> {
public:
    /// Keeps a reference to the host's loop until destroyed.
    explicit RunLoopAdapter(Steinberg::Linux::IRunLoop* hostLoop);
    ~RunLoopAdapter() override;

    bool registerEventHandler(int fd, VSTGUI::X11::IEventHandler* handler) override;
    bool unregisterEventHandler(VSTGUI::X11::IEventHandler* handler) override;
    bool registerTimer(uint64_t intervalMs, VSTGUI::X11::ITimerHandler* handler) override;
    bool unregisterTimer(VSTGUI::X11::ITimerHandler* handler) override;

private:
    class EventBridge;
    class TimerBridge;

    Steinberg::Linux::IRunLoop* host;
    std::vector<EventBridge*> events;
    std::vector<TimerBridge*> timers;
};

}  // namespace Cobalt::UiDemo
