// Values between the controls and the plug-in: user edits of each kind of control, typed values,
// host automation against a held knob and after its release, page switching, the two-tag pad and
// "Write Preset".
#include "parameters/ExtensionParameterTable.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/EditLog.h"

#include "editor/ValueReadouts.h"
#include "editor/XYPad.h"
#include "shell/PluginBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace EditorTest {
namespace {

/// The normalised position of a volt/octave control.
double voltOctave(double plain, double minimum, double maximum) {
    // The position is logarithmic between the bounds. For example, 0.8 in 0.1 to 1.0 gives log2(8)
    // / log2(10) ≈ 0.903.
    return std::log2(plain / minimum) / std::log2(maximum / minimum);
}

TEST(ValueFlow, UserEditsOfEachControlReachCoreControllerAndHost) {
    struct Row {
        const char* what;
        int page;
        ParamID id;
        std::function<void(PluginWithEditor&)> act;
        double plain;
        double normalized;
    };
    // Each row runs one user action on a freshly opened editor. The edit must reach the host log,
    // the controller's normalized value and the core's plain value. For LS1Push, every value in
    // this file shows plain = 4 × normalized: 0.25 is 1.00 and 0.45 is 1.80.
    const Row rows[] = {
        {"knob dragged 40 pixels up (linear, 200 pixels per range)", page::Stage1L, id::LS1Push,
         [](PluginWithEditor& p) {
             const CPoint centre = p.windowCentreOf(p.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push)));
             press(p.frame(), centre);
             drag(p.frame(), CPoint(centre.x, centre.y - 20));
             drag(p.frame(), CPoint(centre.x, centre.y - 40));
             release(p.frame(), CPoint(centre.x, centre.y - 40));
         },
         1.8, 0.45},
        {"on/off button clicked", page::Stage1L, id::LS1GCondOFFON,
         [](PluginWithEditor& p) {
             const CPoint centre = p.windowCentreOf(p.find<COnOffButton>(static_cast<int32_t>(id::LS1GCondOFFON)));
             press(p.frame(), centre);
             release(p.frame(), centre);
         },
         1.0, 1.0},
        {"option menu entry picked", page::Options, id::InputChannel,
         [](PluginWithEditor& p) { p.find<COptionMenu>(static_cast<int32_t>(id::InputChannel))->selectByUser(2); }, 2.0,
         2. / 3.},
        {"page button clicked", page::MainL, id::VIEW,
         [](PluginWithEditor& p) {
             auto* buttons = p.find<CSegmentButton>(static_cast<int32_t>(id::VIEW));
             CPoint centre = buttons->getSegmentRect(page::OutFL).getCenter();
             press(p.frame(), centre);
             release(p.frame(), centre);
         },
         8.0, page::normalized(page::OutFL)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PluginWithEditor plugin;
        plugin.showPage(row.page);
        plugin.open();
        ASSERT_TRUE(plugin.edits.empty());
        row.act(plugin);
        ASSERT_FALSE(plugin.edits.empty());
        // Every logged edit has to be for the row's parameter. The last logged value is the one
        // checked.
        for (const auto& [edited, value] : plugin.edits) EXPECT_EQ(edited, row.id);
        EXPECT_NEAR(plugin.edits.back().second, row.normalized, 1e-6);
        EXPECT_NEAR(plugin.controllerNormalized(row.id), row.normalized, 1e-6);
        EXPECT_NEAR(plugin.corePlain(row.id), row.plain, 1e-5);
    }
}

