// The editor as a plug view: the host's questions, the zoom and the window size it asks for,
// the knob mode, editors that cannot be built, and opening and closing many times.
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

namespace EditorTest {
namespace {

::testing::AssertionResult isRect(const ViewRect& r, int32 left, int32 top, int32 right, int32 bottom) {
    if (r.left == left && r.top == top && r.right == right && r.bottom == bottom) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
                                         << ") instead of (" << left << ", " << top << ", " << right << ", " << bottom
                                         << ")";
}

TEST(EditorView, AnswersTheHostsPlatformAndSizeQuestions) {
    PluginWithEditor plugin;
    IPlugView* view = plugin.plugin->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    for (const auto& [type, answer] : std::map<std::string, tresult>{{kPlatformTypeX11EmbedWindowID, kResultTrue},
                                                                     {kPlatformTypeHWND, kInvalidArgument},
                                                                     {kPlatformTypeNSView, kInvalidArgument},
                                                                     {"x11embedwindowid", kInvalidArgument},
                                                                     {"", kInvalidArgument}}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(view->isPlatformTypeSupported(type.c_str()), answer);
    }
    EXPECT_EQ(view->isPlatformTypeSupported(nullptr), kInvalidArgument);
    EXPECT_EQ(view->attached(nullptr, kPlatformTypeHWND), kInvalidArgument);
    EXPECT_EQ(dynamic_cast<PluginEditor*>(view)->getFrame(), nullptr);

    // Before attaching, the view already offers the editor's size, so a host can make its window.
    ViewRect size;
    EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
    ASSERT_EQ(view->getSize(&size), kResultOk);
    EXPECT_TRUE(isRect(size, 0, 0, 890, 525));
    EXPECT_EQ(view->canResize(), kResultFalse);
    view->release();

    PluginEditor& editor = plugin.open();
    ASSERT_EQ(editor.getSize(&size), kResultOk);
    EXPECT_TRUE(isRect(size, 0, 0, 890, 525));
    ASSERT_FALSE(plugin.plugFrame.requests.empty());
    EXPECT_TRUE(isRect(plugin.plugFrame.requests.back(), 0, 0, 890, 525));

    // Only "Scale GUI" changes the size: every proposal is pushed back to the current one.
    for (ViewRect proposed : {ViewRect(0, 0, 1000, 1000), ViewRect(0, 0, 100, 50), ViewRect(0, 0, 890, 525)}) {
        EXPECT_EQ(editor.checkSizeConstraint(&proposed), kResultFalse);
        EXPECT_TRUE(isRect(proposed, 0, 0, 890, 525));
    }
    double left = -1, top = -1, right = 0, bottom = 0;
    EXPECT_TRUE(editor.queryWindowSize(left, top, right, bottom));
    EXPECT_EQ(left, 0.);
    EXPECT_EQ(right, 890.);
    EXPECT_EQ(bottom, 525.);
}

TEST(EditorView, GuiSizeZoomsTheFrameAndAsksTheHostForTheTruncatedSize) {
    struct Row {
        const char* entry;
        double width, height;  // the frame keeps the fractions
        int32 hostWidth, hostHeight;
    };
    const Row rows[] = {
        {"Tiny", 578.5, 341.25, 578, 341}, {"Small", 667.5, 393.75, 667, 393},   {"Medium", 756.5, 446.25, 756, 446},
        {"Normal", 890, 525, 890, 525},    {"Large", 1112.5, 656.25, 1112, 656}, {"Giant", 1335, 787.5, 1335, 787},
    };
    PluginWithEditor plugin;
    plugin.setFromHost(id::VIEW, page::Options / 11.);
    PluginEditor& editor = plugin.open();
    COptionMenu* guiSize = plugin.find<COptionMenu>(static_cast<int32_t>(id::ScaleGUI));
    ASSERT_NE(guiSize, nullptr);
    ASSERT_EQ(guiSize->getNbEntries(), 6);
    for (int32_t index = 0; index < 6; ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.entry);
        EXPECT_EQ(guiSize->getEntry(index)->getTitle(), row.entry);
        plugin.edits.clear();
        const size_t requestsBefore = plugin.plugFrame.requests.size();
        guiSize->selectByUser(index);

        ASSERT_EQ(plugin.plugFrame.requests.size(), requestsBefore + 1);
        EXPECT_TRUE(isRect(plugin.plugFrame.requests.back(), 0, 0, row.hostWidth, row.hostHeight));
        ViewRect size;
        editor.getSize(&size);
        EXPECT_TRUE(isRect(size, 0, 0, row.hostWidth, row.hostHeight));
        EXPECT_NEAR(editor.getZoom(), row.width / 890., 1e-7);
        // The edit reaches the host, the controller and the core: plain = the entry's index.
        ASSERT_EQ(plugin.edits.size(), 1u);
        EXPECT_EQ(plugin.edits[0].first, id::ScaleGUI);
        EXPECT_NEAR(plugin.edits[0].second, index / 5., 1e-7);
        EXPECT_EQ(plugin.corePlain(id::ScaleGUI), index);
    }

