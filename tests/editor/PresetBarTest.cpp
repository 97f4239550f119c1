// The preset bar in the editor's header: factory and user presets in its menu, a preset saved in one
// instance listed and loaded in a new one, overwriting that asks, rename and delete, damaged and
// foreign files that change nothing, the A/B slots, the modified marker, the meters against known
// peaks and the clip light that stays lit until clicked. HOME is a temporary folder.
#include "editor/PresetBar.h"
#include "editor/UserPresets.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/LevelMeters.h"
#include "shell/PluginBase.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace EditorTest {
namespace {

namespace fs = std::filesystem;

// Points HOME at a new temporary folder for each test, so saved user presets land there and leave
// no trace once the test ends.
class PresetBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/cobalt-preset-bar-XXXXXX";
        home = mkdtemp(pattern);
        const char* old = std::getenv("HOME");
        oldHome = old ? old : "";
        setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        // HOME is restored before the folder is removed, so later tests do not see a path that no
        // longer exists.
        setenv("HOME", oldHome.c_str(), 1);
        fs::remove_all(home);
    }
    // The folder under HOME where the tests expect the bar to write user presets; a preset's file
    // is its name plus ".vstpreset".
    std::string presetFolder() const { return home + "/.vst3/presets/Quillfen Audio/Cobaltine"; }

    // Opens the editor if needed and returns its preset bar.
    static CPresetBar& barOf(PluginWithEditor& plugin) {
        plugin.open();
        CPresetBar* bar = plugin.editor().getPresetBar();
        EXPECT_NE(bar, nullptr);
        return *bar;
    }
    // Finds an entry by its menu title, such as "User: Tone"; returns -1 when no entry has that
    // title.
    static int indexOf(const CPresetBar& bar, const std::string& title) {
        const std::vector<CPresetBar::MenuItem> items = bar.menuItems();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].title == title) return static_cast<int>(i);
        return -1;
    }
    /// Chooses a menu entry as the player does: the menu is filled when it opens.
    static void chooseTitle(CPresetBar& bar, const std::string& title) {
        // Refreshing first means presets written to disk since the last refresh are listed, as
        // they would be when the player opens the menu.
        bar.refreshMenu();
        const int index = indexOf(bar, title);
        // On a missing title the assertion ends only this helper, and the test carries on.
        ASSERT_GE(index, 0) << title;
        bar.choose(index);
    }
    // Sends a real press and release at the view's centre through the frame, so the click goes
    // through hit testing as a mouse click would.
    static void click(PluginWithEditor& plugin, CView* view) {
        const CPoint centre = plugin.windowCentreOf(view);
        press(plugin.frame(), centre);
        release(plugin.frame(), centre);
    }

    std::string home;
    std::string oldHome;
};

// The first entry is the "Factory Preset" placeholder; factory presets follow as "Category: Name"
// titles while the bar shows only the name.
TEST_F(PresetBarTest, TheMenuListsTheFactoryPresetsByCategoryAndTheBarShowsTheProgram) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    const std::vector<CPresetBar::MenuItem> items = bar.menuItems();
    ASSERT_GE(items.size(), 33u);
    EXPECT_EQ(items[0].title, "Factory Preset");
    EXPECT_EQ(items[1].title, "Clean: Round Jazz Clean");
    EXPECT_EQ(bar.shownName(), "Factory Preset");

    // Next steps through the list; the host's program follows, and the page stays.
    plugin.showPage(page::Options);
    // Next moves from entry 0 to entry 1, and the tooltip becomes that preset's description.
    click(plugin, bar.button(CPresetBar::nextTag));
    EXPECT_EQ(bar.shownName(), "Round Jazz Clean");
    EXPECT_FALSE(bar.isModified());
    EXPECT_EQ(bar.menu().getCurrentIndex(), 1);
    EXPECT_EQ(bar.menu().getTooltipText(), plugin.plugin->getCore()->getPreset(1)->description);
    EXPECT_NEAR(plugin.controllerNormalized(id::VIEW), page::normalized(page::Options), 1e-9);
    bar.step(-1);
    // From entry 1, two steps back reach 0 and then wrap to the last entry.
    bar.step(-1);  // wraps to the last entry
    EXPECT_EQ(bar.shownName(), items.back().name);

    // A program the host chooses shows in the bar at the next tick.
    plugin.setFromHost(1886548852, 2.0 / static_cast<double>(items.size() - 1));
    // The bar reads host changes only on a tick, so nothing changes before this call.
    bar.tick();
    EXPECT_EQ(bar.shownName(), items[2].name);
}