// Each row ends a knob drag by closing the window or changing page. The host still has to see one
// complete begin, perform, end sequence.
TEST(ValueFlow, AGestureCutShortStillEndsForTheHost) {
    struct Row {
        const char* what;
        std::function<void(PluginWithEditor&)> cut;
    };
    const Row rows[] = {
        {"the view is removed (the window closes)", [](PluginWithEditor& p) { p.close(); }},
        {"the host shows another page", [](PluginWithEditor& p) { p.showPage(page::MainL); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PluginWithEditor plugin;
        plugin.showPage(page::Stage1L);
        plugin.open();
        std::ostringstream calls;
        plugin.handler->setCallLog(&calls);
        const CPoint centre = plugin.windowCentreOf(plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push)));
        press(plugin.frame(), centre);
        drag(plugin.frame(), CPoint(centre.x, centre.y - 20));
        row.cut(plugin);
        // The button comes up afterwards, wherever the pointer is: nothing more for the host.
        if (plugin.frame()) release(plugin.frame(), CPoint(centre.x, centre.y - 40));
        plugin.handler->setCallLog(nullptr);
        // The log shape records one begin, one perform and one end. The release after the cut adds
        // nothing.
        const std::vector<std::string> shape{"beginEdit 17", "performEdit 17 x1", "endEdit 17"};
        EXPECT_EQ(editlog::shape(editlog::lines(calls.str())), shape) << calls.str();
    }
}

TEST(ValueFlow, ADraggedKnobSendsEveryMoveAndItsValueEditFollows) {
    PluginWithEditor plugin;
    plugin.showPage(page::Stage1L);
    plugin.open();
    auto* knob = plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push));
    auto* edit = plugin.find<CTextEdit>(static_cast<int32_t>(id::LS1Push));
    ASSERT_TRUE(knob && edit);
    EXPECT_EQ(edit->getText(), "1.00 ");
    const CPoint centre = plugin.windowCentreOf(knob);
    press(plugin.frame(), centre);
    // Each 10-pixel step adds 0.05 and logs exactly one edit. After four steps the value is 0.45
    // and the edit reads "1.80 ".
    for (int step = 1; step <= 4; ++step) {
        drag(plugin.frame(), CPoint(centre.x, centre.y - 10 * step));
        ASSERT_EQ(plugin.edits.size(), static_cast<size_t>(step));
        EXPECT_NEAR(plugin.edits.back().second, 0.25 + 0.05 * step, 1e-6);
    }
    EXPECT_EQ(edit->getText(), "1.80 ");
    release(plugin.frame(), CPoint(centre.x, centre.y - 40));

    // Values arriving from the host only redraw: nothing goes back to the host.
    const size_t sent = plugin.edits.size();
    // A host value updates the knob and its text without logging an edit.
    plugin.setFromHost(id::LS1Push, 0.5);
    EXPECT_EQ(knob->getValueNormalized(), 0.5f);
    EXPECT_EQ(edit->getText(), "2.00 ");
    EXPECT_EQ(plugin.edits.size(), sent);
}

TEST(ValueFlow, TypedValuesAreReadClampedOrRejected) {
    struct Row {
        const char* typed;
        int page;
        ParamID id;
        double minimum, maximum;  // the control's range; volt/octave when the minimum is positive
        bool accepted;
        double plain;       // when accepted
        const char* shown;  // the edit's text afterwards
    };
    // Values above or below the range are clamped, for example "5" to 1.0 and "-30" to −18.
    // Unreadable text, "-0" and "1e39" are rejected, and the edit keeps showing "0.30 ".
    const Row rows[] = {
        {"0.8", page::Options, id::ToneGainL, 0.1, 1.0, true, 0.8, "0.80 "},
        {"5", page::Options, id::ToneGainL, 0.1, 1.0, true, 1.0, "1.00 "},
        {"0", page::Options, id::ToneGainL, 0.1, 1.0, true, 0.1, "0.10 "},
        {"abc", page::Options, id::ToneGainL, 0.1, 1.0, false, 0, "0.30 "},
        {"-0", page::Options, id::ToneGainL, 0.1, 1.0, false, 0, "0.30 "},
        {"1e39", page::Options, id::ToneGainL, 0.1, 1.0, false, 0, "0.30 "},
        {"12 dB", page::OutFL, id::OutFLowShelfGaindB, -18, 18, true, 12, "12.00 dB"},
        {"-30", page::OutFL, id::OutFLowShelfGaindB, -18, 18, true, -18, "-18.00 dB"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("typed \"") + row.typed + "\"");
        PluginWithEditor plugin;
        plugin.showPage(row.page);
        plugin.open();
        auto* edit = plugin.find<CTextEdit>(static_cast<int32_t>(row.id));
        ASSERT_NE(edit, nullptr);
        const double corePlainBefore = plugin.corePlain(row.id);
        typeInto(plugin.frame(), plugin.windowCentreOf(edit), row.typed);
        EXPECT_EQ(edit->getText(), row.shown);
        if (!row.accepted) {
            EXPECT_TRUE(plugin.edits.empty());
            EXPECT_EQ(plugin.corePlain(row.id), corePlainBefore);
            continue;
        }
        // The expected normalized value is linear for ranges whose minimum is not positive. For
        // example, 12 dB in −18 to 18 is 30 / 36 ≈ 0.833.
        const double normalized = row.minimum > 0 ? voltOctave(row.plain, row.minimum, row.maximum)
                                                  : (row.plain - row.minimum) / (row.maximum - row.minimum);
        ASSERT_EQ(plugin.edits.size(), 1u);
        EXPECT_EQ(plugin.edits[0].first, row.id);
        EXPECT_NEAR(plugin.edits[0].second, normalized, 1e-6);
        EXPECT_NEAR(plugin.corePlain(row.id), row.plain, 1e-5);
        // The knob beside the edit follows the typed value.
        EXPECT_NEAR(plugin.find<CAnimKnob>(static_cast<int32_t>(row.id))->getValueNormalized(), normalized, 1e-6);
    }
}