    // Without a host that answers with onSize, the frame keeps the fractional size.
    plugin.close();
    PluginWithEditor quiet;
    quiet.setFromHost(id::VIEW, page::Options / 11.);
    PluginEditor& unanswered = quiet.open();
    unanswered.setFrame(nullptr);
    for (int32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(rows[index].entry);
        quiet.find<COptionMenu>(static_cast<int32_t>(id::ScaleGUI))->selectByUser(index);
        EXPECT_NEAR(quiet.frame()->getWidth(), rows[index].width, 1e-4);
        EXPECT_NEAR(quiet.frame()->getHeight(), rows[index].height, 1e-4);
    }
}

TEST(EditorView, ZoomAppliesWhenTheOptionsPageIsBuiltAndStaysForAReattachedView) {
    PluginWithEditor plugin;
    plugin.setFromHost(id::ScaleGUI, 4 / 5.);  // "Large"
    plugin.showPage(page::MainL);
    PluginEditor& editor = plugin.open();
    ViewRect size;
    editor.getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 890, 525));
    EXPECT_EQ(editor.getZoom(), 1.0);

    editor.setFrame(nullptr);  // see the frame before a host resizes it
    plugin.showPage(page::Options);
    EXPECT_EQ(editor.getZoom(), 1.25);
    EXPECT_DOUBLE_EQ(plugin.frame()->getWidth(), 1112.5);
    EXPECT_DOUBLE_EQ(plugin.frame()->getHeight(), 656.25);
    EXPECT_TRUE(plugin.edits.empty());  // binding the menu sends nothing

    // Removed and attached again on the main page, the view keeps its zoom.
    editor.setFrame(&plugin.plugFrame);
    plugin.showPage(page::MainL);
    editor.removed();
    EXPECT_EQ(editor.getFrame(), nullptr);
    EXPECT_EQ(editor.attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    editor.getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 1112, 656));

    // A new view starts at zoom 1 until the options page shows.
    plugin.open();
    plugin.editor().getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 890, 525));
}

/// A description with only the "Settings" attributes and an empty "Editor" template.
std::string settingsDescription(const std::string& settings) {
    return "<vstgui-ui-description version=\"1\"><custom><attributes name=\"Settings\" " + settings +
           "/></custom><template name=\"Editor\" class=\"CViewContainer\" origin=\"0, 0\" size=\"120, 80\"/>"
           "</vstgui-ui-description>";
}

TEST(EditorView, KnobActionSelectsTheKnobMode) {
    struct Row {
        const char* settings;
        int32_t mode;
    };
    const Row rows[] = {{"KnobAction=\"0\"", VSTGUI::kCircularMode}, {"KnobAction=\"1\"", VSTGUI::kRelativCircularMode},
                        {"KnobAction=\"2\"", VSTGUI::kLinearMode},   {"KnobAction=\"7\"", VSTGUI::kLinearMode},
                        {"KnobAction=\"-1\"", VSTGUI::kLinearMode},  {"Other=\"0\"", VSTGUI::kLinearMode}};
    const std::vector<PluginParameter*> noParameters;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.settings);
        const std::string xml = settingsDescription(row.settings);
        registerEmbeddedResource("KnobAction.uidesc", xml.data(), xml.size());
        {
            PluginGUI gui("KnobAction.uidesc");
            ASSERT_TRUE(gui.open("Editor", nullptr, &noParameters, PlatformType::kDefaultNative, nullptr));
            EXPECT_EQ(gui.getKnobMode(), row.mode);
            EXPECT_EQ(gui.getFrame()->getKnobMode(), row.mode);  // what the knobs ask
            EXPECT_EQ(gui.getTemplateSize(), CPoint(120, 80));
            gui.close();
        }
        unregisterEmbeddedResource("KnobAction.uidesc");
    }
}

