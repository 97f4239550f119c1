// Off-screen rendering checked by pixel probes, and redrawing only what changed.
#include "tests/ui/UiTestSupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace UiTest {
namespace {

// Compares every channel, alpha included, within a tolerance (default 2), so rounding at
// fractional zooms does not fail a probe.
bool near(const CColor& a, const CColor& b, int tolerance = 2) {
    return std::abs(a.red - b.red) <= tolerance && std::abs(a.green - b.green) <= tolerance &&
           std::abs(a.blue - b.blue) <= tolerance && std::abs(a.alpha - b.alpha) <= tolerance;
}

// Formats a colour for failure messages; the longest possible text, "(255, 255, 255, 255)", fits
// easily in 40 bytes.
std::string describe(const CColor& c) {
    char text[40];
    std::snprintf(text, sizeof(text), "(%d, %d, %d, %d)", c.red, c.green, c.blue, c.alpha);
    return text;
}

class Render : public ::testing::TestWithParam<double> {};

TEST_P(Render, ProbesShowBackgroundsButtonsAndTheKnobFrameForItsValue) {
    const double zoom = GetParam();
    FixtureFrame fixture(zoom);
    auto* knob = fixture.find<CAnimKnob>(17);
    auto* lamp = fixture.find<COnOffButton>(10);
    ASSERT_NE(knob, nullptr);
    ASSERT_NE(lamp, nullptr);
    // The lamp is switched on before any render, so its probe expects kLampOn.
    lamp->setValue(1.f);

    struct Probe {
        const char* name;
        CPoint content;
        CColor expected;
    };
    const std::vector<Probe> fixed = {
        {"page background", CPoint(190., 50.), kBlackCColor},
        {"lamp on", CPoint(108., 18.), kLampOn},
        {"missing bitmap draws nothing", CPoint(48., 18.), kBlackCColor},
        {"selected segment", CPoint(60., 102.5), CColor(0x64, 0x64, 0x64)},
        {"other segment", CPoint(160., 102.5), CColor(0xc8, 0xc8, 0xc8)},
    };
    // Values pick the strip's frames in order: minimum the top, maximum the bottom.
    const std::pair<float, int32_t> knobRows[] = {{0.f, 0}, {0.3f, 2}, {0.5f, 4}, {0.93f, 7}, {1.f, 7}};
    // Each value must select its strip frame before rendering; 0.93 and 1.0 both land on the last
    // of the 8 frames, 7.
    for (const auto& [value, frameIndex] : knobRows) {
        knob->setValue(value);
        EXPECT_EQ(knob->getCurrentFrame(), frameIndex);
        auto image = fixture.frame->renderOffscreen();
        // A fractional size shows as its whole pixels (the VST3 view's rounding rule).
        ASSERT_EQ(image->getWidth(), std::floor(200. * zoom));
        ASSERT_EQ(image->getHeight(), std::floor(120. * zoom));
        std::vector<Probe> probes = fixed;
        // (18, 18) is the centre of the 16 × 16 knob at origin (10, 10), so it shows the colour
        // that stripColor gives the current frame.
        probes.push_back({"knob", CPoint(18., 18.), stripColor(frameIndex)});
        for (const Probe& probe : probes) {
            const CPoint at = toWindow(probe.content, zoom);
            // Window coordinates are truncated to pixels: at zoom 0.65 the lamp probe (108, 18)
            // becomes (70.2, 11.7), which reads pixel (70, 11).
            const CColor seen = image->getPixel(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
            EXPECT_TRUE(near(seen, probe.expected)) << probe.name << " at value " << value << ": " << describe(seen)
                                                    << " instead of " << describe(probe.expected);
        }
    }
}

// Runs the probe test at a shrunk, a normal and an enlarged zoom.
INSTANTIATE_TEST_SUITE_P(Zooms, Render, ::testing::Values(0.65, 1.0, 1.5));

TEST(Render, SavesWhatItRendersAsPNG) {
    FixtureFrame fixture(1.5);
    const std::string path = ::testing::TempDir() + "cobalt-ui-render.png";
    ASSERT_TRUE(fixture.frame->saveAsPNG(path));
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    const std::string png = bytes.str();
    auto reread = CBitmap::createFromPNG(png.data(), png.size());
    ASSERT_TRUE(reread);
    // A 200 × 120 editor at zoom 1.5 saves as 300 × 180.
    EXPECT_EQ(reread->getWidth(), 300.);
    EXPECT_EQ(reread->getHeight(), 180.);
    // Pixel (162, 27) is content (108, 18) at zoom 1.5, inside the lamp, which this fixture never
    // switched on.
    EXPECT_TRUE(near(reread->getPixel(162, 27), kLampOff));
    std::remove(path.c_str());
}

/// Counts how often it is drawn.
template <typename Base>
class Counted : public Base {
public:
    using Base::Base;
    // Counts the draw before delegating, so every paint the frame asks for is counted, even one
    // that changes no pixels.
    void draw(CDrawContext* context) override {
        ++draws;
        Base::draw(context);
    }
    int draws{0};
};

// Acts as the editor's refresh tick: each timer message makes the frame run idle, which repaints
// whatever is dirty.
class RedrawTarget : public CBaseObject {
public:
    explicit RedrawTarget(CFrame* f) : frame(f) {}
    CMessageResult notify(CBaseObject*, IdStringPtr message) override {
        // The message pointer is compared by text, not by address.
        if (std::string(message) == CVSTGUITimer::kMsgTimer) frame->idle();
        return kMessageNotified;
    }
    CFrame* frame;
};

class Redraw : public ::testing::TestWithParam<double> {};

TEST_P(Redraw, IdleRedrawsOnlyWhatChanged) {
    const double zoom = GetParam();
    RecordingController editor;
    auto* frame = new CFrame(CRect(0., 0., 300. * zoom, 200. * zoom), &editor);
    frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
    auto* left = new Counted<CView>(CRect(0., 0., 40., 40.));
    auto* knob = new Counted<CAnimKnob>(CRect(120., 80., 184., 144.));
    auto* right = new Counted<CView>(CRect(250., 150., 290., 190.));
    frame->addView(left);
    frame->addView(knob);
    frame->addView(right);

    // The first idle paints every view once; after it, no view is dirty.
    frame->idle();
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(knob->draws, 1);
    EXPECT_EQ(right->draws, 1);

    // The editor's refresh tick with nothing changed paints nothing.
    ScopedRunLoop scope;
    RedrawTarget target(frame);
    auto timer = owned(new CVSTGUITimer(&target, 50, true));
    // Only the 50 ms refresh timer is registered, so each call fires exactly one handler.
    EXPECT_EQ(scope.loop->fireTimers(), 1);
    EXPECT_EQ(scope.loop->fireTimers(), 1);
    EXPECT_EQ(left->draws + knob->draws + right->draws, 3);

    // Dragging the knob dirties the knob's rectangle only, in window pixels.
    mouseDown(frame, CPoint(152., 112.), zoom);
    mouseMove(frame, CPoint(152., 92.), zoom);
    ASSERT_EQ(frame->getDirtyRects().size(), 1u);
    CRect expected(120. * zoom, 80. * zoom, 184. * zoom, 144. * zoom);
    // At zoom 0.65 the knob covers (78, 52, 119.6, 93.6) in window pixels, and the dirty rectangle
    // must equal that made integral.
    EXPECT_EQ(frame->getDirtyRects()[0], expected.makeIntegral());
    // This tick runs idle and repaints only the knob, which raises its count to 2 while the other
    // two views stay at 1.
    scope.loop->fireTimers();
    mouseUp(frame, CPoint(152., 92.), zoom);
    EXPECT_EQ(left->draws, 1);
    EXPECT_EQ(right->draws, 1);
    EXPECT_EQ(knob->draws, 2);
    // The timer is stopped before the frame closes, so no tick reaches a closed frame.
    timer->stop();
    frame->close();
}

INSTANTIATE_TEST_SUITE_P(Zooms, Redraw, ::testing::Values(0.65, 1.0, 1.5));

}  // namespace
}  // namespace UiTest
