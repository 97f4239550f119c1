// The built bundle's editor in a real X11 window (Xvfb): a page button clicked and a knob dragged
// with real pointer events from xdotool, and the parameters changed on the controller; the view
// as an XEmbed client that takes the keyboard focus only while a value is typed.
#include "host/PluginModule.h"
#include "host/window/PlugViewWindow.h"
#include "parameters/AmpParameterTable.h"
#include "tests/editor/PointerScript.h"

#include "pluginterfaces/gui/iplugview.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace cobalt::host;
using namespace Steinberg;
using EditorTest::Pointer;

// The page-selector parameter of the editor.
constexpr ParamID viewID = 39;
/// The normalised value of page `index` of VIEW.
constexpr double pageNormalized(int index) { return index / static_cast<double>(listEntryCount(viewPageEntries) - 1); }
constexpr ParamID stage1GainID = 17;  // "Stage 1 Gain L" on the page "Stage 1L"

// Drives the editor in a real window ticked every 50 ms for up to 20 s. Phase 0 clicks a page
// button, phase 1 waits for the page change and then drags a knob, and phase 2 waits for the gain
// to move and closes the window.
TEST(EditorWindow, APageButtonClickAndAKnobDragChangeTheControllersParameters) {
    // Without a display, the test is skipped rather than failed.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    PluginModule module(COBALT_BUNDLE);
    PluginInstance instance(module, module.firstAudioClass());
    IEditController* controller = instance.controller();
    // Recorded so the last phase can tell that the drag changed the value.
    const double gainBefore = controller->getParamNormalized(stage1GainID);
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);

    // Window pixels at zoom 1: the third of the page buttons sharing the bottom row, and the
    // centre of the 64-pixel knob whose corner sits at (105, 273) on the page.
    const std::string button[] = {std::to_string(890 * 5 / (2 * listEntryCount(viewPageEntries))), "515"};
    // The corner plus half the 64-pixel size gives the knob centre.
    const int knobX = 105 + 32, knobY = 273 + 32;

    Pointer pointer;
    int phase = 0;
    bool spawnFailed = false;
    Cobalt::Host::PlugViewWindowOptions options;
    options.title = "editor window test";
    options.afterMs = 20000;
    options.tickMs = 50;
    // Returning true keeps the window running, and false closes it.
    options.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
        const std::string window = std::to_string(session.windowId());
        // The 300 ms wait gives the window time to map before pointer events are sent.
        if (phase == 0 && session.elapsedMs() > 300) {
            spawnFailed = !pointer.start({"mousemove", "--window", window, button[0], button[1], "click", "1"});
            phase = 1;
        } else if (phase == 1 && pointer.finished() && controller->getParamNormalized(viewID) > 0) {
            // Press, move 40 pixels up, release: an upward drag raises a linear knob.
            spawnFailed = !pointer.start({"mousemove", "--window", window, std::to_string(knobX), std::to_string(knobY),
                                          "mousedown", "1", "mousemove", "--window", window, std::to_string(knobX),
                                          std::to_string(knobY - 40), "mouseup", "1"});
            phase = 2;
        } else if (phase == 2 && pointer.finished() && controller->getParamNormalized(stage1GainID) != gainBefore) {
            // The gain moved, so the window is closed.
            return false;
        }
        // A script that could not be started stops the window, and the assertion below reports it.
        return !spawnFailed;
    };
    // Returns when onTick answers false or afterMs passes.
    const int result = Cobalt::Host::runPlugViewWindow(view, options);
    view->release();
    ASSERT_FALSE(spawnFailed) << "xdotool could not be started";
    EXPECT_EQ(result, 0);
    // Phase 2 is reached only after VIEW rose above zero.
    EXPECT_EQ(phase, 2) << "the page did not change";
    EXPECT_NEAR(controller->getParamNormalized(viewID), pageNormalized(2), 1e-6);  // a float position
    // Linear knobs: 40 pixels of a 200-pixel range.
    EXPECT_NEAR(controller->getParamNormalized(stage1GainID), gainBefore + 0.2, 0.01);
    // At least the page edit and the knob edit reached the handler.
    EXPECT_GE(instance.handler().performedEdits(), 2);
}

