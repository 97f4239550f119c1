// The Cabinets page's user-cabinet panels. "Load...": the file dialog runs beside the editor and
// answers through the run loop; a stand-in dialog program that waits until the test lets it answer
// shows the editor taking clicks and host changes meanwhile, a second "Load..." bringing nothing new
// up, the folder the dialog opens in, and what the page says when no dialog program is installed.
// Names: the built-in cabinet's while a side plays it, long ones shortened in the middle.
#include "editor/UserCabinetPanel.h"
#include "editor/ValueReadouts.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ImpulseFiles.h"
#include "ui/ShortenedLabel.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace EditorTest {
namespace {

namespace fs = std::filesystem;

UserCabinetPanel* findPanel(CViewContainer& container, int side) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (auto* panel = dynamic_cast<UserCabinetPanel*>(view)) {
            if (side-- == 0) return panel;
        } else if (auto* inner = dynamic_cast<CViewContainer*>(view)) {
            if (UserCabinetPanel* found = findPanel(*inner, side)) return found;
        }
    }
    return nullptr;
}

/// A folder with impulse files and a stand-in "zenity" first on PATH that appends its arguments to
/// "calls" (a line "--" after each call), waits for a file "answer" and prints what it holds.
class WaitingDialog : public ::testing::Test {
protected:
    void SetUp() override {
        folder = impulsefiles::scratchFolder("cobalt-editor-waiting-dialog");
        for (const char* name : {"a.wav", "b.wav"})
            ASSERT_TRUE(impulsefiles::write(folder / name, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                                            {impulsefiles::cabinetLike(480, 48000)}));
        fs::create_directories(folder / "bin");
        const fs::path script = folder / "bin" / "zenity";
        std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> '"
                              << (folder / "calls").string() << "'\necho -- >> '" << (folder / "calls").string()
                              << "'\nwhile [ ! -e '" << (folder / "answer").string()
                              << "' ]; do sleep 0.02; done\ncat '" << (folder / "answer").string() << "'\n";
        chmod(script.c_str(), 0755);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", ((folder / "bin").string() + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        fs::remove_all(folder);
    }
    std::string calls() const { return readFile((folder / "calls").string()); }
    void answer(const std::string& path) const { std::ofstream(folder / "answer") << path << "\n"; }
    void click(PluginWithEditor& plugin, CView* view) const {
        const CPoint centre = plugin.windowCentreOf(view);
        press(plugin.frame(), centre);
        release(plugin.frame(), centre);
    }

    fs::path folder;
    std::string oldPath;
};

TEST_F(WaitingDialog, TheEditorKeepsAnsweringWhileTheDialogIsOpen) {
    TurnedRunLoop loop;
    PluginWithEditor plugin;
    plugin.showPage(page::Cabinets);
    plugin.open();
    UserCabinetPanel* left = findPanel(*plugin.frame(), 0);
    UserCabinetPanel* right = findPanel(*plugin.frame(), 1);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    left->load((folder / "a.wav").string());
    ASSERT_EQ(left->nameText(), "a.wav");

    // "Load..." returns at once with the dialog open, in the folder of the side's impulse.
    CView* loadButton = left->getView(0);
    click(plugin, loadButton);
    ASSERT_NE(left->fileDialog(), nullptr);
    ASSERT_TRUE(loop.turnUntil([&] { return calls().find("--\n") != std::string::npos; })) << calls();
    EXPECT_NE(calls().find("--filename=" + folder.string() + "/\n"), std::string::npos) << calls();

    // Meanwhile the editor takes clicks and follows the host, and a second "Load..." brings nothing new.
    plugin.edits.clear();
    click(plugin, left->getView(3));  // "Built-in"
    EXPECT_FALSE(plugin.edits.empty()) << "the click reached the host";
    plugin.setFromHost(id::ToneL, 6 / 40.);
    loop.turn();
    EXPECT_EQ(left->nameText(), "Built-in cabinet BR70 (a.wav loaded)") << "the page follows the host";
    click(plugin, loadButton);
    loop.turnUntil([] { return false; }, 0.2);
    EXPECT_EQ(calls().find("--\n"), calls().rfind("--\n")) << "one dialog only:\n" << calls();
    EXPECT_NE(left->fileDialog(), nullptr);

    // The answer arrives through the run loop.
    answer((folder / "b.wav").string());
    ASSERT_TRUE(loop.turnUntil([&] { return left->fileDialog() == nullptr; }));
    EXPECT_EQ(left->nameText(), "b.wav");

    // The other side has no impulse: its dialog opens in the folder used last.
    fs::remove(folder / "calls");
    click(plugin, right->getView(0));
    ASSERT_TRUE(loop.turnUntil([&] { return right->fileDialog() == nullptr; }));
    EXPECT_NE(calls().find("--filename=" + folder.string() + "/\n"), std::string::npos) << calls();
}

