// Value flow: setting values never notifies; user gestures do, bracketed by begin/end edit;
// sub-listeners hear everything the listener hears.
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>

namespace UiTest {
namespace {

// Records every listener callback as one line of text in a vector that several listeners share,
// each line prefixed with the listener's name, so a test can compare the order of calls across the
// listener and its sub-listeners in a single sequence.
class Log : public IControlListener {
public:
    explicit Log(std::string listenerName, std::vector<std::string>& sharedLog)
        : name(std::move(listenerName)), log(sharedLog) {}
    // Notes whether the control was inside a gesture when it announced the change, which tells a
    // user edit ("editing") apart from an owner's announcement ("idle").
    void valueChanged(CControl* c) override {
        log.push_back(name + " changed " + (c->isEditing() ? "editing" : "idle"));
    }
    void controlBeginEdit(CControl*) override { log.push_back(name + " begin"); }
    void controlEndEdit(CControl*) override { log.push_back(name + " end"); }
    void controlTagWillChange(CControl* c) override { log.push_back(name + " will " + std::to_string(c->getTag())); }
    void controlTagDidChange(CControl* c) override { log.push_back(name + " did " + std::to_string(c->getTag())); }

private:
    std::string name;
    // This is a reference, so the vector must outlive the listener; each test declares the vector
    // before its listeners.
    std::vector<std::string>& log;
};

TEST(ControlValue, SettingClampsAndMapsWithoutNotifying) {
    std::vector<std::string> log;
    Log listener("main", log);
    auto control = owned(new CControl(CRect(0, 0, 10, 10), &listener, 5));
    control->setMin(20.f);
    control->setMax(20000.f);
    struct Row {
        float set;
        float value;
        float normalized;
    };
    // With min 20 and max 20000 the range is 19980. 10 clamps to 20, giving normalized 0. 30000
    // clamps to 20000, giving 1. 10010 gives (10010 - 20) / 19980 = 0.5.
    const Row rows[] = {{10.f, 20.f, 0.f}, {20000.f, 20000.f, 1.f}, {30000.f, 20000.f, 1.f}, {10010.f, 10010.f, 0.5f}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.set);
        control->setValue(row.set);
        EXPECT_FLOAT_EQ(control->getValue(), row.value);
        EXPECT_FLOAT_EQ(control->getValueNormalized(), row.normalized);
    }
    control->setValueNormalized(0.25f);
    // 0.25 of the 19980 range is 4995, so the value is 5015.
    EXPECT_FLOAT_EQ(control->getValue(), 20.f + 0.25f * 19980.f);
    // A normalized value below 0 clamps to the minimum, just as plain values do.
    control->setValueNormalized(-1.f);
    EXPECT_FLOAT_EQ(control->getValue(), 20.f);
    EXPECT_TRUE(log.empty()) << "setting a value is not an edit";
}

TEST(ControlValue, TagChangesAreAnnouncedBeforeAndAfter) {
    std::vector<std::string> log;
    Log listener("main", log);
    auto control = owned(new CControl(CRect(0, 0, 10, 10), &listener, 5));
    control->setTag(9);
    // The "will" callback still sees the old tag, 5, from the constructor, and the "did" callback
    // sees the new one.
    EXPECT_EQ(log, (std::vector<std::string>{"main will 5", "main did 9"}));
}

TEST(ControlValue, UserGesturesNotifyListenerThenSubListeners) {
    std::vector<std::string> log;
    Log main("main", log);
    Log first("first", log);
    Log second("second", log);
    FixtureFrame fixture;
    auto* knob = fixture.find<CAnimKnob>(17);
    ASSERT_NE(knob, nullptr);
    knob->setListener(&main);
    knob->registerControlListener(&first);
    knob->registerControlListener(&second);
    // This registers the same sub-listener a second time. The expected log below shows it still
    // hears each event only once.
    knob->registerControlListener(&first);

    const CPoint centre = fixture.centreOf(knob);
    mouseDown(fixture.frame, centre, 1.);
    mouseMove(fixture.frame, CPoint(centre.x, centre.y - 20.), 1.);
    mouseUp(fixture.frame, CPoint(centre.x, centre.y - 20.), 1.);
    // Every listener hears begin before any of them hears changed, and changed before end. The
    // main listener comes first, then the sub-listeners in the order they were first registered.
    // isEditing is still true while the changes are delivered.
    EXPECT_EQ(log, (std::vector<std::string>{"main begin", "first begin", "second begin", "main changed editing",
                                             "first changed editing", "second changed editing", "main end", "first end",
                                             "second end"}));
    EXPECT_FALSE(knob->isEditing());

    // An owner announcing a value it set: everybody hears it, outside any gesture.
    log.clear();
    // One unregister is enough to silence "first" despite its two registrations, as the log below
    // shows.
    knob->unregisterControlListener(&first);
    knob->setValue(0.1f);
    // A change announced outside a gesture reaches the listener and every remaining sub-listener,
    // with isEditing false.
    knob->valueChanged();
    EXPECT_EQ(log, (std::vector<std::string>{"main changed idle", "second changed idle"}));
    knob->unregisterControlListener(&second);
}

// Edits nest. Only the outermost beginEdit and the endEdit that balances it notify. An extra
// endEdit at depth zero leaves the control idle and adds nothing to the log.
TEST(ControlValue, NestedGesturesBracketOnce) {
    std::vector<std::string> log;
    Log main("main", log);
    auto control = owned(new CControl(CRect(0, 0, 10, 10), &main, 1));
    control->beginEdit();
    control->beginEdit();
    EXPECT_TRUE(control->isEditing());
    control->endEdit();
    EXPECT_TRUE(control->isEditing());
    control->endEdit();
    control->endEdit();
    EXPECT_FALSE(control->isEditing());
    EXPECT_EQ(log, (std::vector<std::string>{"main begin", "main end"}));
}

/// A listener that tears the page down while the control that told it is still running.
class PageRemover : public IControlListener {
public:
    explicit PageRemover(UIViewSwitchContainer& p) : pages(p) {}
    // Switching to page 1 removes the page that holds the control, while that control is still
    // handling the click that triggered this call.
    void valueChanged(CControl*) override { pages.setCurrentViewIndex(1); }

private:
    UIViewSwitchContainer& pages;
};

TEST(ControlValue, ControlSurvivesBeingRemovedByItsListener) {
    FixtureFrame fixture;
    auto* lamp = fixture.find<COnOffButton>(10);
    ASSERT_NE(lamp, nullptr);
    // The lamp sits in a page, and that page sits in the page switch container.
    auto* pages = dynamic_cast<UIViewSwitchContainer*>(lamp->getParentView()->getParentView());
    ASSERT_NE(pages, nullptr);
    PageRemover remover(*pages);
    lamp->setListener(&remover);
    click(fixture.frame, fixture.centreOf(lamp), 1.);
    EXPECT_EQ(pages->getCurrentViewIndex(), 1);
    // The lamp has left the tree. Reaching this line means the click finished without touching the
    // removed control.
    EXPECT_EQ(fixture.find<COnOffButton>(10), nullptr);
}

}  // namespace
}  // namespace UiTest
