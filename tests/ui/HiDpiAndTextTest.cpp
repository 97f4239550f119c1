// Drawing for HiDPI screens and small boxes: a bitmap's finer version (named by "path-2x") is drawn
// where the device has more pixels than the bitmap, read only then; text too wide for its box is
// drawn smaller, or cut with an ellipsis at the smallest size, its ink always inside the box; and a
// frame's fractional size shows as whole pixels.
#include "tests/ui/UiTestSupport.h"

#include "ui/Base64.h"

#include <gtest/gtest.h>

#include <cairo.h>

namespace UiTest {
namespace {

/// PNG bytes of a `size` square filled with one colour.
std::string squarePng(int size, const CColor& c) {
    const std::string text = pngBase64(size, size, [&](cairo_t* cr) {
        cairo_set_source_rgb(cr, c.red / 255., c.green / 255., c.blue / 255.);
        cairo_paint(cr);
    });
    std::vector<uint8_t> bytes;
    base64Decode(text, bytes);
    return std::string(bytes.begin(), bytes.end());
}

/// A description with one 8 x 8 red bitmap whose "path-2x" names a 16 x 16 resource.
std::string description(const char* finer) {
    return "<vstgui-ui-description version=\"1\"><bitmaps><bitmap name=\"Dot\" path=\"Dot.png\" path-2x=\"" +
           std::string(finer) + "\"><data encoding=\"base64\">" +
           pngBase64(8, 8,
                     [](cairo_t* cr) {
                         cairo_set_source_rgb(cr, 1, 0, 0);
                         cairo_paint(cr);
                     }) +
           "</data></bitmap></bitmaps></vstgui-ui-description>";
}

/// The colour in the middle of the bitmap drawn into a frame-sized surface at a device scale.
CColor drawnAt(const CBitmap& bitmap, double scale) {
    CBitmap target(static_cast<int32_t>(8 * scale), static_cast<int32_t>(8 * scale));
    cairo_t* cr = cairo_create(target.getSurface());
    cairo_scale(cr, scale, scale);
    CDrawContext context(cr);
    context.drawBitmap(bitmap, CRect(0, 0, 8, 8));
    cairo_destroy(cr);
    cairo_surface_flush(target.getSurface());
    return target.getPixel(static_cast<int32_t>(4 * scale), static_cast<int32_t>(4 * scale));
}

TEST(HiDpiBitmaps, TheFinerVersionDrawsWhereTheDeviceHasMorePixels) {
    const std::string finer = squarePng(16, CColor(0, 0, 255));
    registerEmbeddedResource("Dot@2x.png", finer.data(), finer.size());
    const std::string wrongSize = squarePng(12, CColor(0, 255, 0));
    registerEmbeddedResource("Dot@2x-wrong.png", wrongSize.data(), wrongSize.size());
    struct Row {
        const char* finer;
        double scale;
        CColor seen;
    };
    const CColor red(255, 0, 0), blue(0, 0, 255);
    const Row rows[] = {
        {"Dot@2x.png", 1.0, red},     {"Dot@2x.png", 0.65, red}, {"Dot@2x.png", 1.25, blue},
        {"Dot@2x.png", 2.0, blue},    {"Dot@2x.png", 3.0, blue}, {"Dot@2x-wrong.png", 2.0, red},
        {"Missing@2x.png", 2.0, red},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.finer) + " at " + std::to_string(row.scale));
        const std::string xml = description(row.finer);
        auto parsed = owned(new UIDescription(xml.data(), xml.size()));
        ASSERT_TRUE(parsed->parse());
        const CBitmap* dot = parsed->getBitmap("Dot");
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->getWidth(), 8);
        EXPECT_EQ(drawnAt(*dot, row.scale), row.seen);
    }
    unregisterEmbeddedResource("Dot@2x.png");
    unregisterEmbeddedResource("Dot@2x-wrong.png");
}

TEST(TextFitting, TextTooWideForItsBoxIsDrawnSmallerOrCutWithItsInkInside) {
    struct Row {
        const char* text;
        CCoord boxWidth;
        bool smaller, whole;
    };
    const Row rows[] = {
        {"Norm", 60., false, true},
        {"BB352555", 42., true, true},
        {"MCLN2540", 42., true, true},
        {"A much longer entry than any box", 42., true, false},
    };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    for (const double zoom : {0.65, 1.0, 1.5}) {
        cairo_t* cr = cairo_create(surface);
        cairo_scale(cr, zoom, zoom);
        CDrawContext context(cr);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(row.text) + " at " + std::to_string(zoom));
            const CRect box(10., 0., 10. + row.boxWidth, 20.);
            const CFontDesc* font = getPredefinedFont("~ NormalFont");
            const TextFit fit = fitText(context, row.text, box, kCenterText, *font, 7.);
            EXPECT_EQ(fit.font->getSize() < font->getSize(), row.smaller);
            EXPECT_GE(fit.font->getSize(), 7.);
            EXPECT_EQ(fit.whole, row.whole);
            EXPECT_EQ(fit.text == row.text, row.whole);
            EXPECT_TRUE(inkInside(fit.ink, box));
            // What drawString places is what was measured.
            context.setFont(fit.font);
            const CRect placed = context.getStringInk(fit.text, box, kCenterText);
            EXPECT_EQ(placed, fit.ink);
        }
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
}

TEST(TextFitting, FlushTextKeepsGlyphsThatReachPastTheirOriginInsideItsBox) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    CDrawContext context(cr);
    context.setFont(getPredefinedFont("~ NormalFontVeryBig"));
    const CRect box(20., 0., 200., 30.);
    for (const char* text : {"Tiny", "jolt", "TW9540", "/slash"}) {
        SCOPED_TRACE(text);
        EXPECT_GE(context.getStringInk(text, box, kLeftText).left, box.left);
        EXPECT_LE(context.getStringInk(text, box, kRightText).right, box.right);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(FrameSize, AFractionalSizeShowsAsItsWholePixels) {
    for (const auto& [width, height] : {std::pair{578.5, 341.25}, std::pair{1112.5, 656.25}, std::pair{890., 525.}}) {
        SCOPED_TRACE(std::to_string(width));
        CFrame* frame = new CFrame(CRect(0, 0, width, height), nullptr);
        const SharedPointer<CBitmap> image = frame->renderOffscreen();
        EXPECT_EQ(image->getWidth(), std::floor(width));
        EXPECT_EQ(image->getHeight(), std::floor(height));
        frame->close();
    }
}

}  // namespace
}  // namespace UiTest
