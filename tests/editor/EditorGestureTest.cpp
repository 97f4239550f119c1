// The built bundle's editor in a real X11 window (Xvfb), driven by xdotool: every kind of user
// gesture reaches the host as beginEdit, its performEdits, endEdit, in that order and paired, as
// the host's component-handler log (cobalt-host editor --log-edits) records them; also when the
// window closes or the page goes away in the middle of a drag.
#include "host/PluginModule.h"
#include "host/window/PlugViewWindow.h"
#include "parameters/AmpParameterTable.h"
#include "tests/editor/PointerScript.h"
#include "tests/support/EditLog.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace cobalt::host;
using namespace Steinberg;
using EditorTest::Pointer;

constexpr ParamID viewID = 39;
constexpr int mainL = 0, stage1L = 2, options = 10;
constexpr double pageNormalized(int index) { return index / static_cast<double>(listEntryCount(viewPageEntries) - 1); }

/// "{w}" in a script stands for the host window's id.
std::vector<std::string> withWindow(std::vector<std::string> script, const std::string& window) {
    for (std::string& word : script)
        if (word == "{w}") word = window;
    return script;
}

/// Window pixels at zoom 1 of the controls the gestures use.
namespace at {
// "Stage 1L": the "Stage 1 Gain L" knob (LS1Push, 17), its value field, and the "Boost" switch (10).
const std::vector<std::string> stageKnob{"mousemove", "--window", "{w}", "137", "305"};
const std::vector<std::string> stageBoost{"mousemove", "--window", "{w}", "205", "305"};
// "Options": the "Guitar Type" menu (7) and the value field under the left cabinet knob (ToneGainL, 100).
const std::vector<std::string> guitarTypeMenu{"mousemove", "--window", "{w}", "300", "345"};
const std::vector<std::string> cabinetLevelField{"mousemove", "--window", "{w}", "735", "319"};
// The bottom row: the third page button.
const std::vector<std::string> thirdPageButton{"mousemove", "--window", "{w}",
                                               std::to_string(890 * 5 / (2 * listEntryCount(viewPageEntries))), "515"};
}  // namespace at

