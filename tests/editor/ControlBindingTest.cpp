// A binding on its own: how a plain value reaches each kind of control, the exact default, and
// the rule that the plug-in side waits while the user holds a control.
#include "editor/ControlBinding.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"
#include "ui/VSTGUI.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace {

using namespace VSTGUI;

// Always answers null, so each binding in these tests works on its own, with no other binding to
// consult.
class NoOtherBindings : public BindingLookup {
public:
    ControlBinding* findBinding(int32_t) const override { return nullptr; }
};

/// Counts the change notifications a control issues to its other listeners.
class NotificationCounter : public IControlListener {
public:
    // Counts every notification, so a binding that announced twice, or not at all, fails the count
    // check.
    void valueChanged(CControl*) override { ++count; }
    int count = 0;
};

const CRect box(0, 0, 64, 64);

// Each row binds a fresh control, applies a plain value with a null source (the plug-in side),
// then checks the stored plain value, what the control shows, and that exactly one change was
// announced.
TEST(ControlBinding, ShowsAPlainValueOnEachKindOfControlAndAnnouncesIt) {
    // Range 300…3000 on the volt/octave taper, so the middle position is √(300·3000) = 300·√10 ≈
    // 948.68.
    const PluginParameter cutoff(32, "OutFCutFreq", "Hz", kindDouble, 300, 3000, 1052.949951, voltOctaveTaper, 2);
    const PluginParameter level(0, "Volume", "", kindDouble, 0.02, 2, 0.26, voltOctaveTaper, 2);
    const PluginParameter cabinet(101, "ToneL", "BR60,AB9525,BB9540", "BR60");
    const PluginParameter onOff(10, "LS1GCondOFFON", "SWITCH OFF,SWITCH ON", "SWITCH OFF");
    const PluginParameter pages(39, "VIEW", "A,B,C,D,E,F,G,H,I,J,K,L", "A");

    struct Row {
        const char* what;
        const PluginParameter& parameter;
        double plain;
        std::function<CControl*()> make;
        std::function<void(CControl&)> check;
    };
    // 948.689 shows as "948.68", truncated rather than rounded to 948.69. The empty unit string
    // still leaves a trailing space. Plain 2 selects the third cabinet entry, and plain 10 selects
    // segment index 10 of 12.
    const Row rows[] = {
        {"knob at the volt/octave middle", cutoff, 300. * std::sqrt(10.), [] { return new CAnimKnob(box); },
         [](CControl& c) { EXPECT_NEAR(c.getValueNormalized(), 0.5, 1e-6); }},
        {"value edit shows the display text, truncated", cutoff, 948.689, [] { return new CTextEdit(box); },
         [](CControl& c) { EXPECT_EQ(static_cast<CTextEdit&>(c).getText(), "948.68 Hz"); }},
        {"value label of a control without units", level, 0.26, [] { return new CTextLabel(box); },
         [](CControl& c) { EXPECT_EQ(static_cast<CTextLabel&>(c).getText(), "0.26 "); }},
        {"option menu gets the entries and the index", cabinet, 2., [] { return new COptionMenu(box); },
         [](CControl& c) {
             auto& menu = static_cast<COptionMenu&>(c);
             ASSERT_EQ(menu.getNbEntries(), 3);
             EXPECT_EQ(menu.getEntry(0)->getTitle(), "BR60");
             EXPECT_EQ(menu.getCurrentIndex(), 2);
             EXPECT_EQ(menu.getMax(), 2.f);
         }},
        {"on/off button", onOff, 1., [] { return new COnOffButton(box); },
         [](CControl& c) { EXPECT_EQ(c.getValue(), 1.f); }},
        {"segment button", pages, 10.,
         [] {
             auto* buttons = new CSegmentButton(box);
             buttons->setSegmentNames(splitCommaList("A,B,C,D,E,F,G,H,I,J,K,L"));
             return buttons;
         },
         [](CControl& c) { EXPECT_EQ(static_cast<CSegmentButton&>(c).getSelectedSegment(), 10u); }},
    };
    NoOtherBindings lookup;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        ControlBinding binding(row.parameter, lookup);
        auto control = VSTGUI::owned(row.make());
        NotificationCounter announcements;
        control->registerControlListener(&announcements);
        binding.addControl(control);
        binding.applyPlainValue(row.plain, nullptr);
        EXPECT_FLOAT_EQ(static_cast<float>(binding.getPlainValue()), static_cast<float>(row.plain));
        row.check(*control);
        EXPECT_EQ(announcements.count, 1);
        // Must come before the iteration ends: the counter is declared after the control and so is
        // destroyed first, and the control would otherwise keep a pointer to it.
        control->unregisterControlListener(&announcements);
    }
}

