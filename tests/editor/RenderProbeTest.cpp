// The editor's frame rendered off-screen after the host set values: knobs show the strip frame of
// their value, LEDs their state, the page buttons the page shown; on a HiDPI screen knobs draw
// from the picture painted at twice the resolution.
#include "core/PlayerTools.h"
#include "editor/TunerStrip.h"
#include "host/PluginModule.h"
#include "parameters/ExtensionParameterTable.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace EditorTest {
namespace {

// Sums the absolute red, green and blue differences and ignores alpha, so the result runs from 0
// to 765. The tolerance of 6 used below allows about two steps per channel.
int difference(const CColor& a, const CColor& b) {
    return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

/// The top-left corner of a view in frame pixels (zoom 1).
CPoint originOf(const CView* view) {
    // The view's size rectangle is converted by localToFrame into frame coordinates. This lets the
    // point index a render made at zoom 1 directly.
    CPoint origin = view->getViewSize().getTopLeft();
    view->localToFrame(origin);
    return origin;
}

/// The picture of a film strip that the rendered square at `origin` resembles most, comparing the
/// pixels where the strip is opaque.
int closestPicture(const CBitmap& image, const CPoint& origin, const CBitmap& strip, int size, int pictures) {
    // Because it starts at -1 with the largest long, -1 comes back only when pictures is 0. The
    // comparison below is strict, so on a tie the earlier picture wins.
    int best = -1;
    long bestDistance = std::numeric_limits<long>::max();
    for (int picture = 0; picture < pictures; ++picture) {
        long distance = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // The strip stacks its pictures vertically, so picture n fills rows n × size to n
                // × size + size − 1. For example, picture 31 of the 64-pixel knob strip starts at
                // row 1984.
                const CColor expected = strip.getPixel(x, picture * size + y);
                // Only fully opaque strip pixels count. Background showing through transparent or
                // antialiased edges therefore adds nothing to a picture's distance.
                if (expected.alpha == 255)
                    distance += difference(
                        image.getPixel(static_cast<int32_t>(origin.x) + x, static_cast<int32_t>(origin.y) + y),
                        expected);
            }
        // The strict less-than keeps the first of several equally close pictures.
        if (distance < bestDistance) bestDistance = distance, best = picture;
    }
    return best;
}

TEST(RenderedPages, ShowTheValuesTheHostSet) {
    PluginWithEditor plugin;
    plugin.open();
    // The description's own pictures, read as the editor reads them.
    auto description = VSTGUI::owned(new UIDescription(CResourceDescription(PluginEditor::descriptionResource)));
    // Parsing a separate UIDescription from the same resource gives the test the strip bitmaps to
    // compare against. parse has to succeed before getBitmap can return them.
    ASSERT_TRUE(description->parse());
    const CBitmap* knobs = description->getBitmap("Knobs");
    const CBitmap* led = description->getBitmap("Red");
    ASSERT_TRUE(knobs && led);

    // strip is the film strip the control draws from, size its square side in pixels, pictures how
    // many it stacks, and expected the index the render must match.
    struct Row {
        const char* what;
        int page;
        ParamID id;
        double normalized;
        const CBitmap* strip;
        int size, pictures, expected;
    };
    const Row rows[] = {
        {"Input knob at its minimum", page::MainL, id::Trim, 0.0, knobs, 64, 63, 0},
        {"Input knob in the middle", page::MainL, id::Trim, 0.5, knobs, 64, 63, 31},
        {"Input knob at its maximum", page::MainL, id::Trim, 1.0, knobs, 64, 63, 62},
        {"Gain knob at three tenths", page::MainL, id::Gain, 0.3, knobs, 64, 63, 19},
        {"Stage 1 Boost off", page::Stage1L, id::LS1GCondOFFON, 0.0, led, 16, 2, 0},
        {"Stage 1 Boost on", page::Stage1L, id::LS1GCondOFFON, 1.0, led, 16, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The page is shown before the value is set and before the control is looked up. The frame
        // holds only the shown page's controls: after another page is shown, find returns null for
        // a hidden one.
        plugin.showPage(row.page);
        plugin.setFromHost(row.id, row.normalized);
        CControl* control = plugin.find(static_cast<int32_t>(row.id));
        ASSERT_NE(control, nullptr);
        // A fresh render after each host change, so the image holds the value this row just set.
        const SharedPointer<CBitmap> image = plugin.frame()->renderOffscreen();
        EXPECT_EQ(closestPicture(*image, originOf(control), *row.strip, row.size, row.pictures), row.expected);
    }

    // The page buttons: the page shown has the dark gradient, every other the light one.
    for (const int shown : {page::MainL, page::Stage1L, page::Options, 11, lastViewPage}) {
        SCOPED_TRACE("page " + std::to_string(shown));
        plugin.showPage(shown);
        auto* buttons = plugin.find<CSegmentButton>(static_cast<int32_t>(id::VIEW));
        const SharedPointer<CBitmap> image = plugin.frame()->renderOffscreen();
        for (int button = 0; button < viewPageCount; ++button) {
            // The pixel sampled is 4 right and 3 down from the segment's top-left corner, just
            // inside the segment.
            const CRect segment = buttons->getSegmentRect(static_cast<uint32_t>(button));
            const CColor seen =
                image->getPixel(static_cast<int32_t>(segment.left + 4), static_cast<int32_t>(segment.top + 3));
            // The two gradients differ by 100 per channel, 300 in total. This is far outside the
            // tolerance of 6, so a wrong selection cannot pass.
            const CColor expected = button == shown ? CColor(0x64, 0x64, 0x64) : CColor(0xc8, 0xc8, 0xc8);
            EXPECT_LE(difference(seen, expected), 6) << "button " << button;
        }
    }
}

TEST(RenderedPages, TheTunerShowsItsNeedleOnlyForANoteGreenInTuneAndTheGateItsOpenLight) {
    PluginWithEditor plugin;
    // This test shows the page before opening, so the tuner page is built as the editor opens.
    plugin.showPage(page::GateTuner);
    plugin.open();
    auto description = VSTGUI::owned(new UIDescription(CResourceDescription(PluginEditor::descriptionResource)));
    ASSERT_TRUE(description->parse());
    const CBitmap* led = description->getBitmap("Red");
    ASSERT_NE(led, nullptr);
    const auto centsTag = static_cast<int32_t>(controlID::m_dTunerCents);
    auto* strip = plugin.find<CTunerStrip>(centsTag);
    ASSERT_NE(strip, nullptr);
    const CColor background(0x20, 0x20, 0x20), green(0x30, 0xd0, 0x50), amber(0xf0, 0xa0, 0x20);
    // A list entry k is sent as k / (entries − 1), so the first entry is 0 and the last is 1.
    const double noteSteps = listEntryCount(tunerNoteEntries) - 1.0;
    const double gateSteps = listEntryCount(gateStateEntries) - 1.0;

    struct Row {
        const char* what;
        int noteEntry;  ///< 0: no note
        double cents;
        CColor needle;  ///< the colour at the needle's place
        int gateEntry;  ///< Off, Closed, Open
        int openLight;  ///< the LED picture of "Open"
    };
    // The "no note" row still carries 23 cents. This shows the needle is hidden because there is
    // no note, whatever the cents value.
    const Row rows[] = {
        {"no note: no needle", 0, 23., background, 0, 0},
        {"A2 1.5 cents sharp: green", 34, 1.5, green, 1, 0},
        {"A2 23 cents sharp: amber", 34, 23., amber, 2, 1},
        {"E1 37 cents flat: amber", 17, -37., amber, 2, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        plugin.setFromHost(controlID::m_uTunerNote, row.noteEntry / noteSteps);
        // Cents from −50 to +50 map linearly onto 0 to 1. For example, 1.5 cents sends 0.515 and
        // −37 cents sends 0.13.
        plugin.setFromHost(controlID::m_dTunerCents, (row.cents + 50.) / 100.);
        plugin.setFromHost(controlID::m_uGateState, row.gateEntry / gateSteps);
        EXPECT_EQ(strip->showsNeedle(), row.noteEntry != 0);
        const SharedPointer<CBitmap> image = plugin.frame()->renderOffscreen();
        const CRect box = strip->getViewSize();
        const CPoint origin = originOf(strip);
        // The needle's expected x uses the same mapping across the strip's width. At 23 cents it
        // lies 73% of the way from the left edge, and lround picks the nearest pixel.
        const double x = origin.x + box.getWidth() * (row.cents + 50.) / 100.;
        const CColor seen = image->getPixel(static_cast<int32_t>(std::lround(x)),
                                            static_cast<int32_t>(origin.y + box.getHeight() / 2.));
        EXPECT_LE(difference(seen, row.needle), 6);
        CControl* open = plugin.find(static_cast<int32_t>(controlID::m_uGateState));
        ASSERT_NE(open, nullptr);
        // The gate LED strip has two 16-pixel pictures. Picture 1 is expected only for the rows
        // whose gate entry is 2.
        EXPECT_EQ(closestPicture(*image, originOf(open), *led, 16, 2), row.openLight);
    }
}

/// Rows of the rendered image within a view's box (frame coordinates, scaled to the image) that hold
/// near-white pixels: the height of its text's ink.
int inkRows(const CBitmap& image, const CView* view, double scale) {
    // scale turns frame coordinates into image pixels, so the box lines up with a render made at
    // any zoom.
    const CPoint origin = originOf(view);
    const CRect box = view->getViewSize();
    int rows = 0;
    const auto top = static_cast<int32_t>(origin.y * scale),
               bottom = static_cast<int32_t>((origin.y + box.getHeight()) * scale);
    const auto left = static_cast<int32_t>(origin.x * scale),
               right = static_cast<int32_t>((origin.x + box.getWidth()) * scale);
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = left; x < right; ++x) {
            const CColor c = image.getPixel(x, y);
            // A row counts when any pixel in it has all three channels above 200. The break stops
            // at the first such pixel, so each row is counted once. Counted rows need not be
            // contiguous.
            if (c.red > 200 && c.green > 200 && c.blue > 200) {
                ++rows;
                break;
            }
        }
    return rows;
}

TEST(RenderedPages, TheNoteIsLargeAtEveryZoomWithTheNeedleBesideIt) {
    const double noteSteps = listEntryCount(tunerNoteEntries) - 1.0;
    for (const double scaleIndex : {0.0, 3.0, 5.0}) {  // "Tiny", "Normal", "Giant"
        SCOPED_TRACE(scaleIndex);
        PluginWithEditor plugin;
        // The zoom is set before the editor opens, so the frame is built at that size.
        plugin.setFromHost(id::ScaleGUI, scaleIndex / 5.0);
        plugin.showPage(page::GateTuner);
        plugin.open();
        auto* note = plugin.find<CTextLabel>(static_cast<int32_t>(controlID::m_uTunerNote));
        auto* frequency = plugin.find<CTextLabel>(static_cast<int32_t>(controlID::m_dTunerFrequency));
        auto* strip = plugin.find<CTunerStrip>(static_cast<int32_t>(controlID::m_dTunerCents));
        ASSERT_TRUE(note && frequency && strip);
        // Entry 57 of the tuner's note list. The assertion below checks that it reads "G#4".
        plugin.setFromHost(controlID::m_uTunerNote, 57 / noteSteps);  // G#4
        // Frequency is sent as Hz / 2000, so 415.3 Hz becomes 0.20765.
        plugin.setFromHost(controlID::m_dTunerFrequency, 415.3 / 2000.0);
        ASSERT_EQ(note->getText(), "G#4");
        const SharedPointer<CBitmap> image = plugin.frame()->renderOffscreen();
        // The frame is 890 pixels wide at zoom 1, as the content-scale test's 1780 at factor 2
        // confirms. Dividing the render's width by 890 gives the zoom.
        const double scale = image->getWidth() / 890.0;
        const int noteInk = inkRows(*image, note, scale);
        const int labelInk = inkRows(*image, frequency, scale);
        std::printf("  zoom %.2f: note %d px high, a label %d px\n", scale, noteInk, labelInk);
        // The note's ink has to be at least three times a label's and 20 rows or more. Its font
        // size also has to be at least three times the label's.
        EXPECT_GE(noteInk, 3 * labelInk);
        EXPECT_GE(noteInk, 20) << "readable at the smallest zoom";
        EXPECT_GE(note->getFont()->getSize(), 3.0 * frequency->getFont()->getSize());
        // The needle beside the note: to its right, level with it.
        const CPoint noteAt = originOf(note), stripAt = originOf(strip);
        // The strip starts at or right of the note's right edge. The two checks after this require
        // their vertical ranges to overlap.
        EXPECT_GE(stripAt.x, noteAt.x + note->getViewSize().getWidth());
        EXPECT_LT(stripAt.y, noteAt.y + note->getViewSize().getHeight());
        EXPECT_GT(stripAt.y + strip->getViewSize().getHeight(), noteAt.y);
    }
}

TEST(RenderedPages, TheNoteShownIsTheNoteTheProcessorNamesForEveryNoteAndOffset) {
    PluginWithEditor plugin;
    plugin.showPage(page::GateTuner);
    plugin.open();
    auto* label = plugin.find<CTextLabel>(static_cast<int32_t>(controlID::m_uTunerNote));
    ASSERT_NE(label, nullptr);
    const double noteSteps = listEntryCount(tunerNoteEntries) - 1.0;
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    int shown = 0;
    // B0 (MIDI 23) to E6 (MIDI 88), each from 49 cents flat to 49 cents sharp.
    for (int midi = 23; midi <= 88; ++midi)
        for (const double offset : {-49.0, -33.0, -17.5, -9.4, -1.0, 0.0, 0.7, 8.0, 21.0, 38.0, 49.0}) {
            // Equal temperament with A4 = 440 Hz at MIDI 69. For example, MIDI 23 at −49 cents
            // gives 440 × 2^(−46.49 / 12) ≈ 30.0 Hz.
            const double hz = 440.0 * std::pow(2.0, (midi - 69 + offset / 100.0) / 12.0);
            const TunerReading reading = tunerReading(hz);
            // The note name is names[midi % 12] followed by octave midi / 12 − 1. For example,
            // MIDI 23 gives "B0" and MIDI 69 gives "A4".
            const std::string expected = names[midi % 12] + std::to_string(midi / 12 - 1);
            // The value the processor sends for its note output, as the host forwards it.
            const double normalized = reading.note / noteSteps;
            plugin.setFromHost(controlID::m_uTunerNote, normalized);
            String128 hostText{};
            // The host's text for the same normalized value is fetched through
            // getParamStringByValue. It has to match both the label and the expected name.
            ASSERT_EQ(plugin.plugin->getParamStringByValue(controlID::m_uTunerNote, normalized, hostText), kResultOk);
            const std::string logged = cobalt::host::toUtf8(hostText);
            ASSERT_EQ(label->getText(), expected) << hz << " Hz";
            ASSERT_EQ(logged, expected) << hz << " Hz";
            ++shown;
        }
    // MIDI 23 to 88 is 66 notes, and 66 notes × 11 offsets make 726 checks.
    EXPECT_EQ(shown, 66 * 11);
}

/// Mean difference per channel between the rendered square at `origin` (window pixels) and a
/// picture of the strip, over the pixels where the strip is opaque.
double meanDifference(const CBitmap& image, const CPoint& origin, const CBitmap& strip, int picture, int size) {
    long total = 0, count = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const CColor expected = strip.getPixel(x, picture * size + y);
            if (expected.alpha != 255) continue;
            total += difference(image.getPixel(static_cast<int32_t>(origin.x) + x, static_cast<int32_t>(origin.y) + y),
                                expected);
            ++count;
        }
    // Dividing by 3 × count gives a mean per channel. With no opaque pixels the result is 1e9, so
    // such a picture can never pass a less-than check.
    return count ? static_cast<double>(total) / (3. * static_cast<double>(count)) : 1e9;
}

TEST(RenderedPages, AtContentScale2KnobsDrawCrispFromThePictureAtTwiceTheResolution) {
    auto description = VSTGUI::owned(new UIDescription(CResourceDescription(PluginEditor::descriptionResource)));
    PluginWithEditor plugin;
    plugin.showPage(page::MainL);
    plugin.setFromHost(id::Trim, 0.5);
    PluginEditor& editor = plugin.open();
    ASSERT_TRUE(description->parse());
    const CBitmap* knobs = description->getBitmap("Knobs");
    ASSERT_NE(knobs, nullptr);
    const CBitmap* fine = knobs->getRepresentation(2.);
    ASSERT_NE(fine, nullptr);
    // The 2x representation is 128 pixels wide and 128 × 63 tall: the same 63 pictures at twice
    // the 64-pixel size.
    ASSERT_EQ(fine->getWidth(), 128);
    ASSERT_EQ(fine->getHeight(), 128 * 63);

    // Content scale 2 doubles the frame from 890 to 1780 pixels, as the next assertions require.
    editor.setContentScaleFactor(2.f);
    ASSERT_EQ(plugin.frame()->getWidth(), 1780);
    const SharedPointer<CBitmap> image = plugin.frame()->renderOffscreen();
    ASSERT_EQ(image->getWidth(), 1780);
    const CPoint origin = originOf(plugin.find(static_cast<int32_t>(id::Trim)));
    // originOf gives zoom-1 frame coordinates, so they are doubled to address the 2x render.
    const CPoint at(origin.x * 2, origin.y * 2);
    // The reference: the same knob picture painted at twice the resolution.
    const double crisp = meanDifference(*image, at, *fine, 31, 128);
    EXPECT_LT(crisp, 2.0);
    // What the 1x picture stretched to twice its size looks like: blurred, much further away.
    auto stretched = VSTGUI::owned(new CBitmap(128, 128 * 63));
    cairo_t* cr = cairo_create(stretched->getSurface());
    cairo_scale(cr, 2., 2.);
    cairo_set_source_surface(cr, knobs->getSurface(), 0., 0.);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Flushing finishes cairo's pending drawing before getPixel reads the surface.
    cairo_surface_flush(stretched->getSurface());
    const double blurred = meanDifference(*image, at, *stretched, 31, 128);
    // The stretched picture has to be clearly further off than the crisp one. For example, with
    // crisp at 1.5 it must exceed 5.5.
    EXPECT_GT(blurred, 3. * crisp + 1.);
}

}  // namespace
}  // namespace EditorTest
