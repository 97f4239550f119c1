// The page area: builds only the page shown and swaps pages when its control changes.
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <algorithm>

namespace UiTest {
namespace {

// Records every view the frame reports as added or removed, in order, plus the tag of each removed
// view that is a CControl. The test clears all three lists before each row, so the counts belong
// to that one change.
class ViewRecorder : public IViewAddedRemovedObserver {
public:
    void onViewAdded(CFrame*, CView* view) override { added.push_back(view); }
    void onViewRemoved(CFrame*, CView* view) override {
        removed.push_back(view);
        // Only controls carry a tag, so removedTags can be shorter than removed: in the first row
        // eight views leave but seven tags are expected.
        if (auto* control = dynamic_cast<CControl*>(view)) removedTags.push_back(control->getTag());
    }
    std::vector<CView*> added;
    std::vector<CView*> removed;
    std::vector<int32_t> removedTags;
};

// The frame's first child is taken as the editor container and that container's first child as the
// page area. If either cast fails it returns nullptr, which the tests catch with ASSERT_NE.
UIViewSwitchContainer* pageArea(const FixtureFrame& fixture) {
    auto* editor = dynamic_cast<CViewContainer*>(fixture.frame->getView(0));
    return editor ? dynamic_cast<UIViewSwitchContainer*>(editor->getView(0)) : nullptr;
}

TEST(ViewSwitch, SwitchesPagesAndTellsObserversAboutEveryView) {
    FixtureFrame fixture;
    ViewRecorder recorder;
    fixture.frame->registerViewAddedRemovedObserver(&recorder);
    UIViewSwitchContainer* pages = pageArea(fixture);
    ASSERT_NE(pages, nullptr);
    // The switch container holds only the page being shown, so one child is expected here and
    // after every row.
    ASSERT_EQ(pages->getNbViews(), 1u);
    EXPECT_EQ(pages->getCurrentViewIndex(), 0);

    struct Row {
        const char* name;
        std::function<void(FixtureFrame&)> change;
        int32_t page;
        size_t removedViews;
        std::vector<int32_t> removedTags;
        size_t addedViews;
    };
    // Captured by the second row, which drives the segment buttons directly instead of clicking
    // them.
    auto* buttons = fixture.find<CSegmentButton>(39);
    const Row rows[] = {
        {"user picks page Two",
         [](FixtureFrame& f) { click(f.frame, CPoint(150., 110.), 1.); },
         1,
         8,
         {17, 17, 10, 7, 131076, -1, -1},
         2},
        {"owner sets page One and announces it",
         [buttons](FixtureFrame&) {
             // setValue alone only stores the value; valueChanged is what notifies listeners, so
             // the page area switches only once it runs.
             buttons->setValue(0.f);
             buttons->valueChanged();
         },
         0,
         2,
         {17},
         8},
        {"same page again builds nothing", [](FixtureFrame& f) { click(f.frame, CPoint(50., 110.), 1.); }, 0, 0, {}, 0},
    };
    // Rows run in order on one fixture, so each expectation depends on the page the previous row
    // left: Two, then One, then One again.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        recorder.added.clear();
        recorder.removed.clear();
        recorder.removedTags.clear();
        fixture.controller.calls.clear();
        row.change(fixture);
        EXPECT_EQ(pages->getCurrentViewIndex(), row.page);
        EXPECT_EQ(pages->getNbViews(), 1u);
        EXPECT_EQ(recorder.removed.size(), row.removedViews) << "the page container and each of its views";
        EXPECT_EQ(recorder.removedTags, row.removedTags);
        EXPECT_EQ(recorder.added.size(), row.addedViews);
        if (!recorder.added.empty()) {
            // The first added entry must be the new page container itself, reported before the
            // views inside it.
            EXPECT_EQ(recorder.added.front(), pages->getView(0)) << "the new page joins first";
        }
    }
    // Only the page shown was ever built: page Two's knob on a tag-17 control.
    click(fixture.frame, CPoint(150., 110.), 1.);
    // The log was cleared before the last row, which builds nothing, so these counts cover only
    // the click just above.
    const auto& calls = fixture.controller.calls;
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "createView CAnimKnob"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "createView CTextEdit"), 0);
    fixture.frame->unregisterViewAddedRemovedObserver(&recorder);
}

TEST(ViewSwitch, FollowsTheControlOnlyWhileAttached) {
    FixtureFrame fixture;
    UIViewSwitchContainer* pages = pageArea(fixture);
    auto* buttons = fixture.find<CSegmentButton>(39);
    ASSERT_NE(pages, nullptr);
    ASSERT_NE(buttons, nullptr);
    auto* editor = dynamic_cast<CViewContainer*>(fixture.frame->getView(0));
    // Takes an extra reference so the container outlives removeView and can be added back below.
    pages->remember();
    editor->removeView(pages);
    buttons->setValue(1.f);
    buttons->valueChanged();
    EXPECT_EQ(pages->getCurrentViewIndex(), 0) << "a detached page area ignores the buttons";
    // On rejoining, the container reads the buttons' current value of 1 and shows page index 1.
    editor->addView(pages);
    EXPECT_EQ(pages->getCurrentViewIndex(), 1) << "rejoining reads the buttons' value";
}

}  // namespace
}  // namespace UiTest