TEST(EditorView, AnEditorThatCannotBeBuiltStaysEmptyAndUnhooked) {
    const std::string broken = "<vstgui-ui-description version=\"1\"><template name=\"Editor\"";
    registerEmbeddedResource("Broken.uidesc", broken.data(), broken.size());
    PluginWithEditor plugin;
    {
        auto* editor = new PluginEditor(plugin.plugin->getCore(), nullptr, nullptr, plugin.plugin, "Broken.uidesc");
        EXPECT_FALSE(editor->hasDescription());
        ViewRect before;
        editor->getSize(&before);
        editor->setFrame(&plugin.plugFrame);
        EXPECT_EQ(editor->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
        EXPECT_EQ(editor->getFrame(), nullptr);
        EXPECT_EQ(editor->handlerCount(), 0u);
        ViewRect after;
        editor->getSize(&after);
        EXPECT_TRUE(isRect(after, before.left, before.top, before.right, before.bottom));
        EXPECT_TRUE(plugin.plugFrame.requests.empty());
        editor->removed();
        editor->release();
    }
    unregisterEmbeddedResource("Broken.uidesc");

    // The real description, but no such template, or no parameter list.
    PluginGUI gui(PluginEditor::descriptionResource);
    ASSERT_TRUE(gui.hasDescription());
    const std::vector<PluginParameter*> noParameters;
    EXPECT_FALSE(gui.open("NoSuchTemplate", nullptr, &noParameters, PlatformType::kDefaultNative, nullptr));
    EXPECT_EQ(gui.getFrame(), nullptr);
    EXPECT_FALSE(gui.open("Editor", nullptr, nullptr, PlatformType::kDefaultNative, nullptr));
    EXPECT_EQ(gui.getFrame(), nullptr);
    EXPECT_FALSE(gui.isTimerRunning());
}

TEST(EditorView, OpeningAndClosingAHundredTimesLeavesNothingBehind) {
    PluginWithEditor plugin;
    // Every reference the editor takes on a controller parameter must be given back.
    std::map<ParamID, int32> references;
    for (int32 i = 0; i < plugin.plugin->getParameterCount(); ++i) {
        ParameterInfo info{};
        plugin.plugin->getParameterInfo(i, info);
        references[info.id] = plugin.plugin->getParameterObject(info.id)->getRefCount();
    }
    const int32_t editorsBefore = PluginGUI::liveCount();
    for (int round = 0; round < 100; ++round) {
        PluginEditor& editor = plugin.open();
        ASSERT_NE(editor.getFrame(), nullptr);
        EXPECT_TRUE(editor.isTimerRunning());
        EXPECT_GT(editor.handlerCount(), 0u);
        plugin.showPage(round % 12);  // pages built and torn down with the editor
        plugin.setFromHost(id::LS1Push, (round % 5) / 4.);
        EXPECT_EQ(PluginGUI::liveCount(), editorsBefore + 1);
        plugin.close();
    }
    EXPECT_EQ(PluginGUI::liveCount(), editorsBefore);
    for (const auto& [parameter, count] : references) {
        SCOPED_TRACE(parameter);
        EXPECT_EQ(plugin.plugin->getParameterObject(parameter)->getRefCount(), count);
    }
    // With no editor left, the embedded description is withdrawn from the toolkit.
    std::string contents;
    if (editorsBefore == 0) {
        EXPECT_FALSE(readResource(PluginEditor::descriptionResource, contents));
    }
}

}  // namespace
}  // namespace EditorTest
