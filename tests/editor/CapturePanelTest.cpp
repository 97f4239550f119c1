// The Captures page's panels: a loaded capture shows its file, model and description and sets the
// side to "Capture"; previous/next step through the folder's capture files passing over those that
// fail (and naming them); a bad file leaves the side as it was and says which file and why;
// "Built-in" sends the side back to its amplifier with the capture kept.
#include "editor/CapturePanel.h"
#include "parameters/ControlIds.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace EditorTest {
namespace {

namespace fs = std::filesystem;

const std::string models = COBALT_CAPTURE_MODELS;

CapturePanel* findPanel(CViewContainer& container, int side) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (auto* panel = dynamic_cast<CapturePanel*>(view)) {
            if (side-- == 0) return panel;
        } else if (auto* inner = dynamic_cast<CViewContainer*>(view)) {
            if (CapturePanel* found = findPanel(*inner, side)) return found;
        }
    }
    return nullptr;
}

TEST(CapturePanel, ItShowsTheModelStepsThroughTheFolderAndRefusesBadFiles) {
    const fs::path folder = impulsefiles::scratchFolder("cobalt-editor-captures");
    fs::copy_file(models + "/lstm.nam", folder / "a.nam");
    std::ofstream(folder / "b.nam") << "{\"version\": \"0.5.4\"";
    fs::copy_file(models + "/A2.nam", folder / "c.nam");

    TurnedRunLoop loop;
    PluginWithEditor plugin;
    plugin.showPage(page::Captures);
    plugin.open();
    CapturePanel* left = findPanel(*plugin.frame(), 0);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(findPanel(*plugin.frame(), 1), nullptr);

    left->load((folder / "a.nam").string());
    EXPECT_EQ(left->nameText(), "a.nam (resampled, 50 samples late)");  // the editor's instance runs at 44.1 kHz
    EXPECT_EQ(left->modelText(), "LSTM, 48 kHz, levelled +22.8 dB, no Size");
    EXPECT_EQ(left->aboutText(), "Test LSTM, by Steve, Darkglass Electronics Microtubes 900 v2 (amp), clean");
    EXPECT_EQ(plugin.corePlain(controlID::m_uAmpL), 1.0);

    left->step(1);  // b.nam is not a capture: passed over and named
    EXPECT_EQ(left->nameText(), "c.nam (resampled, 50 samples late)");
    EXPECT_EQ(left->modelText(), "Container, 48 kHz, levelled +11.4 dB, Size picks a submodel");
    EXPECT_NE(left->messageText().find((folder / "b.nam").string() + ": "), std::string::npos) << left->messageText();
    left->step(1);
    EXPECT_EQ(left->messageText(), "Last capture file of the folder");
    EXPECT_EQ(left->nameText(), "c.nam (resampled, 50 samples late)");

    left->load((folder / "b.nam").string());
    EXPECT_EQ(left->messageText().rfind((folder / "b.nam").string() + ": the file is truncated", 0), 0u)
        << left->messageText();
    EXPECT_EQ(left->nameText(), "c.nam (resampled, 50 samples late)");

    const CPoint centre = plugin.windowCentreOf(left->getView(3));  // "Built-in"
    press(plugin.frame(), centre);
    release(plugin.frame(), centre);
    loop.turn();
    EXPECT_EQ(plugin.corePlain(controlID::m_uAmpL), 0.0);
    left->refreshView();
    EXPECT_EQ(left->nameText(), "Built-in amplifier (c.nam loaded)");
    fs::remove_all(folder);
}

}  // namespace
}  // namespace EditorTest