/// The view's window inside the host's window (its only child), or 0.
Window viewWindow(Display* display, Window parent) {
    Window root = 0, grandparent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    XQueryTree(display, parent, &root, &grandparent, &children, &count);
    // Exactly one child is required; any other count gives 0.
    const Window found = count == 1 ? children[0] : 0;
    if (children) XFree(children);
    return found;
}

/// The _XEMBED_INFO of a window as (version, flags), or (-1, -1) without one.
std::pair<long, long> xembedInfo(Display* display, Window window) {
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::pair<long, long> answer{-1, -1};
    // Xlib returns 32-bit format data as an array of long, which is why the cast below reads long
    // values.
    if (XGetWindowProperty(display, window, info, 0, 2, False, AnyPropertyType, &type, &format, &items, &after,
                           &data) == 0 &&
        format == 32 && items == 2) {
        const auto* values = reinterpret_cast<const long*>(data);
        answer = {values[0], values[1]};
    }
    // Freed whenever Xlib allocated data, even when the format or count did not match.
    if (data) XFree(data);
    return answer;
}

Window inputFocus(Display* display) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    return focus;
}

// Phases: read the client window and its XEmbed info, then open a menu, close it with Escape and
// click a value field, type, press Return, and finally wait for the value.
TEST(EditorWindow, TheViewIsAnXEmbedClientAndTakesTheKeyboardOnlyWhileAValueIsTyped) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    constexpr ParamID toneGainID = 100;  // "Left Cab" level, 0.1 … 1
    PluginModule module(COBALT_BUNDLE);
    PluginInstance instance(module, module.firstAudioClass());
    IEditController* controller = instance.controller();
    // The options page is chosen before the view is created, so the editor opens on it.
    controller->setParamNormalized(viewID, pageNormalized(10));  // the options page
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    // A separate display connection queries focus and the window tree independently of the window
    // under test.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    // Window pixels at zoom 1: the "GUI Size" menu and the value field under the left cabinet knob.
    const std::string menu[] = {"300", "275"};
    const std::string field[] = {"735", "319"};
    Pointer pointer;
    int phase = 0;
    bool spawnFailed = false;
    Window focusBefore = 0, client = 0, focusWhileListOpen = 0, focusWhileTyping = 0, focusAfterTyping = 0;
    const double gainBefore = controller->getParamNormalized(toneGainID);
    std::pair<long, long> info{-1, -1};
    Cobalt::Host::PlugViewWindowOptions options;
    options.title = "editor focus test";
    options.afterMs = 20000;
    options.tickMs = 50;
    options.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
        const std::string window = std::to_string(session.windowId());
        // Each phase starts only after the previous script finished, so phases 1 to 3 advance one
        // per tick after completion.
        if (!pointer.finished()) return true;
        if (phase == 0 && session.elapsedMs() > 300) {
            // The client window and its XEmbed info are read before any interaction.
            client = viewWindow(display, session.windowId());
            info = xembedInfo(display, client);
            focusBefore = inputFocus(display);
            spawnFailed = !pointer.start({"mousemove", "--window", window, menu[0], menu[1], "click", "1"});
            phase = 1;
        } else if (phase == 1) {
            // The list is open; Escape reaches it through the host's window and onKeyDown.
            focusWhileListOpen = inputFocus(display);
            spawnFailed =
                !pointer.start({"key", "Escape", "mousemove", "--window", window, field[0], field[1], "click", "1"});
            phase = 2;
        } else if (phase == 2) {
            // By now the field is typing, so the client window should hold the focus.
            focusWhileTyping = inputFocus(display);
            spawnFailed = !pointer.start({"type", "0.5"});
            phase = 3;
        } else if (phase == 3) {
            spawnFailed = !pointer.start({"key", "Return"});
            phase = 4;
        } else if (phase == 4 && controller->getParamNormalized(toneGainID) != gainBefore) {
            // After typing, the focus is expected back on its earlier window.
            focusAfterTyping = inputFocus(display);
            return false;
        }
        return !spawnFailed;
    };
    std::vector<std::string> violations;
    // violations collects complaints from the host window. Below, front is read only if the
    // expectation fails, so an empty vector is never touched.
    const int result = Cobalt::Host::runPlugViewWindow(view, options, &violations);
    view->release();
    XCloseDisplay(display);
    ASSERT_FALSE(spawnFailed) << "xdotool could not be started";
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(violations.empty()) << violations.front();
    ASSERT_EQ(phase, 4);
    EXPECT_NE(client, 0u);
    EXPECT_EQ(info.first, 0);       // XEmbed version 0
    EXPECT_EQ(info.second & 1, 1);  // XEMBED_MAPPED
    EXPECT_EQ(focusWhileListOpen, focusBefore);
    EXPECT_EQ(focusWhileTyping, client);
    EXPECT_EQ(focusAfterTyping, focusBefore);
    // The typed "0.5" is compared as a plain value.
    EXPECT_NEAR(controller->normalizedParamToPlain(toneGainID, controller->getParamNormalized(toneGainID)), 0.5, 1e-6);
}