TEST_F(PresetBarTest, AnEditMarksThePresetModified) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    chooseTitle(bar, "Clean: Round Jazz Clean");
    bar.tick();
    EXPECT_FALSE(bar.isModified());
    plugin.setFromHost(id::Bass, 0.9);
    // The modified state is worked out on a tick, so each check follows one.
    bar.tick();
    EXPECT_TRUE(bar.isModified());
    // The page and the zoom are not the sound.
    chooseTitle(bar, "Clean: Round Jazz Clean");
    plugin.showPage(page::Stage1L);
    plugin.setFromHost(id::ScaleGUI, 0.8);
    bar.tick();
    // Choosing the same preset again clears the marker; page and zoom changes do not set it again.
    EXPECT_FALSE(bar.isModified());
}

TEST_F(PresetBarTest, APresetSavedInTheEditorIsListedAndLoadedByANewInstance) {
    double savedBass = 0.0;
    double savedPlain = 0.0;
    {
        PluginWithEditor plugin;
        CPresetBar& bar = barOf(plugin);
        plugin.setFromHost(id::Bass, 0.4375);
        savedBass = plugin.controllerNormalized(id::Bass);
        savedPlain = plugin.corePlain(id::Bass);
        // Save, a name typed into the entry and Enter.
        click(plugin, bar.button(CPresetBar::saveTag));
        ASSERT_TRUE(bar.nameEntry().isTyping());
        // Each character goes through the frame as a key press, as if typed, with the editor's
        // focus in the name entry.
        for (const char c : std::string("Big/Bottom")) {
            VstKeyCode key;
            key.character = static_cast<unsigned char>(c);
            plugin.frame()->onKeyDown(key);
        }
        VstKeyCode enter;
        enter.virt = VKEY_RETURN;
        plugin.frame()->onKeyDown(enter);
        EXPECT_EQ(bar.shownName(), "Big/Bottom");
        EXPECT_TRUE(bar.shownIsUserPreset());
        // The slash in the name is written as %2F in the file name, while the shown name keeps the
        // slash.
        EXPECT_TRUE(fs::exists(presetFolder() + "/Big%2FBottom.vstpreset")) << bar.messageText();
    }
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    // A new instance starts at its own Bass value, so the later match must come from loading the
    // preset.
    EXPECT_NE(plugin.controllerNormalized(id::Bass), savedBass);
    chooseTitle(bar, "User: Big/Bottom");
    EXPECT_EQ(bar.shownName(), "Big/Bottom");
    EXPECT_NEAR(plugin.controllerNormalized(id::Bass), savedBass, 1e-6);
    // The core's plain value must match exactly, not only the normalised value within rounding.
    EXPECT_EQ(plugin.corePlain(id::Bass), savedPlain);
    bar.tick();
    EXPECT_FALSE(bar.isModified());
}

TEST_F(PresetBarTest, EscapeCancelsTheNameEntryAndSavesNothing) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    click(plugin, bar.button(CPresetBar::saveTag));
    ASSERT_TRUE(bar.nameEntry().isTyping());
    VstKeyCode key;
    key.character = 'x';
    plugin.frame()->onKeyDown(key);
    VstKeyCode escape;
    escape.virt = VKEY_ESCAPE;
    plugin.frame()->onKeyDown(escape);
    bar.tick();
    EXPECT_FALSE(bar.nameEntry().isAttached());
    // Escape leaves no message, writes no folder and keeps the shown preset.
    EXPECT_EQ(bar.messageText(), "");
    EXPECT_FALSE(fs::exists(presetFolder()));
    EXPECT_EQ(bar.shownName(), "Factory Preset");
}

