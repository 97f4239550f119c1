// A periodic timer that runs on the toolkit's run loop.
#pragma once

#include "ui/Base.h"

#include <functional>
#include <memory>

namespace VSTGUI {

class CVSTGUITimer : public CBaseObject {
public:
    using CallbackFunc = std::function<void(CVSTGUITimer*)>;

    /// The message sent to the target object on every tick: "timer fired".
    static IdStringPtr kMsgTimer;

    /// Sends kMsgTimer to `timerObject` (not owned) every `fireTime` milliseconds once started.
    CVSTGUITimer(CBaseObject* timerObject, uint32_t fireTime = 100, bool doStart = false);
    /// Calls `callback` every `fireTime` milliseconds once started.
    CVSTGUITimer(CallbackFunc callback, uint32_t fireTime = 100, bool doStart = true);
    ~CVSTGUITimer() override;

    bool start();
    bool stop();
    /// Changes the period; a running timer restarts with it.
    bool setFireTime(uint32_t newFireTime);
    uint32_t getFireTime() const { return fireTime; }
    bool isRunning() const { return running; }
    /// One tick: what the run loop calls each period.
    void fire();

private:
    class Handler;
    std::unique_ptr<Handler> handler;
    CBaseObject* target{nullptr};
    CallbackFunc callback;
    uint32_t fireTime;
    bool running{false};
};

}  // namespace VSTGUI