// While the knob is pressed, host values for it are ignored, while other controls follow at once.
TEST(ValueFlow, HostAutomationLeavesAHeldKnobAloneAndMovesTheOthers) {
    PluginWithEditor plugin;
    plugin.showPage(page::Stage1L);
    plugin.open();
    auto* held = plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push));
    auto* heldEdit = plugin.find<CTextEdit>(static_cast<int32_t>(id::LS1Push));
    auto* other = plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1GCTh));
    auto* otherEdit = plugin.find<CTextEdit>(static_cast<int32_t>(id::LS1GCTh));
    ASSERT_TRUE(held && heldEdit && other && otherEdit);

    const CPoint centre = plugin.windowCentreOf(held);
    press(plugin.frame(), centre);
    ASSERT_TRUE(held->isEditing());
    plugin.setFromHost(id::LS1Push, 1.0);
    plugin.setFromHost(id::LS1GCTh, 0.9);
    // The held knob keeps its starting 0.25 and "1.00 " although the host sent 1.0.
    EXPECT_EQ(held->getValueNormalized(), 0.25f);
    EXPECT_EQ(heldEdit->getText(), "1.00 ");
    EXPECT_FLOAT_EQ(other->getValueNormalized(), 0.9f);
    EXPECT_EQ(otherEdit->getText(), "0.90 ");
    release(plugin.frame(), centre);

    // Released, it follows the next change.
    plugin.setFromHost(id::LS1Push, 0.5);
    EXPECT_EQ(held->getValueNormalized(), 0.5f);
    EXPECT_EQ(heldEdit->getText(), "2.00 ");
}

TEST(ValueFlow, AReleasedKnobShowsTheHostChangesItMissedWhileHeld) {
    struct Row {
        const char* order;
        bool hostFirst;     // the host's change came before the user's last move
        bool userMoves;     // the user moved the knob while holding it
        double shownAfter;  // the knob's normalised value after the release
    };
    // The knob starts at 0.25; the host sets 1.0; the user drags 40 pixels up (+0.2).
    const Row rows[] = {
        {"host change, then release without a move", true, false, 1.0},
        {"host change, then the user's move", true, true, 0.45},
        {"the user's move, then a host change", false, true, 1.0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.order);
        PluginWithEditor plugin;
        plugin.showPage(page::Stage1L);
        plugin.open();
        auto* knob = plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push));
        auto* edit = plugin.find<CTextEdit>(static_cast<int32_t>(id::LS1Push));
        ASSERT_TRUE(knob && edit);
        const CPoint centre = plugin.windowCentreOf(knob);
        const CPoint moved(centre.x, centre.y - 40);
        press(plugin.frame(), centre);
        if (row.hostFirst) plugin.setFromHost(id::LS1Push, 1.0);
        if (row.userMoves) drag(plugin.frame(), moved);
        if (!row.hostFirst) plugin.setFromHost(id::LS1Push, 1.0);
        EXPECT_NE(knob->getValueNormalized(), 1.f);  // held: the host's change waits
        release(plugin.frame(), row.userMoves ? moved : centre);

        EXPECT_NEAR(knob->getValueNormalized(), row.shownAfter, 1e-6);
        EXPECT_NEAR(plugin.controllerNormalized(id::LS1Push), row.shownAfter, 1e-6);
        // After release, the edit's text has to match the binding's display string, whichever
        // value won.
        EXPECT_EQ(edit->getText(), plugin.editor().findBinding(static_cast<int32_t>(id::LS1Push))->getDisplayString());
    }
}

