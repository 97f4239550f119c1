/*
 * A process-wide list of timers is kept whether or not a run loop exists. init and exit are
 * counted, and the timers are registered with the loop while one is set. Starting a timer before
 * any loop exists is allowed: init registers the pending timers once a loop arrives.
 */
#include "ui/RunLoop.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace VSTGUI {
namespace X11 {
namespace {

struct State {
    SharedPointer<IRunLoop> loop;
    int initCount{0};
    std::vector<std::pair<ITimerHandler*, uint64_t>> timers;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

void RunLoop::init(IRunLoop* runLoop) {
    State& s = state();
    ++s.initCount;
    // Every call counts, but only the first non-null loop is kept; later loops are ignored until
    // the last exit.
    if (s.loop || runLoop == nullptr) return;
    s.loop = runLoop;
    for (const auto& [handler, interval] : s.timers) s.loop->registerTimer(interval, handler);
}

void RunLoop::exit() {
    State& s = state();
    // An exit without a matching init is ignored. Only the last exit unregisters the timers; they
    // stay in the list for a later init.
    if (s.initCount == 0 || --s.initCount > 0) return;
    if (s.loop) {
        for (const auto& timer : s.timers) s.loop->unregisterTimer(timer.first);
    }
    s.loop = nullptr;
}

IRunLoop* RunLoop::get() { return state().loop; }

void RunLoop::startTimer(ITimerHandler* handler, uint64_t intervalMs) {
    // Stopping first keeps at most one entry per handler, so restarting with a new interval
    // replaces the old one.
    stopTimer(handler);
    State& s = state();
    s.timers.emplace_back(handler, intervalMs);
    if (s.loop) s.loop->registerTimer(intervalMs, handler);
}

void RunLoop::stopTimer(ITimerHandler* handler) {
    State& s = state();
    const auto it =
        std::find_if(s.timers.begin(), s.timers.end(), [handler](const auto& timer) { return timer.first == handler; });
    if (it == s.timers.end()) return;
    s.timers.erase(it);
    if (s.loop) s.loop->unregisterTimer(handler);
}

}  // namespace X11
}  // namespace VSTGUI