TEST(ControlBinding, LeavesTheSourceAloneAndWaitsWhileTheUserHoldsAControl) {
    // Linear taper over 0…4, so plain 3 is normalized 3/4 = 0.75.
    const PluginParameter push(17, "LS1Push", "", kindDouble, 0, 4, 1, linearTaper, 2);
    NoOtherBindings lookup;
    ControlBinding binding(push, lookup);
    auto knob = VSTGUI::owned(new CAnimKnob(box));
    auto edit = VSTGUI::owned(new CTextEdit(box));
    binding.addControl(knob);
    binding.addControl(edit);
    // Adding a control that is already bound must not add it a second time.
    binding.addControl(knob);  // bound once only
    ASSERT_EQ(binding.getControls().size(), 2u);

    // A user edit on the knob: the edit follows, the knob keeps what the user set.
    knob->setValueNormalized(0.3f);
    // Passing the knob as the source updates every other control but leaves the source's own value
    // alone.
    binding.applyPlainValue(2.0, knob);
    EXPECT_EQ(knob->getValueNormalized(), 0.3f);
    EXPECT_EQ(edit->getText(), "2.00 ");

    // From the plug-in side while the knob is held: nothing moves, not even the stored value.
    knob->beginEdit();
    // With the knob held, the plug-in value is dropped completely: the stored plain value stays
    // 2.0, and releasing the knob does not replay 3.0.
    binding.applyPlainValue(3.0, nullptr);
    EXPECT_EQ(binding.getPlainValue(), 2.0);
    EXPECT_EQ(knob->getValueNormalized(), 0.3f);
    EXPECT_EQ(edit->getText(), "2.00 ");
    knob->endEdit();

    // Once the knob is released, the same value goes through: (3 − 0)/4 = 0.75 on the knob and
    // "3.00 " in the edit, with two decimals.
    binding.applyPlainValue(3.0, nullptr);
    EXPECT_EQ(knob->getValueNormalized(), 0.75f);
    EXPECT_EQ(edit->getText(), "3.00 ");

    EXPECT_TRUE(binding.removeControl(knob));
    // A second removal reports false because the knob is no longer bound.
    EXPECT_FALSE(binding.removeControl(knob));
    // Only the `owned` pointer in this test still holds a reference.
    EXPECT_EQ(knob->getNbReference(), 1);  // the binding's reference is gone
}

TEST(ControlBinding, NormalisedValuesGoThroughTheTaper) {
    struct Row {
        const char* what;
        ValueTaper taper;
        double minimum, maximum, normalized, plain;
    };
    // Linear: 0.1 + 0.9·0.5 = 0.55. Volt/octave bottom and top map to the range ends, 0.25 and 4.
    const Row rows[] = {
        {"linear middle", linearTaper, 0.1, 1.0, 0.5, 0.55},
        {"volt/octave middle", voltOctaveTaper, 300, 3000, 0.5, 300. * std::sqrt(10.)},
        {"volt/octave top", voltOctaveTaper, 0.25, 4, 1.0, 4.0},
        {"volt/octave bottom is the minimum", voltOctaveTaper, 0.25, 4, 0.0, 0.25},
    };
    NoOtherBindings lookup;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The default lies elsewhere, so the exact-default rule does not apply.
        const PluginParameter parameter(1, "P", "", kindDouble, row.minimum, row.maximum,
                                        row.minimum + (row.maximum - row.minimum) * 0.3, row.taper, 2);
        ControlBinding binding(parameter, lookup);
        // Tolerance scales with the maximum, so the 3000 Hz range gets 0.03 Hz while the 0…1 range
        // gets 1e-5.
        EXPECT_NEAR(binding.toPlain(static_cast<float>(row.normalized)), row.plain, 1e-5 * row.maximum);
        binding.applyNormalizedValue(static_cast<float>(row.normalized), nullptr);
        EXPECT_NEAR(binding.getPlainValue(), row.plain, 1e-5 * row.maximum);
    }
}

TEST(ControlBinding, TheDefaultPositionGivesTheDeclaredDefaultExactly) {
    const std::unique_ptr<PluginBase> core = createPluginCore();
    ASSERT_TRUE(core);
    NoOtherBindings lookup;
    int roundTripsThatMiss = 0;
    // Each parameter copy is owned by this loop and is deleted at the end of its pass.
    for (PluginParameter* copy : core->copyParameters()) {
        SCOPED_TRACE(copy->getName());
        const auto defaultPosition = static_cast<float>(copy->getNormalizedDefault());
        ControlBinding binding(*copy, lookup);
        // Compared as float, the precision a control position carries.
        EXPECT_EQ(binding.toPlain(defaultPosition), static_cast<float>(copy->getDefault()));
        // Without the rule the float position would land beside the default for some controls.
        PluginParameter plainCopy(*copy);
        if (static_cast<float>(plainCopy.setNormalizedValue(defaultPosition, true)) !=
            static_cast<float>(copy->getDefault()))
            ++roundTripsThatMiss;
        delete copy;
    }
    EXPECT_GT(roundTripsThatMiss, 0);

    // A tag without a plug-in parameter has no exact default: its position maps through 0 … 1.
    ControlBinding unknown(lookup);
    EXPECT_FALSE(unknown.hasParameter());
    EXPECT_EQ(unknown.toPlain(0.25f), 0.25f);
}

}  // namespace
