// The editor's size as the VST3 view contract has it: "Scale GUI" and the host's content scale are
// asked of the host with resizeView, getSize keeps the current size until onSize, the window (the
// frame) changes only then, in whole pixels; the stored "Scale GUI" sizes a new editor whatever
// page shows, and a host change of it resizes an open one.
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace EditorTest {
namespace {

TEST(EditorSize, GuiSizeAsksTheHostForTheTruncatedSizeAndChangesOnlyInOnSize) {
    struct Row {
        const char* entry;
        double zoom;
        int32 hostWidth, hostHeight;  // the template's size times the zoom, truncated
    };
    const Row rows[] = {
        {"Tiny", 0.65, 578, 341},  {"Small", 0.75, 667, 393},  {"Medium", 0.85, 756, 446},
        {"Normal", 1.0, 890, 525}, {"Large", 1.25, 1112, 656}, {"Giant", 1.5, 1335, 787},
    };
    PluginWithEditor plugin;
    plugin.setFromHost(id::VIEW, page::normalized(page::Options));
    PluginEditor& editor = plugin.open();
    COptionMenu* guiSize = plugin.find<COptionMenu>(static_cast<int32_t>(id::ScaleGUI));
    ASSERT_NE(guiSize, nullptr);
    ASSERT_EQ(guiSize->getNbEntries(), 6);
    ViewRect before;
    editor.getSize(&before);
    for (int32_t index = 0; index < 6; ++index) {
        const Row& row = rows[index];
        SCOPED_TRACE(row.entry);
        EXPECT_EQ(guiSize->getEntry(index)->getTitle(), row.entry);
        plugin.edits.clear();
        const size_t requestsBefore = plugin.plugFrame.requests.size();
        guiSize->selectByUser(index);

        ASSERT_EQ(plugin.plugFrame.requests.size(), requestsBefore + 1);
        const RecordingPlugFrame::Request& request = plugin.plugFrame.seen.back();
        EXPECT_TRUE(isRect(request.size, 0, 0, row.hostWidth, row.hostHeight));
        // Asked first: while the host decides, the view and its frame keep the old size.
        EXPECT_TRUE(isRect(request.sizeAnswered, 0, 0, before.right, before.bottom));
        EXPECT_EQ(request.frameWidth, before.right);
        // The host answered with onSize: the size, the frame (whole pixels) and the zoom follow.
        ViewRect size;
        editor.getSize(&size);
        EXPECT_TRUE(isRect(size, 0, 0, row.hostWidth, row.hostHeight));
        EXPECT_EQ(plugin.frame()->getWidth(), row.hostWidth);
        EXPECT_EQ(plugin.frame()->getHeight(), row.hostHeight);
        EXPECT_NEAR(editor.getZoom(), row.zoom, 1e-7);
        // The edit reaches the host, the controller and the core: plain = the entry's index.
        ASSERT_EQ(plugin.edits.size(), 1u);
        EXPECT_EQ(plugin.edits[0].first, id::ScaleGUI);
        EXPECT_NEAR(plugin.edits[0].second, index / 5., 1e-7);
        EXPECT_EQ(plugin.corePlain(id::ScaleGUI), index);
        before = size;
    }

    // Without a plug frame there is nobody to ask: the view sizes itself, in whole pixels.
    plugin.close();
    PluginWithEditor alone;
    alone.setFromHost(id::VIEW, page::normalized(page::Options));
    PluginEditor& unframed = alone.open();
    unframed.setFrame(nullptr);
    for (int32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(rows[index].entry);
        alone.find<COptionMenu>(static_cast<int32_t>(id::ScaleGUI))->selectByUser(index);
        EXPECT_EQ(alone.frame()->getWidth(), rows[index].hostWidth);
        EXPECT_EQ(alone.frame()->getHeight(), rows[index].hostHeight);
        ViewRect size;
        unframed.getSize(&size);
        EXPECT_TRUE(isRect(size, 0, 0, rows[index].hostWidth, rows[index].hostHeight));
    }
}

TEST(EditorSize, AHostChangeOfGuiSizeResizesThroughTheHostWhateverItAnswers) {
    using Answer = RecordingPlugFrame::Answer;
    struct Row {
        const char* host;
        Answer answer;
        bool resized;  // after resizeView returned, before any later onSize
    };
    const Row rows[] = {{"answers at once", Answer::atOnce, true},
                        {"answers later", Answer::later, false},
                        {"refuses", Answer::refuse, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        PluginWithEditor plugin;
        plugin.showPage(page::MainL);  // the "GUI Size" menu is not on this page
        PluginEditor& editor = plugin.open();
        plugin.plugFrame.answer = row.answer;
        plugin.plugFrame.requests.clear();
        plugin.setFromHost(id::ScaleGUI, 4 / 5.);  // "Large", from automation, a preset or a state

        ASSERT_EQ(plugin.plugFrame.requests.size(), 1u);
        EXPECT_TRUE(isRect(plugin.plugFrame.requests[0], 0, 0, 1112, 656));
        EXPECT_TRUE(isRect(plugin.plugFrame.seen[0].sizeAnswered, 0, 0, 890, 525));
        ViewRect size;
        editor.getSize(&size);
        EXPECT_TRUE(isRect(size, 0, 0, row.resized ? 1112 : 890, row.resized ? 656 : 525));
        EXPECT_EQ(plugin.frame()->getWidth(), row.resized ? 1112 : 890);
        EXPECT_EQ(editor.getZoom(), row.resized ? 1.25 : 1.0);

        if (row.answer == Answer::later) {
            plugin.plugFrame.answerNow();
            editor.getSize(&size);
            EXPECT_TRUE(isRect(size, 0, 0, 1112, 656));
            EXPECT_EQ(plugin.frame()->getWidth(), 1112);
            EXPECT_EQ(editor.getZoom(), 1.25);
        }
        if (row.answer == Answer::refuse) {
            // The editor stays as the host keeps it, and asks again for the next change.
            plugin.setFromHost(id::ScaleGUI, 1.);  // "Giant"
            ASSERT_EQ(plugin.plugFrame.requests.size(), 2u);
            EXPECT_TRUE(isRect(plugin.plugFrame.requests[1], 0, 0, 1335, 787));
            EXPECT_EQ(editor.getZoom(), 1.0);
        }
    }
}

TEST(EditorSize, StoredGuiSizeSetsTheSizeAtOpeningWhateverPageShows) {
    PluginWithEditor plugin;
    plugin.setFromHost(id::ScaleGUI, 4 / 5.);  // "Large", as a project or a preset stored it
    plugin.showPage(page::MainL);
    IPlugView* created = plugin.plugin->createView(ViewType::kEditor);
    ViewRect size;
    // The host sizes its window from getSize before it attaches.
    ASSERT_EQ(created->getSize(&size), kResultOk);
    EXPECT_TRUE(isRect(size, 0, 0, 1112, 656));
    created->release();

    PluginEditor& editor = plugin.open();
    editor.getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 1112, 656));
    EXPECT_EQ(editor.getZoom(), 1.25);
    EXPECT_EQ(plugin.frame()->getWidth(), 1112);
    EXPECT_EQ(plugin.frame()->getHeight(), 656);
    EXPECT_TRUE(plugin.edits.empty());  // reading the size sends nothing

    // Removed and attached again, the view opens at the size stored now.
    plugin.setFromHost(id::ScaleGUI, 0.);  // "Tiny", while the editor is open
    editor.removed();
    EXPECT_EQ(editor.getFrame(), nullptr);
    plugin.setFromHost(id::ScaleGUI, 1.);  // "Giant", while it is closed
    editor.getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 1335, 787));
    EXPECT_EQ(editor.attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    editor.getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 1335, 787));
    EXPECT_EQ(editor.getZoom(), 1.5);
}

