// Timers on the toolkit's run loop, and tooltips that use one.
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace UiTest {
namespace {

// Keeps the sender of each "timer fired" message, so the test can check that the timer itself sent
// it.
class TickCounter : public CBaseObject {
public:
    CMessageResult notify(CBaseObject* sender, IdStringPtr message) override {
        if (std::string(message) == "timer fired") senders.push_back(sender);
        return kMessageNotified;
    }
    std::vector<CBaseObject*> senders;
};

TEST(Timer, RegistersWithTheRunLoopWhileRunning) {
    TickCounter target;
    // Created with false, the timer is not running until start; compare `later`, which is created
    // with true and registers without a start call.
    auto timer = owned(new CVSTGUITimer(&target, 100, false));
    timer->start();
    {
        // A loop that appears after the timer started picks it up.
        ScopedRunLoop scope;
        // The timer was started before any loop existed, and it registers once this loop becomes
        // current.
        ASSERT_EQ(scope.loop->timers.size(), 1u);
        EXPECT_EQ(scope.loop->timers.begin()->second, 100u);
        scope.loop->fireTimers();
        ASSERT_EQ(target.senders.size(), 1u);
        EXPECT_EQ(target.senders[0], timer.get());

        // Changing the interval while running replaces the registration instead of adding a second
        // one.
        timer->setFireTime(50);
        ASSERT_EQ(scope.loop->timers.size(), 1u);
        EXPECT_EQ(scope.loop->timers.begin()->second, 50u);
        timer->stop();
        EXPECT_TRUE(scope.loop->timers.empty());
        EXPECT_EQ(scope.loop->fireTimers(), 0);
        // Restarted just before the scope ends, so the loop's exit must drop it.
        timer->start();
    }
    // The loop went away: nothing may stay registered with it.
    TickCounter other;
    auto later = owned(new CVSTGUITimer(&other, 10, true));
    ScopedRunLoop scope;
    // Both running timers register with the new loop.
    EXPECT_EQ(scope.loop->timers.size(), 2u);
    // Dropping the last reference destroys the timer, and its registration must go with it.
    timer = nullptr;
    EXPECT_EQ(scope.loop->timers.size(), 1u) << "a destroyed timer unregisters itself";
}

TEST(Tooltip, AppearsAfterTheDelayAndGoesOnClick) {
    ScopedRunLoop scope;
    FixtureFrame fixture;
    // Sets a 700 ms tooltip delay, which the hover below must schedule as a timer.
    fixture.frame->enableTooltips(true, 700);
    auto* label = dynamic_cast<CTextLabel*>(fixture.frame->getViewAt(CPoint(20., 75.), true));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->getTooltipText(), "the input gain");

    // (30, 103) lies just below the 15-high label that starts at y 70, where the tooltip is drawn.
    const CPoint probe(30., 75. + 18. + 10.);
    const CColor before = fixture.frame->renderOffscreen()->getPixel(30, 103);
    mouseMove(fixture.frame, CPoint(20., 75.), 1., 0);
    // Hovering registers exactly one timer with the 700 ms delay.
    ASSERT_EQ(scope.loop->timers.size(), 1u);
    EXPECT_EQ(scope.loop->timers.begin()->second, 700u);
    EXPECT_EQ(fixture.frame->renderOffscreen()->getPixel(30, 103), before) << "not before the delay";
    scope.loop->fireTimers();
    EXPECT_EQ(fixture.frame->renderOffscreen()->getPixel(static_cast<int32_t>(probe.x), static_cast<int32_t>(probe.y)),
              CColor(255, 255, 225));
    EXPECT_TRUE(scope.loop->timers.empty()) << "the delay timer fires once";
    // Clicking the label must hide the tooltip, restoring the pixel seen before the hover.
    click(fixture.frame, CPoint(20., 75.), 1.);
    EXPECT_EQ(fixture.frame->renderOffscreen()->getPixel(30, 103), before);
}

}  // namespace
}  // namespace UiTest