std::vector<std::string> operator+(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

/// Whether the shape of a log is the expected one; "x*" stands for any number of edits (a drag
/// passes through as many positions as the pointer reports).
bool matchesShape(const std::vector<std::string>& shape, const std::vector<std::string>& expected) {
    if (shape.size() != expected.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i) {
        const std::string& want = expected[i];
        const bool anyCount = want.size() > 2 && want.compare(want.size() - 2, 2, "x*") == 0;
        if (anyCount ? shape[i].rfind(want.substr(0, want.size() - 1), 0) != 0 : shape[i] != want) return false;
    }
    return true;
}

TEST(EditorGestures, EveryGestureReachesTheHostAsOneBeginEditEndEditPair) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    struct Row {
        const char* what;
        int page;
        /// xdotool command lines, each started once the one before has finished.
        std::vector<std::vector<std::string>> steps;
        /// What the host does once the steps are done (may be empty).
        std::function<void(IEditController*)> hostAction;
        /// Steps after the host's action.
        std::vector<std::vector<std::string>> stepsAfter;
        /// The window closes as soon as the steps are done, with the button still held.
        bool closeWhileHeld;
        std::vector<std::string> shape;
    };
    const std::vector<std::string> knobGesture{"beginEdit 17", "performEdit 17 x*", "endEdit 17"};
    const Row rows[] = {
        {"a knob dragged",
         stage1L,
         {at::stageKnob + std::vector<std::string>{"mousedown", "1", "mousemove", "--window", "{w}", "137", "285",
                                                   "mousemove", "--window", "{w}", "137", "265", "mouseup", "1"}},
         {},
         {},
         false,
         knobGesture},
        {"a burst of wheel steps",
         stage1L,
         {at::stageKnob + std::vector<std::string>{"click", "--repeat", "3", "--delay", "30", "4"}},
         {},
         {},
         false,
         {"beginEdit 17", "performEdit 17 x3", "endEdit 17"}},
        {"a switch clicked",
         stage1L,
         {at::stageBoost + std::vector<std::string>{"click", "1"}},
         {},
         {},
         false,
         {"beginEdit 10", "performEdit 10 x1", "endEdit 10"}},
        {"a page button clicked",
         mainL,
         {at::thirdPageButton + std::vector<std::string>{"click", "1"}},
         {},
         {},
         false,
         {"beginEdit 39", "performEdit 39 x1", "endEdit 39"}},
        {"a value typed",
         options,
         {at::cabinetLevelField + std::vector<std::string>{"click", "1"}, {"type", "0.5"}, {"key", "Return"}},
         {},
         {},
         false,
         {"beginEdit 100", "performEdit 100 x1", "endEdit 100"}},
        {"a menu entry chosen",
         options,
         {at::guitarTypeMenu + std::vector<std::string>{"click", "1"}, {"key", "Down"}, {"key", "Return"}},
         {},
         {},
         false,
         {"beginEdit 7", "performEdit 7 x1", "endEdit 7"}},
        {"the window closed mid-drag",
         stage1L,
         {at::stageKnob + std::vector<std::string>{"mousedown", "1", "mousemove", "--window", "{w}", "137", "285"}},
         {},
         {},
         true,
         knobGesture},
        {"the page taken away mid-drag by the host",
         stage1L,
         {at::stageKnob + std::vector<std::string>{"mousedown", "1", "mousemove", "--window", "{w}", "137", "285"}},
         [](IEditController* controller) { controller->setParamNormalized(viewID, pageNormalized(mainL)); },
         {{"mousemove", "--window", "{w}", "137", "265", "mouseup", "1"}},
         false,
         knobGesture},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PluginModule module(COBALT_BUNDLE);
        PluginInstance instance(module, module.firstAudioClass());
        IEditController* controller = instance.controller();
        controller->setParamNormalized(viewID, pageNormalized(row.page));
        std::ostringstream log;
        instance.handler().setCallLog(&log);
        IPlugView* view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);

        Pointer pointer;
        size_t step = 0, stepAfter = 0;
        bool acted = false, spawnFailed = false, done = false;
        Cobalt::Host::PlugViewWindowOptions windowOptions;
        windowOptions.title = "editor gesture test";
        windowOptions.afterMs = 20000;
        windowOptions.tickMs = 50;
        windowOptions.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
            const std::string window = std::to_string(session.windowId());
            if (session.elapsedMs() < 300 || !pointer.finished()) return true;
            if (step < row.steps.size()) {
                spawnFailed = !pointer.start(withWindow(row.steps[step++], window));
                return !spawnFailed;
            }
            if (row.closeWhileHeld) return !(done = true);
            if (!acted) {
                if (row.hostAction) row.hostAction(controller);
                acted = true;
                return true;
            }
            if (stepAfter < row.stepsAfter.size()) {
                spawnFailed = !pointer.start(withWindow(row.stepsAfter[stepAfter++], window));
                return !spawnFailed;
            }
            // A wheel burst ends after a pause: wait until no gesture is open.
            const auto calls = editlog::lines(log.str());
            done = !calls.empty() && !editlog::gestureOpen(calls);
            return !done;
        };
        const int result = Cobalt::Host::runPlugViewWindow(view, windowOptions);
        view->release();
        // A button held while the window closed is let go now.
        if (row.closeWhileHeld && pointer.start({"mouseup", "1"})) pointer.wait();
        instance.handler().setCallLog(nullptr);

        ASSERT_FALSE(spawnFailed) << "xdotool could not be started";
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(done) << "the gesture did not finish in time; the log:\n" << log.str();
        const auto calls = editlog::lines(log.str());
        EXPECT_EQ(editlog::pairingFault(calls), "") << log.str();
        EXPECT_TRUE(matchesShape(editlog::shape(calls), row.shape)) << log.str();
    }
}

}  // namespace