TEST(ValueFlow, PagesFollowTheHostAndTheirControlsJoinAndLeaveBindings) {
    PluginWithEditor plugin;
    PluginEditor& editor = plugin.open();
    // On the default page, Trim's binding holds a single control and LS1Push has no binding yet.
    ASSERT_NE(editor.findBinding(static_cast<int32_t>(id::Trim)), nullptr);
    EXPECT_EQ(editor.findBinding(static_cast<int32_t>(id::Trim))->getControls().size(), 1u);
    EXPECT_EQ(editor.findBinding(static_cast<int32_t>(id::LS1Push)), nullptr);

    // Set while its page is hidden, shown as the page is built.
    plugin.setFromHost(id::LS1Push, 0.75);
    plugin.showPage(page::Stage1L);
    // Showing Stage1L selects segment 2 of the page buttons.
    EXPECT_EQ(plugin.find<CSegmentButton>(static_cast<int32_t>(id::VIEW))->getSelectedSegment(), 2u);
    EXPECT_EQ(plugin.find<CAnimKnob>(static_cast<int32_t>(id::Trim)), nullptr);
    // Trim's binding survives the page change but loses its control.
    EXPECT_TRUE(editor.findBinding(static_cast<int32_t>(id::Trim))->getControls().empty());
    ControlBinding* push = editor.findBinding(static_cast<int32_t>(id::LS1Push));
    ASSERT_NE(push, nullptr);
    EXPECT_EQ(push->getControls().size(), 2u);  // the knob and its value edit
    auto* knob = plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getValueNormalized(), 0.75f);

    // A page built after the view was attached still follows host automation.
    plugin.setFromHost(id::LS1Push, 0.5);
    EXPECT_EQ(knob->getValueNormalized(), 0.5f);
    EXPECT_EQ(plugin.find<CTextEdit>(static_cast<int32_t>(id::LS1Push))->getText(), "2.00 ");
    EXPECT_TRUE(plugin.edits.empty());

    // Reopened, the editor shows the page and the values the plug-in holds.
    plugin.open();
    EXPECT_EQ(plugin.find<CSegmentButton>(static_cast<int32_t>(id::VIEW))->getSelectedSegment(), 2u);
    ASSERT_NE(plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push)), nullptr);
    EXPECT_EQ(plugin.find<CAnimKnob>(static_cast<int32_t>(id::LS1Push))->getValueNormalized(), 0.5f);
}