TEST_F(PresetBarTest, AUserPresetCarriesTheUserCabinetImpulseItself) {
    const fs::path impulses = impulsefiles::scratchFolder("cobalt-preset-bar-impulse");
    const fs::path impulse = impulses / "my cab.wav";
    ASSERT_TRUE(
        impulsefiles::write(impulse, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, {impulsefiles::cabinetLike(960, 48000)}));
    {
        PluginWithEditor plugin;
        CPresetBar& bar = barOf(plugin);
        ICabinetImpulseAccess* access = plugin.plugin->getCore()->cabinetImpulseAccess();
        ASSERT_NE(access, nullptr);
        // loadCabinetImpulse returns an empty string on success.
        ASSERT_EQ(access->loadCabinetImpulse(0, impulse.string()), "");
        plugin.plugin->chooseUserCabinet(0);
        bar.save("With my cab");
    }
    // With the impulse file gone, the load below can succeed only if the preset stores the impulse
    // data itself.
    fs::remove_all(impulses);  // the preset holds the impulse, not the file's path

    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    ICabinetImpulseAccess* access = plugin.plugin->getCore()->cabinetImpulseAccess();
    EXPECT_FALSE(access->cabinetImpulseView(0).loaded);
    chooseTitle(bar, "User: With my cab");
    EXPECT_EQ(bar.messageText(), "");
    EXPECT_TRUE(access->cabinetImpulseView(0).loaded);
    // The name the impulse had when loaded comes back with the preset.
    EXPECT_EQ(access->cabinetImpulseView(0).name, "my cab.wav");
    bar.tick();
    EXPECT_FALSE(bar.isModified());
}

TEST_F(PresetBarTest, OverwritingAsksAndRenameAndDeleteWorkOnUserPresetsOnly) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    // Factory presets are not renamed or deleted.
    bar.startNameEntry(true);
    EXPECT_FALSE(bar.nameEntry().isTyping());
    EXPECT_NE(bar.messageText(), "");
    bar.askDelete();
    EXPECT_FALSE(bar.isAsking());

    plugin.setFromHost(id::Bass, 0.25);
    bar.save("Tone");
    const std::string path = presetFolder() + "/Tone.vstpreset";
    const std::string first = readFile(path);
    plugin.setFromHost(id::Bass, 0.75);
    // Spaces around the name are trimmed, so "  Tone " meets the existing "Tone" and the bar asks
    // before overwriting; until it is answered, the file keeps its first bytes.
    bar.save("  Tone ");
    EXPECT_TRUE(bar.isAsking());
    EXPECT_EQ(readFile(path), first);
    // Answering no leaves the file as it was.
    bar.confirm(false);
    EXPECT_EQ(readFile(path), first);
    bar.save("Tone");
    // The yes button confirms the overwrite, and the file now holds Bass at 0.75.
    click(plugin, bar.button(CPresetBar::yesTag));
    EXPECT_FALSE(bar.isAsking());
    EXPECT_NE(readFile(path), first);

    // Rename moves the file, so the old name leaves both the folder and the menu.
    bar.rename("Tone two");
    EXPECT_EQ(bar.shownName(), "Tone two");
    EXPECT_FALSE(fs::exists(path));
    EXPECT_GE(indexOf(bar, "User: Tone two"), 0);
    EXPECT_LT(indexOf(bar, "User: Tone"), 0);

    bar.askDelete();
    EXPECT_TRUE(bar.isAsking());
    // Deleting the shown user preset removes file and entry, the bar stops showing a user preset,
    // and the sound loaded from it stays.
    bar.confirm(true);
    EXPECT_FALSE(fs::exists(presetFolder() + "/Tone two.vstpreset"));
    EXPECT_LT(indexOf(bar, "User: Tone two"), 0);
    EXPECT_FALSE(bar.shownIsUserPreset());
    EXPECT_NEAR(plugin.controllerNormalized(id::Bass), 0.75, 1e-6);  // the sound stays
}