// For each zoom, the test shows the options page to apply Scale GUI, checks the width, switches to
// the main page, and checks that width and height stay, then saves a screenshot.
TEST(EditorWindow, TheZoomStaysWhenTheHostTurnsToAnotherPage) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    constexpr ParamID scaleID = 131077;
    struct Row {
        const char* entry;
        int index;
        int width, height;
    };
    // Giant's 1335 by 787 is 890 by 525 times 1.5, rounded down.
    for (const Row& row : {Row{"Tiny", 0, 578, 341}, Row{"Giant", 5, 1335, 787}}) {
        SCOPED_TRACE(row.entry);
        // A fresh module and instance per row, so one row's zoom cannot carry into the next.
        PluginModule module(COBALT_BUNDLE);
        PluginInstance instance(module, module.firstAudioClass());
        IEditController* controller = instance.controller();
        // The zoom applies when the options page binds "Scale GUI"; then the host shows the main page.
        controller->setParamNormalized(scaleID, row.index / 5.);
        controller->setParamNormalized(viewID, pageNormalized(10));
        IPlugView* view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        const std::string screenshot = std::string(COBALT_SCREENSHOT_FOLDER) + "/editor-MainL-" + row.entry + ".png";
        bool onMainPage = false;
        bool saved = false;
        Cobalt::Host::PlugViewWindowOptions options;
        options.title = "editor zoom test";
        options.afterMs = 10000;
        options.tickMs = 50;
        options.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
            if (!onMainPage && session.elapsedMs() > 200) {
                EXPECT_EQ(session.width(), row.width);
                // Page 0 is the main page.
                controller->setParamNormalized(viewID, 0.);
                onMainPage = true;
            } else if (onMainPage && session.elapsedMs() > 500) {
                EXPECT_EQ(session.width(), row.width);
                EXPECT_EQ(session.height(), row.height);
                saved = session.saveScreenshot(screenshot);
                return false;
            }
            return true;
        };
        EXPECT_EQ(Cobalt::Host::runPlugViewWindow(view, options), 0);
        ViewRect size;
        // The view's own size, after the window closed, must still carry the zoom.
        view->getSize(&size);
        EXPECT_EQ(size.getWidth(), row.width);
        view->release();
        EXPECT_TRUE(saved) << screenshot;
    }
}