TEST(ValueFlow, ATwoTagPadDrivesTwoParameters) {
    PluginWithEditor plugin;
    PluginEditor& editor = plugin.open();
    plugin.setFromHost(id::Bass, 0.2);
    plugin.setFromHost(id::Treble, 0.6);
    auto pad = VSTGUI::owned(new CXYPadEx(CRect(0, 0, 100, 100), &editor, -1, static_cast<int32_t>(id::Bass),
                                          static_cast<int32_t>(id::Treble)));
    // Setting xyPadTag makes the pad join the bindings of both parameters, so it takes X 0.2 and Y
    // 0.6 from the host.
    pad->setTag(PluginGUI::xyPadTag);  // as a description does: the pad joins the bindings of both tags
    EXPECT_FLOAT_EQ(pad->getX(), 0.2f);
    EXPECT_FLOAT_EQ(pad->getY(), 0.6f);

    // One gesture of the pad is one gesture of each of its parameters for the host.
    std::ostringstream calls;
    plugin.handler->setCallLog(&calls);
    pad->beginEdit();
    pad->setPosition(0.25f, 0.75f);
    pad->valueChanged();
    pad->setPosition(0.375f, 0.75f);
    pad->valueChanged();
    pad->endEdit();
    plugin.handler->setCallLog(nullptr);
    // Both begins come first, then an X and Y perform for each move, then both ends. Y is sent
    // again at 0.75 even though it did not change.
    EXPECT_EQ(calls.str(),
              "beginEdit 1\nbeginEdit 2\nperformEdit 1 0.25\nperformEdit 2 0.75\nperformEdit 1 0.375\n"
              "performEdit 2 0.75\nendEdit 1\nendEdit 2\n");
    // Two moves times two parameters make four edits.
    ASSERT_EQ(plugin.edits.size(), 4u);
    EXPECT_EQ(plugin.edits[0].first, id::Bass);
    EXPECT_FLOAT_EQ(static_cast<float>(plugin.edits[0].second), 0.25f);
    EXPECT_EQ(plugin.edits[1].first, id::Treble);
    // Treble's plain value is 0.1 + 0.9 × 0.75 = 0.775.
    EXPECT_NEAR(plugin.corePlain(id::Treble), 0.1 + 0.9 * 0.75, 1e-6);

    plugin.setFromHost(id::Bass, 0.5);
    EXPECT_FLOAT_EQ(pad->getX(), 0.5f);
    EXPECT_FLOAT_EQ(pad->getY(), 0.75f);
    // Off the page: the pad leaves both bindings.
    editor.onViewRemoved(plugin.frame(), pad);
    plugin.setFromHost(id::Bass, 0.9);
    EXPECT_FLOAT_EQ(pad->getX(), 0.5f);

    std::string x, y;
    // A name of the form "TrackPad_X<x>_Y<y>" splits into its two tag names, and any other name
    // returns false.
    EXPECT_TRUE(CXYPadEx::splitTagNames("TrackPad_XcontrolID::m_dBass_YcontrolID::m_dTreble", x, y));
    EXPECT_EQ(x, "controlID::m_dBass");
    EXPECT_EQ(y, "controlID::m_dTreble");
    EXPECT_FALSE(CXYPadEx::splitTagNames("UnitsEdit", x, y));
}

std::string golden(const std::string& presetName) {
    std::string text = readFile(std::string(COBALT_EDITOR_GOLDEN_FOLDER) + "/preset-file.txt");
    // Each "@NAME@" (6 characters) is replaced. The search resumes after the inserted text, so
    // text inside the name is never searched again.
    for (size_t at = text.find("@NAME@"); at != std::string::npos; at = text.find("@NAME@", at + presetName.size()))
        text.replace(at, 6, presetName);
    return text;
}

