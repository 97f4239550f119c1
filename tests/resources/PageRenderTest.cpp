// Every page rendered off-screen as the editor shows it, checked by pixel probes. The renders are
// written to the build tree (renders/) for looking at: every page at zoom 1 and the main page
// at the smallest and largest zoom.
#include "tests/resources/DescriptionFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace ResourcesTest {
namespace {

std::string describe(const CColor& c) {
    char text[40];
    std::snprintf(text, sizeof text, "(%d, %d, %d, %d)", c.red, c.green, c.blue, c.alpha);
    return text;
}

::testing::AssertionResult near(const CColor& seen, const CColor& expected, int tolerance = 2) {
    if (std::abs(seen.red - expected.red) <= tolerance && std::abs(seen.green - expected.green) <= tolerance &&
        std::abs(seen.blue - expected.blue) <= tolerance && std::abs(seen.alpha - expected.alpha) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << describe(seen) << " instead of " << describe(expected);
}

CColor pixel(const SharedPointer<CBitmap>& image, const CPoint& at) {
    return image->getPixel(static_cast<int32_t>(at.x), static_cast<int32_t>(at.y));
}

std::string renderPath(const std::string& name) { return std::string(COBALT_RENDER_FOLDER) + "/" + name + ".png"; }

TEST(PageRenders, EveryPageShowsItsBackgroundAndItsSelectedPageButton) {
    EditorFrame editor;
    ASSERT_NE(editor.pageButtons, nullptr);
    const std::vector<std::string> names = splitCommaList(viewPageEntries);
    const auto pageCount = static_cast<int32_t>(names.size());
    for (int32_t index = 0; index < pageCount; ++index) {
        SCOPED_TRACE(names[static_cast<size_t>(index)]);
        editor.showPage(index);
        const SharedPointer<CBitmap> image = editor.frame->renderOffscreen();
        ASSERT_EQ(image->getWidth(), 890);
        ASSERT_EQ(image->getHeight(), 525);
        EXPECT_TRUE(editor.frame->saveAsPNG(renderPath("page-" + names[static_cast<size_t>(index)])));

        // A spot with no view on any page shows the page's picture.
        const CBitmap* background = description().getBitmap(index == 11 ? "Cobalt_About_V0040" : "Cobalt_Container");
        for (const CPoint spot : {CPoint(60, 470), CPoint(445, 60)})
            EXPECT_TRUE(near(pixel(image, spot),
                             background->getPixel(static_cast<int32_t>(spot.x), static_cast<int32_t>(spot.y))));
        // The button of the page shown has the dark gradient, the others the light one.
        for (int32_t button = 0; button < pageCount; ++button) {
            const CRect segment = editor.pageButtons->getSegmentRect(static_cast<uint32_t>(button));
            const CColor expected = button == index ? CColor(0x64, 0x64, 0x64) : CColor(0xc8, 0xc8, 0xc8);
            EXPECT_TRUE(near(pixel(image, CPoint(segment.left + 4, segment.top + 3)), expected)) << "button " << button;
        }
    }
}

TEST(PageRenders, KnobsShowTheStripFrameOfTheirValueAndLedsTheirState) {
    EditorFrame editor;
    const CBitmap* strip = description().getBitmap("Knobs");
    const CBitmap* led = description().getBitmap("Red");
    ASSERT_TRUE(strip && led);

    // A point where the first and last frames are both opaque and differ the most.
    CPoint probe;
    int widest = -1;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const CColor first = strip->getPixel(x, y), last = strip->getPixel(x, 62 * 64 + y);
            const int difference = std::abs(first.red - last.red) + std::abs(first.green - last.green);
            if (first.alpha == 255 && last.alpha == 255 && difference > widest)
                widest = difference, probe = CPoint(x, y);
        }
    ASSERT_GT(widest, 200);

    struct Row {
        const char* what;
        int32_t page;
        int32_t tag;
        CPoint origin;  // of the control on the page
        float value;
        const CBitmap* picture;
        CPoint inPicture;  // the probe inside the picture of the value
    };
    const Row rows[] = {
        {"Input knob at its minimum", 0, idOf("Trim"), CPoint(115, 285), 0.f, strip, probe},
        {"Input knob at its maximum", 0, idOf("Trim"), CPoint(115, 285), 1.f, strip,
         CPoint(probe.x, probe.y + 62 * 64)},
        {"Stage 1 Boost off", 2, idOf("LS1GCondOFFON"), CPoint(197, 297), 0.f, led, CPoint(8, 8)},
        {"Stage 1 Boost on", 2, idOf("LS1GCondOFFON"), CPoint(197, 297), 1.f, led, CPoint(8, 24)},
        {"Right stage 2 LPF Pre off", 5, idOf("LS2GCLPFPreOFFONR"), CPoint(253, 297), 0.f, led, CPoint(8, 8)},
        {"Right stage 2 LPF Pre on", 5, idOf("LS2GCLPFPreOFFONR"), CPoint(253, 297), 1.f, led, CPoint(8, 24)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        editor.showPage(row.page);
        CControl* control = editor.findControl(row.tag);
        ASSERT_NE(control, nullptr);
        control->setValueNormalized(row.value);
        const SharedPointer<CBitmap> image = editor.frame->renderOffscreen();
        const CPoint inFrame(row.inPicture.x, std::fmod(row.inPicture.y, row.picture == strip ? 64.0 : 16.0));
        const CPoint onScreen(row.origin.x + inFrame.x, row.origin.y + inFrame.y);
        EXPECT_TRUE(near(pixel(image, onScreen), row.picture->getPixel(static_cast<int32_t>(row.inPicture.x),
                                                                       static_cast<int32_t>(row.inPicture.y))));
    }
}

TEST(PageRenders, MainPageRendersAtTheSmallestAndLargestZoom) {
    for (const auto& [zoom, name] : {std::pair{0.65, "zoom-tiny"}, std::pair{1.5, "zoom-giant"}}) {
        SCOPED_TRACE(name);
        EditorFrame editor(zoom);
        const SharedPointer<CBitmap> image = editor.frame->renderOffscreen();
        // A fractional size shows as its whole pixels (the VST3 view's rounding rule).
        EXPECT_EQ(image->getWidth(), std::floor(890 * zoom));
        EXPECT_EQ(image->getHeight(), std::floor(525 * zoom));
        EXPECT_TRUE(editor.frame->saveAsPNG(renderPath(std::string("page-MainL-") + name)));
        // The page buttons scale with the frame: the first (selected) one starts at 505 x zoom.
        EXPECT_TRUE(near(pixel(image, CPoint(6 * zoom, 508 * zoom)), CColor(0x64, 0x64, 0x64), 4));
        EXPECT_TRUE(near(pixel(image, CPoint(80 * zoom, 508 * zoom)), CColor(0xc8, 0xc8, 0xc8), 4));
    }
}

}  // namespace
}  // namespace ResourcesTest
