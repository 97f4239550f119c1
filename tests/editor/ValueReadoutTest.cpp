// The value bubble beside a knob: it shows the parameter's value as the host shows it while the
// knob is dragged, for a moment after the wheel turned it, and after the pointer rested on it; it
// goes on release, never covers the knob, and follows host changes while it shows.
#include "tests/editor/EditorTestSupport.h"

#include "host/PluginModule.h"

#include <gtest/gtest.h>

namespace EditorTest {
namespace {

/// The controller's text for a parameter's current value with its units, as a host shows it.
std::string hostText(PluginWithEditor& plugin, ParamID id) {
    String128 text{};
    plugin.plugin->getParamStringByValue(id, plugin.plugin->getParamNormalized(id), text);
    std::string shown = cobalt::host::toUtf8(text);
    ParameterInfo info{};
    for (int32 i = 0; i < plugin.plugin->getParameterCount(); ++i) {
        plugin.plugin->getParameterInfo(i, info);
        if (info.id == id) break;
    }
    const std::string units = cobalt::host::toUtf8(info.units);
    return units.empty() ? shown : shown + " " + units;
}

/// A control's rectangle in frame content coordinates.
CRect frameRect(const CView* view) { return CValueReadout::frameRectOf(*view); }

void tick(PluginEditor& editor, int times) {
    for (int i = 0; i < times; ++i) editor.refreshFromTimer();
}

TEST(ValueReadout, ShowsWhileAKnobIsDraggedBesideItAndGoesOnRelease) {
    struct Row {
        const char* knob;
        int page;
        ParamID id;
    };
    // Every knob of a main page, and the top and bottom knobs of a stage page.
    const Row rows[] = {
        {"Input", page::MainL, id::Trim},
        {"Gain", page::MainL, id::Gain},
        {"Bass", page::MainL, id::Bass},
        {"Treble", page::MainL, id::Treble},
        {"Volume", page::MainL, id::Volume},
        {"Mids", page::MainL, id::Mids},
        {"Contour", page::MainL, id::SlopeShift},
        {"Pre Dirt", page::MainL, id::DirtyKnob},
        {"Stage 1 Gain L", page::Stage1L, id::LS1Push},
        {"Threshold", page::Stage1L, id::LS1GCTh},
        {"LowShelf Gain", page::OutFL, id::OutFLowShelfGaindB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.knob);
        PluginWithEditor plugin;
        plugin.showPage(row.page);
        PluginEditor& editor = plugin.open();
        auto* knob = plugin.find<CAnimKnob>(static_cast<int32_t>(row.id));
        ASSERT_NE(knob, nullptr);
        const CValueReadout* bubble = editor.getValueReadout();
        ASSERT_NE(bubble, nullptr);
        EXPECT_FALSE(bubble->isShown());

        const CPoint centre = plugin.windowCentreOf(knob);
        press(plugin.frame(), centre);
        EXPECT_TRUE(bubble->isShown());
        EXPECT_EQ(bubble->getTarget(), knob);
        EXPECT_EQ(bubble->getText(), hostText(plugin, row.id));
        drag(plugin.frame(), CPoint(centre.x, centre.y - 30));
        EXPECT_EQ(bubble->getText(), hostText(plugin, row.id));
        // Beside the knob, never over it, inside the editor.
        const CRect place = bubble->getViewSize();
        EXPECT_FALSE(place.rectOverlap(frameRect(knob)));
        EXPECT_GE(place.left, 0.);
        EXPECT_GE(place.top, 0.);
        EXPECT_LE(place.right, 890.);
        EXPECT_LE(place.bottom, 525.);
        tick(editor, ValueReadouts::kLingerTicks);
        EXPECT_TRUE(bubble->isShown());  // as long as the knob is held

        release(plugin.frame(), CPoint(centre.x, centre.y - 30));
        EXPECT_FALSE(bubble->isShown());
    }
}

TEST(ValueReadout, ShowsForAMomentAfterTheWheelAndWhenThePointerRests) {
    PluginWithEditor plugin;
    plugin.showPage(page::MainL);
    PluginEditor& editor = plugin.open();
    auto* bass = plugin.find<CAnimKnob>(static_cast<int32_t>(id::Bass));
    const CValueReadout* bubble = editor.getValueReadout();
    const CPoint centre = plugin.windowCentreOf(bass);

    // The wheel: the bubble shows the new value and goes a moment after the last notch.
    plugin.frame()->onWheel(centre, kMouseWheelAxisY, 1.f, CButtonState());
    EXPECT_TRUE(bubble->isShown());
    EXPECT_EQ(bubble->getText(), hostText(plugin, id::Bass));
    tick(editor, ValueReadouts::kLingerTicks);
    EXPECT_TRUE(bubble->isShown()) << "the wheel has not rested yet";
    bass->endWheelBurst();  // as the knob's pause timer does
    tick(editor, ValueReadouts::kLingerTicks - 1);
    EXPECT_TRUE(bubble->isShown());
    tick(editor, 1);
    EXPECT_FALSE(bubble->isShown());

    // Resting on the knob shows it after a moment; moving on hides it.
    drag(plugin.frame(), centre, 0);
    tick(editor, ValueReadouts::kHoverTicks - 1);
    EXPECT_FALSE(bubble->isShown());
    tick(editor, 1);
    EXPECT_TRUE(bubble->isShown());
    EXPECT_EQ(bubble->getTarget(), bass);
    // While it shows, a change from the host shows in it.
    plugin.setFromHost(id::Bass, 0.9);
    EXPECT_EQ(bubble->getText(), hostText(plugin, id::Bass));
    drag(plugin.frame(), CPoint(5, 5), 0);
    EXPECT_FALSE(bubble->isShown());

    // A page switch takes the bubble with the knob.
    drag(plugin.frame(), centre, 0);
    tick(editor, ValueReadouts::kHoverTicks);
    ASSERT_TRUE(bubble->isShown());
    plugin.showPage(page::Stage1L);
    EXPECT_FALSE(bubble->isShown());
}

}  // namespace
}  // namespace EditorTest