TEST(ValueFlow, WritePresetSavesTheSettingsAsPresetSourceText) {
    ASSERT_FALSE(golden("X").empty()) << "golden file missing";
    struct Row {
        const char* what;
        std::string fileName;  // inside the fake zenity's folder; empty for a cancelled dialog
        int status;
        std::string presetName;
    };
    // The preset name is the file name without its last extension. A status of 1 stands for a
    // cancelled dialog. A folder that does not exist yields no file.
    const Row rows[] = {
        {"Crunch", "Crunch.txt", 0, "Crunch"},
        {"name with a blank", "My Tone.txt", 0, "My Tone"},
        {"no extension", "Lead", 0, "Lead"},
        {"two dots", "Clean.v2.txt", 0, "Clean.v2"},
        {"cancelled", "", 1, ""},
        {"folder that does not exist", "missing/Crunch.txt", 0, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        TurnedRunLoop loop;
        PluginWithEditor plugin;
        plugin.showPage(page::Options);
        plugin.setFromHost(id::Bass, 0.75);
        plugin.setFromHost(id::ToneL, 7 / 40.);
        plugin.open();
        plugin.edits.clear();
        FakeZenity zenity(row.fileName, row.status);
        const std::string path = zenity.folder() + "/" + row.fileName;

        auto* button = plugin.find<CTextButton>(static_cast<int32_t>(id::WritePreset));
        ASSERT_NE(button, nullptr);
        const CPoint centre = plugin.windowCentreOf(button);
        press(plugin.frame(), centre);
        release(plugin.frame(), centre);

        // The button springs back to 0 after the click.
        EXPECT_EQ(button->getValue(), 0.f);
        // The dialog runs beside the editor (its arguments, the last one being the file name, arrive as it
        // starts) and answers through the run loop.
        EXPECT_TRUE(loop.turnUntil([&] { return zenity.arguments().find("Preset_X.txt\n") != std::string::npos; }));
        EXPECT_TRUE(plugin.edits.empty());  // nothing is forwarded
        EXPECT_NE(zenity.arguments().find("Save Preset File"), std::string::npos);
        EXPECT_NE(zenity.arguments().find("Preset_X.txt"), std::string::npos);
        if (row.presetName.empty()) {
            // Cancelled or unwritable: after 0.3 s of turning the run loop, nothing is readable at
            // the path.
            loop.turnUntil([] { return false; }, 0.3);
            EXPECT_EQ(readFile(path), "");
            continue;
        }
        EXPECT_TRUE(loop.turnUntil([&] { return readFile(path) == golden(row.presetName); })) << readFile(path);
    }
}

TEST(ValueFlow, WritePresetListsAnExtensionControlOnlyAwayFromItsDefault) {
    uint32_t cabinetR = 0;
    // CabinetR's control ID is looked up by name in the extension table, and 0 means it was not
    // found.
    for (const ExtensionParameterRow& row : extensionParameterRows())
        if (std::string(row.name) == "CabinetR") cabinetR = row.controlID;
    ASSERT_NE(cabinetR, 0u);
    TurnedRunLoop loop;
    PluginWithEditor plugin;
    plugin.showPage(page::Options);
    plugin.setFromHost(cabinetR, 1.0);
    plugin.open();
    FakeZenity zenity("Ext.txt", 0);
    auto* button = plugin.find<CTextButton>(static_cast<int32_t>(id::WritePreset));
    ASSERT_NE(button, nullptr);
    const CPoint centre = plugin.windowCentreOf(button);
    press(plugin.frame(), centre);
    release(plugin.frame(), centre);
    EXPECT_TRUE(
        loop.turnUntil([&] { return readFile(zenity.folder() + "/Ext.txt").find("Ext") != std::string::npos; }));

    const std::string text = readFile(zenity.folder() + "/Ext.txt");
    // A changed extension control is written as one setPresetParameter line with its ID, its value
    // and its name. CabinetL, left at its default, is absent.
    EXPECT_NE(
        text.find("setPresetParameter(Ext->presetParameters, " + std::to_string(cabinetR) + ", 1);\t// --- CabinetR\n"),
        std::string::npos);
    EXPECT_EQ(text.find("// --- CabinetL"), std::string::npos);
}

TEST(ValueFlow, WritePresetWithoutADialogProgramSaysSo) {
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    // PATH points at a folder without the dialog program. It is restored straight after the click,
    // which is when the launch is tried.
    setenv("PATH", (::testing::TempDir() + "cobalt-no-dialog-program").c_str(), 1);
    PluginWithEditor plugin;
    plugin.showPage(page::Options);
    PluginEditor& editor = plugin.open();
    auto* button = plugin.find<CTextButton>(static_cast<int32_t>(id::WritePreset));
    ASSERT_NE(button, nullptr);
    const CPoint centre = plugin.windowCentreOf(button);
    press(plugin.frame(), centre);
    release(plugin.frame(), centre);
    setenv("PATH", oldPath.c_str(), 1);

    const CValueReadout* bubble = editor.getValueReadout();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isShown());
    EXPECT_EQ(bubble->getTarget(), button);
    EXPECT_EQ(bubble->getText(), "No file dialog: install zenity");
    // After kLingerTicks timer refreshes the note is hidden again.
    for (int i = 0; i < ValueReadouts::kLingerTicks; ++i) editor.refreshFromTimer();
    EXPECT_FALSE(bubble->isShown()) << "the note goes a moment later";
}

}  // namespace
}  // namespace EditorTest