TEST_F(PresetBarTest, DamagedAndForeignFilesShowAMessageAndChangeNothing) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    // Saves a good preset first so its bytes can be used to build the bad files.
    plugin.setFromHost(id::Bass, 0.3);
    bar.save("Good");
    std::vector<std::uint8_t> good;
    ASSERT_EQ(readWholeFile(presetFolder() + "/Good.vstpreset", good), "");

    // Another plug-in's file, a damaged one and one whose settings the plug-in refuses.
    PresetFileContents goodContents;
    ASSERT_EQ(decodePresetFile(good, plugin.editor().presetClassId(), goodContents), "");
    goodContents.name = "Foreign";
    // Encodes the same contents under another class id, so the file is well formed but belongs to
    // a different plug-in.
    const std::vector<std::uint8_t> foreign = encodePresetFile("00112233445566778899AABBCCDDEEFF", goodContents);
    // Dropping the last seven bytes leaves a file that cannot be decoded.
    std::vector<std::uint8_t> cut(good.begin(), good.end() - 7);
    // This file decodes, but the plug-in refuses the settings {1, 2, 3}.
    PresetFileContents refused{"Refused", {1, 2, 3}, {}};
    const std::vector<std::uint8_t> refusedBytes = encodePresetFile(plugin.editor().presetClassId(), refused);
    struct Row {
        const char* file;
        const std::vector<std::uint8_t>* bytes;
        const char* title;
        const char* message;
    } rows[] = {{"Foreign", &foreign, "User: Foreign", "another plug-in"},
                {"Cut", &cut, "User: Cut", "damaged"},
                {"Refused", &refusedBytes, "User: Refused", "damaged"}};
    // Bass is moved away from the saved 0.3, so any load that got through would change it.
    plugin.setFromHost(id::Bass, 0.6);
    const double plain = plugin.corePlain(id::Bass);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        // The file is written straight into the preset folder; chooseTitle refreshes the menu, so
        // it is listed.
        std::ofstream(presetFolder() + "/" + row.file + ".vstpreset", std::ios::binary)
            .write(reinterpret_cast<const char*>(row.bytes->data()), static_cast<std::streamsize>(row.bytes->size()));
        const std::string shown = bar.shownName();
        chooseTitle(bar, row.title);
        // Each message must name the cause and say nothing changed, while the shown name and the
        // Bass value in controller and core stay as before.
        EXPECT_NE(bar.messageText().find(row.message), std::string::npos) << bar.messageText();
        EXPECT_NE(bar.messageText().find("nothing changed"), std::string::npos) << bar.messageText();
        EXPECT_EQ(bar.shownName(), shown);
        EXPECT_NEAR(plugin.controllerNormalized(id::Bass), 0.6, 1e-6);
        EXPECT_EQ(plugin.corePlain(id::Bass), plain);
    }
}

TEST_F(PresetBarTest, ABSlotsHoldTwoWholeStatesAndCopy) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    std::ostringstream hostCalls;
    // Records the calls the editor makes to the host, to check the notice after the copy.
    plugin.handler->setCallLog(&hostCalls);
    plugin.showPage(page::Stage1L);
    plugin.setFromHost(id::Gain, 0.2);
    const double lowGain = plugin.corePlain(id::Gain);
    EXPECT_EQ(bar.activeSlot(), 0);
    // Choosing an empty slot copies the current sound into it, so Gain stays at 0.2.
    click(plugin, bar.button(CPresetBar::slotBTag));  // B was never filled: it takes the sound
    EXPECT_EQ(bar.activeSlot(), 1);
    EXPECT_NEAR(plugin.controllerNormalized(id::Gain), 0.2, 1e-6);
    plugin.setFromHost(id::Gain, 0.8);
    // Going back to A brings back the state stored in A, exactly, in the core too, while the 0.8
    // set in B is kept in B.
    click(plugin, bar.button(CPresetBar::slotATag));
    EXPECT_EQ(bar.activeSlot(), 0);
    EXPECT_NEAR(plugin.controllerNormalized(id::Gain), 0.2, 1e-6);
    EXPECT_EQ(plugin.corePlain(id::Gain), lowGain);
    // The page stays where the player is.
    EXPECT_NEAR(plugin.controllerNormalized(id::VIEW), page::normalized(page::Stage1L), 1e-9);
    bar.selectSlot(1);
    EXPECT_NEAR(plugin.controllerNormalized(id::Gain), 0.8, 1e-6);
    // Clicking the active slot changes nothing.
    click(plugin, bar.button(CPresetBar::slotBTag));
    EXPECT_EQ(bar.activeSlot(), 1);
    EXPECT_NEAR(plugin.controllerNormalized(id::Gain), 0.8, 1e-6);

    // Copy B to A: both hold 0.8.
    click(plugin, bar.button(CPresetBar::copyTag));
    bar.selectSlot(0);
    EXPECT_NEAR(plugin.controllerNormalized(id::Gain), 0.8, 1e-6);
    // The host heard that the values changed.
    EXPECT_NE(hostCalls.str().find("restartComponent " + std::to_string(kParamValuesChanged)), std::string::npos);
    // hostCalls is declared after the plug-in and so is destroyed first; clearing the log here
    // keeps the handler from writing to a dead stream.
    plugin.handler->setCallLog(nullptr);
}