TEST(EditorSize, TheHostsContentScaleMultipliesWithGuiSizeAndIsAskedOfTheHost) {
    PluginWithEditor plugin;
    plugin.showPage(page::MainL);
    IPlugView* view = plugin.plugin->createView(ViewType::kEditor);
    IPlugViewContentScaleSupport* scaling = nullptr;
    ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid, reinterpret_cast<void**>(&scaling)), kResultOk);
    ASSERT_NE(scaling, nullptr);
    // Factors no screen has are refused and change nothing.
    for (const float factor : {0.f, -1.f, 100.f, std::nanf("")}) {
        SCOPED_TRACE(factor);
        EXPECT_EQ(scaling->setContentScaleFactor(factor), kInvalidArgument);
    }
    // Before attaching, the size the host makes its window from grows with the factor.
    EXPECT_EQ(scaling->setContentScaleFactor(2.f), kResultTrue);
    ViewRect size;
    view->getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 1780, 1050));
    scaling->release();
    view->release();

    PluginEditor& editor = plugin.open();
    editor.setContentScaleFactor(2.f);
    editor.getSize(&size);
    EXPECT_TRUE(isRect(size, 0, 0, 1780, 1050));
    EXPECT_EQ(plugin.frame()->getWidth(), 1780);
    EXPECT_EQ(plugin.frame()->getTransform().m11, 2.);
    EXPECT_EQ(editor.getZoom(), 1.0);

    // The two multiply; every change is asked of the host, the size truncated.
    struct Row {
        const char* change;
        std::function<void()> act;
        int32 width, height;
        double transform;
    };
    const Row rows[] = {
        {"Large at 2", [&] { plugin.setFromHost(id::ScaleGUI, 4 / 5.); }, 2225, 1312, 2.5},
        {"Large at 1.5", [&] { editor.setContentScaleFactor(1.5f); }, 1668, 984, 1.875},
        {"Tiny at 1.5", [&] { plugin.setFromHost(id::ScaleGUI, 0.); }, 867, 511, 0.975},
        {"Tiny at 1", [&] { editor.setContentScaleFactor(1.f); }, 578, 341, 0.65},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        const size_t before = plugin.plugFrame.requests.size();
        row.act();
        ASSERT_EQ(plugin.plugFrame.requests.size(), before + 1);
        EXPECT_TRUE(isRect(plugin.plugFrame.requests.back(), 0, 0, row.width, row.height));
        editor.getSize(&size);
        EXPECT_TRUE(isRect(size, 0, 0, row.width, row.height));
        EXPECT_NEAR(plugin.frame()->getTransform().m11, row.transform, 1e-6);
    }
}

}  // namespace
}  // namespace EditorTest
