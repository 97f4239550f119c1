// End to end under a real X server (Xvfb): the demo panel embedded in the host's window,
// a knob dragged with real pointer events from xdotool, and the value read back.
#include "host/window/PlugViewWindow.h"
#include "tools/ui-demo/DemoController.h"
#include "tools/ui-demo/DemoPanel.h"
#include "tools/ui-demo/FramePlugView.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <cstdlib>
#include <string>
#include <vector>

// posix_spawnp below receives this environment, so xdotool inherits DISPLAY.
extern char** environ;

namespace {

using namespace VSTGUI;
using namespace Cobalt;

constexpr int32_t kGainTag = 4;

// Searches PATH for the first argument and returns the child's pid, or -1 if it cannot start. The
// argv pointers point into `arguments`, which must stay alive during the call.
pid_t spawn(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    return posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? child : -1;
}

// Searches depth first for a CAnimKnob with the tag. Controls of other classes never match, even
// with the right tag.
CControl* findControl(CViewContainer& container, int32_t tag) {
    for (uint32_t i = 0; i < container.getNbViews(); ++i) {
        CView* view = container.getView(i);
        if (auto* control = dynamic_cast<CAnimKnob*>(view); control && control->getTag() == tag) return control;
        if (auto* inner = dynamic_cast<CViewContainer*>(view))
            if (CControl* found = findControl(*inner, tag)) return found;
    }
    return nullptr;
}

TEST(EmbeddedWindow, DragsAKnobWithRealPointerEvents) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    struct Row {
        const char* name;
        int zoomIndex;
        double zoom;
    };
    // The zoom control is set to zoomIndex / 5, so the indices 0, 3 and 5 become 0, 0.6 and 1.0.
    // Each is paired with the scale factor expected for it.
    const Row rows[] = {{"Tiny", 0, 0.65}, {"Normal", 3, 1.0}, {"Giant", 5, 1.5}};
    UiDemo::registerDemoPanel();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto description = owned(new UIDescription(UiDemo::kDemoPanelResource));
        ASSERT_TRUE(description->parse());
        UiDemo::DemoController controller(description);
        controller.setNormalized(UiDemo::DemoController::kZoomTag, static_cast<float>(row.zoomIndex) / 5.f);
        auto* view = new UiDemo::FramePlugView([&] { return controller.createFrame(); });
        ASSERT_NE(view->getFrame(), nullptr);
        // The shared pointer keeps the knob alive, so the tick callback and the checks after the
        // window closes can still use it.
        SharedPointer<CControl> knob = findControl(*view->getFrame(), kGainTag);
        ASSERT_TRUE(knob);
        const float before = controller.getNormalized(kGainTag);
        CPoint centre = knob->getViewSize().getCenter();
        knob->localToFrame(centre);
        // The knob's centre in frame coordinates, scaled by the zoom, gives the window pixel that
        // xdotool aims at. For example, Tiny scales by 0.65.
        const int x = static_cast<int>(centre.x * row.zoom);
        const int y = static_cast<int>(centre.y * row.zoom);

        const std::string screenshot = ::testing::TempDir() + "cobalt-embedded-" + row.name + ".png";
        pid_t pointer = 0;
        bool pointerDone = false;
        Host::PlugViewWindowOptions options;
        options.title = "embedded window test";
        options.afterMs = 10000;
        options.tickMs = 50;
        options.onTick = [&](Host::PlugViewWindowSession& session) {
            // Waits 300 ms before sending pointer events, then starts xdotool. Because pointer is
            // nonzero afterwards, it starts only once.
            if (pointer == 0 && session.elapsedMs() > 300) {
                const std::string window = std::to_string(session.windowId());
                pointer = spawn({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y),
                                 "mousedown", "1", "mousemove", "--window", window, std::to_string(x),
                                 std::to_string(y - 40), "mouseup", "1"});
                // If xdotool cannot start, the callback returns false, as the success path below
                // does, rather than ticking until afterMs.
                if (pointer < 0) return false;
            }
            int status = 0;
            // WNOHANG polls without blocking, so the window keeps ticking while xdotool runs.
            if (pointer > 0 && !pointerDone && waitpid(pointer, &status, WNOHANG) == pointer) pointerDone = true;
            // The drag counts as finished only when xdotool has exited, the knob's gesture has
            // ended and the value has moved. Only then is the screenshot taken.
            if (pointerDone && !knob->isEditing() && controller.getNormalized(kGainTag) != before) {
                EXPECT_TRUE(session.saveScreenshot(screenshot));
                return false;
            }
            return true;
        };
        const int result = Host::runPlugViewWindow(view, options);
        // Reaps xdotool if the window closed before it exited.
        if (pointer > 0 && !pointerDone) waitpid(pointer, nullptr, 0);
        view->release();
        ASSERT_GT(pointer, 0) << "xdotool could not be started";
        EXPECT_EQ(result, 0);
        // 40 window pixels up are 40 / zoom content pixels; linear knobs sweep 200 of them.
        EXPECT_NEAR(controller.getNormalized(kGainTag), before + 40. / row.zoom / 200., 0.01);

        // The window took the zoomed size the view asked for, and shows the panel.
        cairo_surface_t* image = cairo_image_surface_create_from_png(screenshot.c_str());
        ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS);
        // 890 by 525 is scaled by the zoom and truncated. Tiny expects 578 by 341, and its gain
        // moves by about 40 / 0.65 / 200 ≈ 0.31.
        EXPECT_EQ(cairo_image_surface_get_width(image), static_cast<int>(890. * row.zoom));
        EXPECT_EQ(cairo_image_surface_get_height(image), static_cast<int>(525. * row.zoom));
        cairo_surface_destroy(image);
        std::remove(screenshot.c_str());
    }
}

}  // namespace
