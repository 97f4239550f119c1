// Each control's mouse and keyboard behaviour through synthetic events sent to the frame,
// at the editor's smallest, normal and largest zoom.
#include "tests/ui/UiTestSupport.h"
#include "ui/OptionMenuPopup.h"

#include <gtest/gtest.h>
#include <cmath>

namespace UiTest {
namespace {

// Each test runs at every zoom of the instantiation. The mouse helpers take window pixels, so
// tests work in content points and convert them with window().
class ControlInput : public ::testing::TestWithParam<double> {
public:
    double zoom() const { return GetParam(); }
    /// Window pixels of a content point.
    CPoint window(const CPoint& content) const { return toWindow(content, zoom()); }
    void down(FixtureFrame& f, CPoint w, int32_t buttons = kLButton) { f.frame->onMouseDown(w, CButtonState(buttons)); }
    void move(FixtureFrame& f, CPoint w, int32_t buttons = kLButton) {
        f.frame->onMouseMoved(w, CButtonState(buttons));
    }
    void up(FixtureFrame& f, CPoint w, int32_t buttons = kLButton) { f.frame->onMouseUp(w, CButtonState(buttons)); }
    // True only when at least one change reached the controller and every change was flagged as
    // inside an edit, so an empty record fails.
    static bool allEditing(const RecordingController& c) {
        for (const auto& change : c.changes) {
            if (!change.editing) return false;
        }
        return !c.changes.empty();
    }
};

TEST_P(ControlInput, KnobDragsLinearlyInContentPixels) {
    struct Row {
        const char* name;
        int32_t buttons;
        double expectedChange;
    };
    // 30 window pixels up are 30 / zoom content pixels; the full range is 200 of them,
    // and shift makes it zoom-factor (10) times finer.
    const Row rows[] = {
        {"plain", kLButton, 30. / zoom() / 200.},
        {"shift", kLButton | kShift, 30. / zoom() / 2000.},
    };
    // At zoom 1.5, 30 window pixels are 20 content pixels, which moves the knob by 0.1 plain and
    // 0.01 with shift.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FixtureFrame fixture(zoom());
        auto* knob = fixture.find<CAnimKnob>(17);
        ASSERT_NE(knob, nullptr);
        knob->setValue(0.5f);
        const CPoint start = window(fixture.centreOf(knob));
        // The halfway move lets the knob see a drag in progress; only the final value is checked.
        down(fixture, start, row.buttons);
        move(fixture, CPoint(start.x, start.y - 15.), row.buttons);
        move(fixture, CPoint(start.x, start.y - 30.), row.buttons);
        // The edit must still be open before the release, so the gesture spans the whole drag.
        EXPECT_TRUE(knob->isEditing());
        up(fixture, CPoint(start.x, start.y - 30.), row.buttons);
        EXPECT_NEAR(knob->getValue(), 0.5 + row.expectedChange, 1e-4);
        EXPECT_FALSE(knob->isEditing());
        EXPECT_TRUE(allEditing(fixture.controller));
    }
}

TEST_P(ControlInput, KnobWheelAndResetGestures) {
    struct Row {
        const char* name;
        float before;
        std::function<void(ControlInput&, FixtureFrame&, CPoint)> gesture;
        float after;
    };
    // Each row starts from before, applies one gesture at the knob's centre and expects after. The
    // rows show a wheel step of 0.1, a tenth of that with shift, a clamp at 1, and a reset to 0.5
    // on a control-click or double-click.
    const Row rows[] = {
        {"wheel up", 0.5f,
         [](ControlInput&, FixtureFrame& f, CPoint w) { f.frame->onWheel(w, kMouseWheelAxisY, 1.f, CButtonState()); },
         0.6f},
        {"wheel down fine", 0.5f,
         [](ControlInput&, FixtureFrame& f, CPoint w) {
             f.frame->onWheel(w, kMouseWheelAxisY, -1.f, CButtonState(kShift));
         },
         0.49f},
        {"wheel past the end", 0.95f,
         [](ControlInput&, FixtureFrame& f, CPoint w) { f.frame->onWheel(w, kMouseWheelAxisY, 1.f, CButtonState()); },
         1.f},
        {"ctrl-click", 0.9f,
         [](ControlInput& t, FixtureFrame& f, CPoint w) {
             t.down(f, w, kLButton | kControl);
             t.up(f, w);
         },
         0.5f},
        {"double-click", 0.1f,
         [](ControlInput& t, FixtureFrame& f, CPoint w) {
             t.down(f, w, kLButton | kDoubleClick);
             t.up(f, w);
         },
         0.5f},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // scope.loop is the run loop whose timers this test fires by hand.
        ScopedRunLoop scope;
        FixtureFrame fixture(zoom());
        auto* knob = fixture.find<CAnimKnob>(17);
        ASSERT_NE(knob, nullptr);
        knob->setValue(row.before);
        row.gesture(*this, fixture, window(fixture.centreOf(knob)));
        EXPECT_NEAR(knob->getValue(), row.after, 1e-5);
        // Wheel steps and resets must also reach the controller as edits.
        EXPECT_TRUE(allEditing(fixture.controller));
        // A wheel step's edit lasts until the wheel rests (the pause timer).
        scope.loop->fireTimers();
        EXPECT_FALSE(knob->isEditing());
    }
}

TEST_P(ControlInput, AWheelBurstIsOneEditEndedByThePauseAClickOrRemoval) {
    struct Row {
        const char* name;
        /// Ends the burst after its steps.
        std::function<void(ControlInput&, FixtureFrame&, ManualRunLoop&, CAnimKnob&)> end;
        std::vector<std::string> callsAfterSteps;
    };
    // Three wheel steps make one beginEdit and one valueChanged per step, with no endEdit until
    // the burst ends.
    const std::vector<std::string> burst{"beginEdit 17", "valueChanged 17", "valueChanged 17", "valueChanged 17"};
    const Row rows[] = {
        {"the wheel rests",
         [](ControlInput&, FixtureFrame&, ManualRunLoop& loop, CAnimKnob&) { loop.fireTimers(); },
         {"endEdit 17"}},
        {"a click on the knob",
         [](ControlInput& t, FixtureFrame& f, ManualRunLoop&, CAnimKnob& knob) {
             const CPoint at = t.window(f.centreOf(&knob));
             t.down(f, at);
             t.up(f, at);
         },
         {"endEdit 17", "beginEdit 17", "endEdit 17"}},
        {"the knob leaves the frame",
         [](ControlInput&, FixtureFrame&, ManualRunLoop&, CAnimKnob& knob) {
             knob.getParentView()->removeView(&knob, true);  // the test still holds the knob
         },
         {"endEdit 17"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedRunLoop scope;
        FixtureFrame fixture(zoom());
        SharedPointer<CAnimKnob> knob = fixture.find<CAnimKnob>(17);
        ASSERT_NE(knob, nullptr);
        knob->setValue(0.2f);
        const CPoint at = window(fixture.centreOf(knob));
        // Only the calls made from here on are compared.
        fixture.controller.calls.clear();
        for (int step = 0; step < 3; ++step) {
            fixture.frame->onWheel(at, kMouseWheelAxisY, 1.f, CButtonState());
            EXPECT_TRUE(knob->isEditing());
            // Each step starts the pause anew.
            ASSERT_EQ(scope.loop->timers.size(), 1u);
            EXPECT_EQ(scope.loop->timers.begin()->second, CAnimKnob::kWheelPauseMs);
        }
        EXPECT_EQ(fixture.controller.calls, burst);
        // Each ending must add exactly its row's calls; a click both ends the burst and makes an
        // edit of its own.
        row.end(*this, fixture, *scope.loop, *knob);
        std::vector<std::string> expected = burst;
        expected.insert(expected.end(), row.callsAfterSteps.begin(), row.callsAfterSteps.end());
        EXPECT_EQ(fixture.controller.calls, expected);
        EXPECT_FALSE(knob->isEditing());
        // No timer may fire afterwards, because every ending stops the pause timer.
        EXPECT_EQ(scope.loop->fireTimers(), 0) << "the pause timer stopped";
        // 0.2 plus three steps of 0.1 gives 0.5; no ending changes the value, not even the click.
        EXPECT_NEAR(knob->getValue(), 0.5f, 1e-5);
    }
}

TEST_P(ControlInput, KnobInCircularModeFollowsTheAngle) {
    struct Row {
        const char* name;
        double angleDegrees;
        float value;
    };
    // The knob sweeps 270 degrees clockwise from 135 (lower left) to 45 (lower right).
    const Row rows[] = {
        {"lower left", 135., 0.f}, {"top", 270., 0.5f}, {"lower right", 45., 1.f}, {"left", 180., 1.f / 6.f}};
    // Points lie 6 content pixels from the centre at the row's angle, with y growing downward, so
    // 270 degrees is straight up. 180 degrees is 45 degrees into the 270-degree sweep, which is
    // 1/6 of the range.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FixtureFrame fixture(zoom(), kCircularMode);
        auto* knob = fixture.find<CAnimKnob>(17);
        ASSERT_NE(knob, nullptr);
        const CPoint centre = fixture.centreOf(knob);
        const double radians = row.angleDegrees * M_PI / 180.;
        const CPoint at(centre.x + 6. * std::cos(radians), centre.y + 6. * std::sin(radians));
        down(fixture, window(at));
        up(fixture, window(at));
        EXPECT_NEAR(knob->getValue(), row.value, 1e-3);
    }
}

TEST_P(ControlInput, ButtonsToggleAndSegmentsSelect) {
    FixtureFrame fixture(zoom());
    auto* lamp = fixture.find<COnOffButton>(10);
    ASSERT_NE(lamp, nullptr);
    click(fixture.frame, fixture.centreOf(lamp), zoom());
    EXPECT_EQ(lamp->getValue(), 1.f);
    click(fixture.frame, fixture.centreOf(lamp), zoom());
    EXPECT_EQ(lamp->getValue(), 0.f);
    EXPECT_EQ(fixture.controller.changes.size(), 2u);

    auto* write = fixture.find<CTextButton>(131076);
    ASSERT_NE(write, nullptr);
    const CPoint inside = fixture.centreOf(write);
    click(fixture.frame, inside, zoom());
    EXPECT_EQ(write->getValue(), 1.f) << "on/off style: a click turns it on";
    // Moving 40 content points below the button before releasing cancels the toggle, so the value
    // stays 1.
    mouseDown(fixture.frame, inside, zoom());
    mouseMove(fixture.frame, CPoint(inside.x, inside.y + 40.), zoom());
    mouseUp(fixture.frame, CPoint(inside.x, inside.y + 40.), zoom());
    EXPECT_EQ(write->getValue(), 1.f) << "released outside: no toggle";
    EXPECT_TRUE(allEditing(fixture.controller));

    auto* pages = fixture.find<CSegmentButton>(39);
    ASSERT_NE(pages, nullptr);
    // Content point (150, 110) lands on segment 1, and selecting it switches the page, which
    // removes the lamp from the frame.
    click(fixture.frame, CPoint(150., 110.), zoom());
    EXPECT_EQ(pages->getSelectedSegment(), 1u);
    EXPECT_EQ(pages->getValue(), 1.f);
    EXPECT_EQ(fixture.find<COnOffButton>(10), nullptr) << "page One was replaced";
}

TEST_P(ControlInput, OptionMenuOpensAListAndPicksByMouseOrKeys) {
    FixtureFrame fixture(zoom());
    auto* menu = fixture.find<COptionMenu>(7);
    ASSERT_NE(menu, nullptr);
    // Four entries make the range 0 to 3, the last entry's index.
    for (const char* entry : {"Stereo", "Left", "Right", "Swap"}) menu->addEntry(entry);
    EXPECT_EQ(menu->getMax(), 3.f);
    const CPoint centre = fixture.centreOf(menu);
    // While the list is open it is the frame's modal view; the cast gives null once it closes.
    auto popup = [&] { return dynamic_cast<OptionMenuPopup*>(fixture.frame->getModalView()); };

    click(fixture.frame, centre, zoom());
    ASSERT_NE(popup(), nullptr);
    click(fixture.frame, popup()->getEntryRect(2).getCenter(), zoom());
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(menu->getCurrentIndex(), 2);
    EXPECT_EQ(menu->getCurrent()->getTitle(), "Right");

    struct Row {
        const char* name;
        std::vector<uint8_t> keys;
        int32_t index;
    };
    const Row rows[] = {
        {"down down enter", {VKEY_DOWN, VKEY_DOWN, VKEY_RETURN}, 3},
        {"up enter", {VKEY_UP, VKEY_RETURN}, 0},
        {"escape cancels", {VKEY_UP, VKEY_ESCAPE}, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starting each row at index 1 keeps the rows independent: down, down reaches 3, up
        // reaches 0, and escape keeps 1 even after a move up.
        menu->setCurrent(1);
        click(fixture.frame, centre, zoom());
        ASSERT_NE(popup(), nullptr);
        for (const uint8_t key : row.keys) pressKey(fixture.frame, key);
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(menu->getCurrentIndex(), row.index);
    }

    click(fixture.frame, centre, zoom());
    ASSERT_NE(popup(), nullptr);
    // (2, 2) lies outside the list, so the choice stays at 1, where the last row left it.
    click(fixture.frame, CPoint(2., 2.), zoom());
    EXPECT_EQ(popup(), nullptr) << "a click outside the list closes it";
    EXPECT_EQ(menu->getCurrentIndex(), 1);
    EXPECT_TRUE(allEditing(fixture.controller));
}

TEST_P(ControlInput, TextEditTypesCommitsAndCancels) {
    struct Row {
        const char* name;
        std::string typed;
        uint8_t finish;
        std::string text;
        bool notified;
    };
    // Escape restores the text shown before typing and reports nothing; backspace removes typed
    // characters, so 0.75 followed by two backspaces and 9 leaves 0.9.
    const Row rows[] = {
        {"enter commits", "0.8", VKEY_RETURN, "0.8", true},
        {"keypad enter commits", "12 dB", VKEY_ENTER, "12 dB", true},
        {"escape cancels", "0.8", VKEY_ESCAPE, "1234.56", false},
        {"backspace edits", "0.75\b\b9", VKEY_RETURN, "0.9", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FixtureFrame fixture(zoom());
        auto* edit = fixture.find<CTextEdit>(17);
        ASSERT_NE(edit, nullptr);
        click(fixture.frame, fixture.centreOf(edit), zoom());
        ASSERT_TRUE(edit->isTyping());
        EXPECT_EQ(fixture.frame->getFocusView(), edit);
        // A backspace in typed is sent as the backspace key, and every other character is typed as
        // text.
        for (const char c : row.typed) {
            if (c == '\b') pressKey(fixture.frame, VKEY_BACK);
            else typeText(fixture.frame, std::string(1, c));
        }
        pressKey(fixture.frame, row.finish);
        EXPECT_FALSE(edit->isTyping());
        EXPECT_EQ(fixture.frame->getFocusView(), nullptr);
        EXPECT_EQ(edit->getText(), row.text);
        // Only committed text reaches the controller, and only inside an edit.
        EXPECT_EQ(!fixture.controller.changes.empty(), row.notified);
        EXPECT_TRUE(!row.notified || allEditing(fixture.controller));
    }
}

TEST_P(ControlInput, TextEditCommitsWhenTheUserClicksElsewhere) {
    FixtureFrame fixture(zoom());
    auto* edit = fixture.find<CTextEdit>(17);
    ASSERT_NE(edit, nullptr);
    click(fixture.frame, fixture.centreOf(edit), zoom());
    typeText(fixture.frame, "0.3");
    // A click elsewhere commits the text: one change flagged as editing, with the value parsed
    // from the text.
    click(fixture.frame, CPoint(180., 20.), zoom());
    EXPECT_FALSE(edit->isTyping());
    EXPECT_EQ(edit->getText(), "0.3");
    EXPECT_FLOAT_EQ(edit->getValue(), 0.3f);
    ASSERT_EQ(fixture.controller.changes.size(), 1u);
    EXPECT_TRUE(fixture.controller.changes[0].editing);
}

// At zoom 0.65, the drag test's 30 window pixels are about 46 content pixels.
INSTANTIATE_TEST_SUITE_P(Zooms, ControlInput, ::testing::Values(0.65, 1.0, 1.5));

// Takes every key-down by returning 1 and counts it, and returns -1 for key-ups.
class KeyEater : public IKeyboardHook {
public:
    int32_t onKeyDown(const VstKeyCode&, CFrame*) override {
        ++keys;
        return 1;
    }
    int32_t onKeyUp(const VstKeyCode&, CFrame*) override { return -1; }
    int keys{0};
};

// Records the views the pointer enters and leaves; with swallowClicks set, it reports mouse-downs
// as handled.
class MouseWatcher : public IMouseObserver {
public:
    void onMouseEntered(CView* view, CFrame*) override { entered.push_back(view); }
    void onMouseExited(CView* view, CFrame*) override { exited.push_back(view); }
    CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) override {
        return swallowClicks ? kMouseEventHandled : kMouseEventNotHandled;
    }
    std::vector<CView*> entered;
    std::vector<CView*> exited;
    bool swallowClicks{false};
};

TEST(FrameInput, KeyboardHooksSeeKeysBeforeTheFocusView) {
    FixtureFrame fixture;
    KeyEater eater;
    fixture.frame->registerKeyboardHook(&eater);
    auto* edit = fixture.find<CTextEdit>(17);
    // The click starts typing in the field, but the hook takes both keys, so the text stays
    // 1234.56.
    click(fixture.frame, fixture.centreOf(edit), 1.);
    typeText(fixture.frame, "99");
    EXPECT_EQ(eater.keys, 2);
    EXPECT_EQ(edit->getTypedText(), "1234.56");
    fixture.frame->unregisterKeyboardHook(&eater);
    // Once the hook is removed, the first typed key replaces the whole text, giving 7.
    typeText(fixture.frame, "7");
    EXPECT_EQ(edit->getTypedText(), "7");
}

TEST(FrameInput, MouseObserversSeeHoverAndCanTakeClicks) {
    FixtureFrame fixture(1.5);
    MouseWatcher watcher;
    fixture.frame->registerMouseObserver(&watcher);
    auto* lamp = fixture.find<COnOffButton>(10);
    auto* knob = fixture.find<CAnimKnob>(17);
    // Buttons 0 makes these plain hover moves; going from knob to lamp enters the knob, then
    // leaves it and enters the lamp.
    mouseMove(fixture.frame, fixture.centreOf(knob), 1.5, 0);
    mouseMove(fixture.frame, fixture.centreOf(lamp), 1.5, 0);
    ASSERT_EQ(watcher.entered.size(), 2u);
    EXPECT_EQ(watcher.entered[0], knob);
    EXPECT_EQ(watcher.entered[1], lamp);
    ASSERT_EQ(watcher.exited.size(), 1u);
    EXPECT_EQ(watcher.exited[0], knob);

    watcher.swallowClicks = true;
    click(fixture.frame, fixture.centreOf(lamp), 1.5);
    // The observer handles the mouse-down first, so the lamp never toggles and stays 0.
    EXPECT_EQ(lamp->getValue(), 0.f);
    fixture.frame->unregisterMouseObserver(&watcher);
}

}  // namespace
}  // namespace UiTest