TEST_F(WaitingDialog, WithoutADialogProgramThePageSaysSo) {
    setenv("PATH", (folder / "nothing").string().c_str(), 1);
    TurnedRunLoop loop;
    PluginWithEditor plugin;
    plugin.showPage(page::Cabinets);
    plugin.open();
    UserCabinetPanel* left = findPanel(*plugin.frame(), 0);
    ASSERT_NE(left, nullptr);
    click(plugin, left->getView(0));
    EXPECT_EQ(left->fileDialog(), nullptr);
    EXPECT_EQ(left->messageText(), UserCabinetPanel::noDialogText());
    EXPECT_NE(left->messageText().find("zenity"), std::string::npos);
    EXPECT_EQ(left->nameText(), "Built-in cabinet BR60: no impulse loaded");
}

// A name too long for its line is drawn shortened in the middle, keeping its extension, and shown
// whole in the value bubble when the pointer rests on it; a short one is drawn as it is.
TEST_F(WaitingDialog, ALongNameIsShortenedInTheMiddleAndShownWholeOnHover) {
    const std::string longName =
        "Royer R121 + SM57 blend, 4x12 closed back, edge of the cone, 2 inches off the grille.wav";
    fs::copy_file(folder / "a.wav", folder / longName);
    PluginWithEditor plugin;
    plugin.showPage(page::Cabinets);
    PluginEditor& editor = plugin.open();
    UserCabinetPanel* left = findPanel(*plugin.frame(), 0);
    ASSERT_NE(left, nullptr);
    left->load((folder / longName).string());
    ASSERT_EQ(left->nameText(), longName);
    plugin.frame()->renderOffscreen();

    auto* label = dynamic_cast<CShortenedLabel*>(left->getView(4));
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(label->getText(), longName);
    ASSERT_TRUE(label->isShortened());
    const std::string shown = label->shownText();
    const std::string ellipsis = "\xE2\x80\xA6";
    const size_t cut = shown.find(ellipsis);
    ASSERT_NE(cut, std::string::npos) << shown;
    EXPECT_GT(cut, 10u) << "the start stays: " << shown;
    EXPECT_EQ(longName.rfind(shown.substr(0, cut), 0), 0u) << shown;
    const std::string end = shown.substr(cut + ellipsis.size());
    EXPECT_GT(end.size(), std::string(".wav").size()) << shown;
    EXPECT_EQ(longName.substr(longName.size() - end.size()), end) << shown;

    const CValueReadout* bubble = editor.getValueReadout();
    ASSERT_NE(bubble, nullptr);
    drag(plugin.frame(), plugin.windowCentreOf(label), 0);
    for (int i = 0; i < ValueReadouts::kHoverTicks; ++i) editor.refreshFromTimer();
    ASSERT_TRUE(bubble->isShown());
    EXPECT_EQ(bubble->getText(), longName);

    left->load((folder / "b.wav").string());
    plugin.frame()->renderOffscreen();
    EXPECT_FALSE(label->isShortened());
    EXPECT_EQ(label->shownText(), "b.wav");
}

}  // namespace
}  // namespace EditorTest