// HOME points at a temporary folder so the preset is written there. One instance saves through the
// Save button, a typed name and Return. A new instance then loads it with "<".
TEST(EditorWindow, APresetSavedWithThePointerAndTheKeyboardLoadsInANewInstance) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    constexpr ParamID bassID = 1;
    // mkdtemp rewrites the trailing X characters in place, so the pattern must be a writable
    // array.
    char pattern[] = "/tmp/cobalt-window-presets-XXXXXX";
    const std::string home = mkdtemp(pattern);
    const std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    // The path where the save is expected under the temporary HOME.
    const std::string file = home + "/.vst3/presets/Quillfen Audio/Cobaltine/Window Tone.vstpreset";
    // Window pixels at zoom 1: the preset bar sits at (30, 26); its "<" and "Save" buttons.
    const std::string previous[] = {"41", "37"};
    const std::string save[] = {"338", "37"};
    PluginModule module(COBALT_BUNDLE);
    double saved = 0.0;
    bool spawnFailed = false;
    int phase = 0;
    {
        PluginInstance instance(module, module.firstAudioClass());
        IEditController* controller = instance.controller();
        controller->setParamNormalized(bassID, 0.3125);
        // Read back, since the controller may store a different normalised value than the one set.
        saved = controller->getParamNormalized(bassID);
        IPlugView* view = controller->createView(ViewType::kEditor);
        ASSERT_NE(view, nullptr);
        Pointer pointer;
        Cobalt::Host::PlugViewWindowOptions options;
        options.title = "preset bar save test";
        options.afterMs = 20000;
        options.tickMs = 50;
        options.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
            const std::string window = std::to_string(session.windowId());
            if (!pointer.finished()) return true;
            if (phase == 0 && session.elapsedMs() > 300) {
                spawnFailed = !pointer.start({"mousemove", "--window", window, save[0], save[1], "click", "1"});
                phase = 1;
            } else if (phase == 1) {
                spawnFailed = !pointer.start({"type", "Window Tone"});
                phase = 2;
            } else if (phase == 2) {
                spawnFailed = !pointer.start({"key", "Return"});
                phase = 3;
            } else if (phase == 3 && access(file.c_str(), F_OK) == 0) {
                return false;
            }
            return !spawnFailed;
        };
        EXPECT_EQ(Cobalt::Host::runPlugViewWindow(view, options), 0);
        view->release();
    }
    ASSERT_FALSE(spawnFailed) << "xdotool could not be started";
    ASSERT_EQ(phase, 3) << "the preset was not saved";

    // A new instance: "<" from the first factory preset wraps to the last entry, the user preset.
    PluginInstance instance(module, module.firstAudioClass());
    IEditController* controller = instance.controller();
    // The new instance must start away from the saved value, so a later match proves the preset
    // loaded.
    EXPECT_GT(std::abs(controller->getParamNormalized(bassID) - saved), 1e-3);
    IPlugView* view = controller->createView(ViewType::kEditor);
    ASSERT_NE(view, nullptr);
    Pointer pointer;
    phase = 0;
    Cobalt::Host::PlugViewWindowOptions options;
    options.title = "preset bar load test";
    options.afterMs = 20000;
    options.tickMs = 50;
    options.onTick = [&](Cobalt::Host::PlugViewWindowSession& session) {
        const std::string window = std::to_string(session.windowId());
        if (!pointer.finished()) return true;
        if (phase == 0 && session.elapsedMs() > 300) {
            spawnFailed = !pointer.start({"mousemove", "--window", window, previous[0], previous[1], "click", "1"});
            phase = 1;
        } else if (phase == 1 && std::abs(controller->getParamNormalized(bassID) - saved) < 1e-6) {
            return false;
        }
        return !spawnFailed;
    };
    EXPECT_EQ(Cobalt::Host::runPlugViewWindow(view, options), 0);
    view->release();
    // HOME is restored and the folder removed before the final assertions, so a failure there does
    // not skip cleanup.
    setenv("HOME", oldHome.c_str(), 1);
    std::filesystem::remove_all(home);
    ASSERT_FALSE(spawnFailed) << "xdotool could not be started";
    EXPECT_NEAR(controller->getParamNormalized(bassID), saved, 1e-6);
}

}  // namespace
