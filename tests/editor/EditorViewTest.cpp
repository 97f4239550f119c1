// The editor as a plug view: the host's questions, keys from the host, the knob mode, editors that
// cannot be built, and opening and closing many times. (Its size: EditorSizeTest.cpp.)
#include "tests/editor/EditorTestSupport.h"

#include "sdk/KeyCodes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

namespace EditorTest {
namespace {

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

TEST(EditorView, KeysTheHostPassesReachTheFieldBeingTypedAndTheOpenListOnly) {
    PluginWithEditor plugin;
    plugin.showPage(page::Options);
    PluginEditor& editor = plugin.open();
    // Nothing takes keys: the host keeps them (space starts its transport).
    EXPECT_EQ(editor.onKeyDown(' ', KEY_SPACE, 0), kResultFalse);
    EXPECT_EQ(editor.onKeyDown('a', 0, 0), kResultFalse);
    EXPECT_EQ(editor.onKeyUp('a', 0, 0), kResultFalse);

    // A value field clicked for typing takes the keys, and Return enters the value.
    auto* edit = plugin.find<CTextEdit>(static_cast<int32_t>(id::ToneGainL));
    ASSERT_NE(edit, nullptr);
    const CPoint centre = plugin.windowCentreOf(edit);
    press(plugin.frame(), centre);
    release(plugin.frame(), centre);
    ASSERT_TRUE(edit->isTyping());
    for (const char16 key : {u'0', u'.', u'7'}) EXPECT_EQ(editor.onKeyDown(key, 0, 0), kResultTrue);
    EXPECT_EQ(editor.onKeyDown(0, KEY_RETURN, 0), kResultTrue);
    EXPECT_FALSE(edit->isTyping());
    EXPECT_NEAR(plugin.corePlain(id::ToneGainL), 0.7, 1e-6);
    EXPECT_EQ(editor.onKeyDown('1', 0, 0), kResultFalse);

    // Typing ends when the host's window loses the focus; what was typed is entered.
    press(plugin.frame(), centre);
    release(plugin.frame(), centre);
    EXPECT_EQ(editor.onKeyDown(0, KEY_NUMPAD0 + 1, 0), kResultTrue);  // the keypad's 1
    editor.onFocus(false);
    EXPECT_FALSE(edit->isTyping());
    EXPECT_NEAR(plugin.corePlain(id::ToneGainL), 1.0, 1e-6);

    // The open list of a menu takes the arrows and Return.
    auto* input = plugin.find<COptionMenu>(static_cast<int32_t>(id::InputChannel));
    ASSERT_TRUE(input->popup());
    EXPECT_EQ(editor.onKeyDown(0, KEY_DOWN, 0), kResultTrue);
    EXPECT_EQ(editor.onKeyDown(0, KEY_RETURN, 0), kResultTrue);
    EXPECT_FALSE(input->isPopupOpen());
    EXPECT_EQ(plugin.corePlain(id::InputChannel), 1.0);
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
