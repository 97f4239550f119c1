/*
 * Runs CVSTGUITimer on the toolkit's run loop. Each timer owns a Handler that the run loop calls,
 * and start and stop register and unregister it through X11::RunLoop. Each tick goes to the
 * callback if one was given, otherwise to the target as kMsgTimer.
 */
#include "ui/Timer.h"

#include "ui/RunLoop.h"

namespace VSTGUI {

class CVSTGUITimer::Handler : public X11::ITimerHandler {
public:
    explicit Handler(CVSTGUITimer& t) : timer(t) {}
    // Forwards the run loop's tick to the owning timer.
    void onTimer() override { timer.fire(); }

private:
    CVSTGUITimer& timer;
};

IdStringPtr CVSTGUITimer::kMsgTimer = "timer fired";

CVSTGUITimer::CVSTGUITimer(CBaseObject* timerObject, uint32_t time, bool doStart)
    : handler(std::make_unique<Handler>(*this)), target(timerObject), fireTime(time) {
    if (doStart) start();
}

CVSTGUITimer::CVSTGUITimer(CallbackFunc func, uint32_t time, bool doStart)
    : handler(std::make_unique<Handler>(*this)), callback(std::move(func)), fireTime(time) {
    if (doStart) start();
}

// Unregisters the handler before the unique_ptr destroys it.
CVSTGUITimer::~CVSTGUITimer() { stop(); }

bool CVSTGUITimer::start() {
    // A second start registers nothing and returns false.
    if (running) return false;
    running = true;
    X11::RunLoop::startTimer(handler.get(), fireTime);
    return true;
}

bool CVSTGUITimer::stop() {
    if (!running) return false;
    running = false;
    X11::RunLoop::stopTimer(handler.get());
    return true;
}

bool CVSTGUITimer::setFireTime(uint32_t newFireTime) {
    if (newFireTime == fireTime) return false;
    fireTime = newFireTime;
    if (running) {
        // The interval is passed only at registration, so a running timer re-registers to pick up
        // the new one.
        stop();
        start();
    }
    return true;
}

void CVSTGUITimer::fire() {
    // The target may release this timer from inside its callback.
    SharedPointer<CVSTGUITimer> keepAlive(this);
    if (callback) callback(this);
    else if (target) target->notify(this, kMsgTimer);
}

}  // namespace VSTGUI
