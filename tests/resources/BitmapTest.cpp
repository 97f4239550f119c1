// The four embedded bitmaps: sizes and pixel format, the knob strip's pointer travel, the LED's two
// states, and a panel behind the pages on which every control and white label stands out.
#include "tests/resources/DescriptionFixture.h"

#include "ui/Base64.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ResourcesTest {
namespace {

constexpr double pi = 3.141592653589793;

TEST(Bitmaps, HaveTheirSizesAndAre8BitRgbaPngs) {
    struct Row {
        const char* name;
        int width, height;
    };
    const Row rows[] = {
        {"Cobalt_Container", 890, 504}, {"Cobalt_About_V0040", 890, 504}, {"Knobs", 64, 4032}, {"Red", 16, 32}};
    const pugi::xml_node bitmaps = descriptionXml().child("vstgui-ui-description").child("bitmaps");
    ASSERT_EQ(std::distance(bitmaps.children("bitmap").begin(), bitmaps.children("bitmap").end()), 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CBitmap* bitmap = description().getBitmap(row.name);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->getWidth(), row.width);
        EXPECT_EQ(bitmap->getHeight(), row.height);

        std::vector<uint8_t> png;
        const pugi::xml_node data = bitmaps.find_child_by_attribute("bitmap", "name", row.name).child("data");
        EXPECT_STREQ(data.attribute("encoding").value(), "base64");
        ASSERT_TRUE(base64Decode(data.text().get(), png));
        ASSERT_GT(png.size(), 26u);
        // The header chunk follows the 8-byte signature: bit depth at byte 24, colour type at 25.
        EXPECT_EQ(png[24], 8) << "bit depth";
        EXPECT_EQ(png[25], 6) << "colour type (6 = RGBA)";
    }
}

/// The direction of the knob's white pointer in one frame, in degrees clockwise from three
/// o'clock: the principal axis of the white pixels, pointing away from the frame's centre.
double pointerAngle(const CBitmap& strip, int frame) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const CColor c = strip.getPixel(x, 64 * frame + y);
            if (c.alpha < 250 || std::min({c.red, c.green, c.blue}) < 220) continue;
            const double px = x + 0.5, py = y + 0.5;
            n += 1, sx += px, sy += py, sxx += px * px, syy += py * py, sxy += px * py;
        }
    if (n < 10) return std::nan("");
    const double mx = sx / n, my = sy / n;
    const double cxx = sxx / n - mx * mx, cyy = syy / n - my * my, cxy = sxy / n - mx * my;
    double angle = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    if (std::cos(angle) * (mx - 32) + std::sin(angle) * (my - 32) < 0) angle += pi;
    double degrees = angle * 180 / pi;
    while (degrees < 90) degrees += 360;  // the travel runs from 135 to 405 degrees
    return degrees;
}

TEST(Bitmaps, KnobPointerTurnsClockwiseFrom135DegreesThrough270) {
    const CBitmap* strip = description().getBitmap("Knobs");
    ASSERT_NE(strip, nullptr);
    double previous = 0;
    for (int frame = 0; frame < 63; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const double angle = pointerAngle(*strip, frame);
        ASSERT_FALSE(std::isnan(angle)) << "no pointer";
        EXPECT_NEAR(angle, 135.0 + 270.0 * frame / 62, 2.5);
        if (frame > 0) {
            EXPECT_GT(angle, previous);
        }
        previous = angle;
    }
}

TEST(Bitmaps, LedIsDarkRedAboveAndLitRedBelowOnATransparentGround) {
    const CBitmap* led = description().getBitmap("Red");
    ASSERT_NE(led, nullptr);
    const CColor off = led->getPixel(8, 8);
    const CColor on = led->getPixel(8, 24);
    for (const CColor& c : {off, on}) {
        EXPECT_EQ(c.alpha, 255);
        EXPECT_GT(c.red, c.green);
        EXPECT_GT(c.red, c.blue);
    }
    EXPECT_GE(on.red, 220);
    EXPECT_GT(on.red, off.red + 80);
    for (const int y : {0, 15, 16, 31}) EXPECT_EQ(led->getPixel(0, y).alpha, 0) << "corner at y " << y;
}

double luminance(const CColor& c) {
    auto linear = [](uint8_t channel) {
        const double v = channel / 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.red) + 0.7152 * linear(c.green) + 0.0722 * linear(c.blue);
}

TEST(Bitmaps, PanelBehindEveryControlAndLabelIsDarkAndPlain) {
    // White text needs a contrast of at least 7:1 on average behind it, and no view may sit on a
    // bright part of the artwork (logo, screws, piping).
    const CBitmap* panel = description().getBitmap("Cobalt_Container");
    ASSERT_NE(panel, nullptr);
    QuietController controller;
    const std::vector<std::string> pages =
        splitCommaList("MainL,MainR,Stage 1L,Stage1R,Stage 2L,Stage2R,Power Amp L,Power Amp R,OutFL,OutFR,Options");
    for (const std::string& name : pages) {
        SharedPointer<CView> page = owned(description().createView(name.c_str(), &controller));
        ASSERT_TRUE(page);
        for (const ViewRecord& view : flatten(*dynamic_cast<CViewContainer*>(page.get()))) {
            if (view.kind == ViewKind::container) continue;
            SCOPED_TRACE(name + ": " + kindName(view.kind) + " \"" + view.text + "\" at " +
                         std::to_string(static_cast<int>(view.rect.left)) + ", " +
                         std::to_string(static_cast<int>(view.rect.top)));
            double sum = 0, brightest = 0;
            int count = 0;
            for (int y = static_cast<int>(view.rect.top); y < static_cast<int>(view.rect.bottom); ++y)
                for (int x = static_cast<int>(view.rect.left); x < static_cast<int>(view.rect.right); ++x) {
                    const double l = luminance(panel->getPixel(x, y));
                    sum += l, brightest = std::max(brightest, l), ++count;
                }
            ASSERT_GT(count, 0);
            EXPECT_GE(1.05 / (sum / count + 0.05), 7.0) << "mean luminance " << sum / count;
            EXPECT_LT(brightest, 0.3);
        }
    }
}

}  // namespace
}  // namespace ResourcesTest