TEST_F(PresetBarTest, MetersShowKnownPeaksWithAHoldAndTheClipLightLatchesUntilClicked) {
    PluginWithEditor plugin;
    CPresetBar& bar = barOf(plugin);
    LevelMeters& levels = plugin.plugin->getCore()->levelMeters();
    // A sine of 0.5 peak in the left input, 0.25 in the right; 0.9 out.
    std::vector<float> left(480);
    std::vector<float> right(480);
    std::vector<float> out(480);
    for (size_t i = 0; i < left.size(); ++i) {
        const double phase = 2.0 * M_PI * 1000.0 * static_cast<double>(i) / 48000.0;
        left[i] = static_cast<float>(0.5 * std::sin(phase + 0.5));
        right[i] = static_cast<float>(0.25 * std::sin(phase + 0.5));
        out[i] = static_cast<float>(0.9 * std::sin(phase + 0.5));
    }
    const float* inputs[] = {left.data(), right.data()};
    const float* outputs[] = {out.data(), out.data()};
    // The same output buffer feeds both output channels, so meters 2 and 3 read the same peak.
    levels.measureInput(inputs, 2, 480);
    levels.measureOutput(outputs, 2, 480);
    bar.tick();
    const CLevelMeterView& meters = bar.meters();
    struct Expected {
        int channel;
        double db;
    } rows[] = {
        {0, 20 * std::log10(0.5)}, {1, 20 * std::log10(0.25)}, {2, 20 * std::log10(0.9)}, {3, 20 * std::log10(0.9)}};
    for (const Expected& row : rows) {
        SCOPED_TRACE(row.channel);
        EXPECT_NEAR(meters.levelDb(row.channel), row.db, 0.01);
        EXPECT_NEAR(meters.holdDb(row.channel), row.db, 0.01);
    }
    EXPECT_FALSE(bar.clipLight().isLit());

    // Silence: the bars fall, the peaks hold, then fall too.
    for (int tick = 0; tick < 10; ++tick) bar.tick();
    EXPECT_NEAR(meters.levelDb(0), rows[0].db - 10 * CLevelMeterView::fallDbPerTick, 0.01);
    EXPECT_NEAR(meters.holdDb(0), rows[0].db, 0.01);
    // Past holdTicks the hold falls too; 40 more ticks bring bar and hold down to the floor.
    for (int tick = 0; tick < CLevelMeterView::holdTicks + 40; ++tick) bar.tick();
    EXPECT_EQ(meters.levelDb(0), CLevelMeterView::floorDb);
    EXPECT_EQ(meters.holdDb(0), CLevelMeterView::floorDb);

    // One sample over full scale lights the clip light; it stays lit through quiet ticks until clicked.
    out[100] = 1.5f;
    levels.measureOutput(outputs, 2, 480);
    bar.tick();
    EXPECT_TRUE(bar.clipLight().isLit());
    for (int tick = 0; tick < 100; ++tick) bar.tick();
    EXPECT_TRUE(bar.clipLight().isLit());
    // Closing the window keeps it lit.
    plugin.close();
    CPresetBar& reopened = barOf(plugin);
    EXPECT_TRUE(reopened.clipLight().isLit());
    click(plugin, &reopened.clipLight());
    EXPECT_FALSE(reopened.clipLight().isLit());
    reopened.tick();
    EXPECT_FALSE(reopened.clipLight().isLit());
}

TEST_F(PresetBarTest, TheBarIsOnEveryPageAndTakesClicks) {
    PluginWithEditor plugin;
    // Each page gets its own editor, opened on that page and closed at the end, so the bar is
    // checked as built for every page.
    for (int index = 0; index < page::count; ++index) {
        SCOPED_TRACE(index);
        plugin.showPage(index);
        CPresetBar& bar = barOf(plugin);
        ASSERT_TRUE(bar.isAttached());
        click(plugin, bar.button(CPresetBar::saveTag));
        EXPECT_TRUE(bar.nameEntry().isTyping());
        plugin.close();
    }
}

}  // namespace
}  // namespace EditorTest
