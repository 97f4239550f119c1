// The knob film strip and the LED.
#include "tools/bitmaps/BitmapArt.h"
#include "tools/bitmaps/PaintKit.h"

#include <algorithm>
#include <cmath>

namespace bitmaps {
namespace {

// With y pointing down, growing angles turn clockwise on screen.
constexpr double degrees = pi / 180.0;
constexpr double startAngle = 135.0 * degrees;  // 7:30, clockwise from 3 o'clock (y points down)
// 135 + 270 = 405 degrees, that is 45: the sweep ends at 4:30, leaving a 90-degree gap at the
// bottom.
constexpr double travel = 270.0 * degrees;

// Knob geometry inside one 64 x 64 frame. The centre sits a pixel low: the labels above the
// knobs overlap the frame's top rows, which hold only the top of the scale.
constexpr double centreX = 32.0, centreY = 33.0;
// The top major dot reaches 33 - 27.5 - 1.35 = 4.15, inside the frame.
constexpr double scaleRadius = 27.5;
constexpr double skirtRadius = 23.5;
constexpr double capRadius = 18.0;

// Eleven dots 27 degrees apart along the sweep; the first, middle and last (135, 270, 405 degrees)
// are larger and more opaque. They ignore the knob's angle, so every frame repeats them.
void drawScale(cairo_t* cr) {
    const int ticks = 11;
    for (int i = 0; i < ticks; ++i) {
        const double a = startAngle + travel * i / (ticks - 1);
        const bool major = i == 0 || i == ticks / 2 || i == ticks - 1;
        cairo_arc(cr, centreX + scaleRadius * std::cos(a), centreY + scaleRadius * std::sin(a), major ? 1.35 : 0.95, 0,
                  2 * pi);
        cairo_set_source_rgba(cr, 0.72, 0.79, 0.92, major ? 0.95 : 0.75);
        cairo_fill(cr);
    }
}

// Six discs of alpha 0.11, growing by 0.3 to radius 25 and shifted down and right: about 1 -
// 0.89^6 = 0.5 opaque where all overlap, 0.11 at the outer ring, a soft edge mostly hidden by the
// skirt.
void drawShadow(cairo_t* cr) {
    for (int i = 0; i < 6; ++i) {
        cairo_arc(cr, centreX + 0.8, centreY + 2.2, skirtRadius + 0.3 * i, 0, 2 * pi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.11);
        cairo_fill(cr);
    }
}

/// The fluted black skirt; the flutes turn with the knob.
void drawSkirt(cairo_t* cr, double angle) {
    cairo_pattern_t* body = cairo_pattern_create_radial(centreX - 6, centreY - 8, 2, centreX, centreY, skirtRadius);
    cairo_pattern_add_color_stop_rgb(body, 0.0, 0.24, 0.26, 0.31);
    cairo_pattern_add_color_stop_rgb(body, 0.8, 0.09, 0.10, 0.12);
    cairo_pattern_add_color_stop_rgb(body, 1.0, 0.04, 0.04, 0.05);
    cairo_arc(cr, centreX, centreY, skirtRadius, 0, 2 * pi);
    cairo_set_source(cr, body);
    cairo_fill(cr);
    cairo_pattern_destroy(body);

    const int flutes = 40;
    const double light = -135.0 * degrees;  // light from the top left
    cairo_set_line_width(cr, 1.1);
    for (int i = 0; i < flutes; ++i) {
        // Flutes every 9 degrees, offset by the knob's angle so they turn with it; alpha runs from
        // 0.07 facing away from the light to 0.35 facing it. They span 19.2 to 22.9, just outside
        // the groove of radius 19.
        const double a = angle + 2 * pi * i / flutes;
        const double lit = std::max(0.0, std::cos(a - light));
        cairo_move_to(cr, centreX + (capRadius + 1.2) * std::cos(a), centreY + (capRadius + 1.2) * std::sin(a));
        cairo_line_to(cr, centreX + (skirtRadius - 0.6) * std::cos(a), centreY + (skirtRadius - 0.6) * std::sin(a));
        cairo_set_source_rgba(cr, 0.78, 0.82, 0.90, 0.07 + 0.28 * lit);
        cairo_stroke(cr);
    }
    // rim
    cairo_arc(cr, centreX, centreY, skirtRadius - 0.4, 0, 2 * pi);
    cairo_set_line_width(cr, 0.8);
    cairo_set_source_rgba(cr, 0.65, 0.7, 0.8, 0.35);
    cairo_stroke(cr);
}

/// The satin cap, lit from the top left whatever the knob's angle.
void drawCap(cairo_t* cr) {
    // a dark groove between skirt and cap
    cairo_arc(cr, centreX, centreY, capRadius + 1.0, 0, 2 * pi);
    // Painted after the skirt, this covers the flutes' inner ends; the cap at radius 18 leaves a
    // one-unit dark ring.
    cairo_set_source_rgb(cr, 0.02, 0.02, 0.03);
    cairo_fill(cr);

    cairo_pattern_t* cap =
        cairo_pattern_create_linear(centreX - capRadius, centreY - capRadius, centreX + capRadius, centreY + capRadius);
    cairo_pattern_add_color_stop_rgb(cap, 0.0, 0.36, 0.41, 0.52);
    cairo_pattern_add_color_stop_rgb(cap, 0.5, 0.19, 0.22, 0.29);
    cairo_pattern_add_color_stop_rgb(cap, 1.0, 0.08, 0.09, 0.12);
    cairo_arc(cr, centreX, centreY, capRadius, 0, 2 * pi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);

    // machined rings
    for (double r = 3.0; r < capRadius - 1.0; r += 2.2) {
        // Seven rings, at radii 3 to 16.2 in steps of 2.2.
        cairo_arc(cr, centreX, centreY, r, 0, 2 * pi);
        cairo_set_line_width(cr, 0.5);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.035);
        cairo_stroke(cr);
    }
    // soft specular patch and a bright rim on the lit side
    cairo_pattern_t* gloss = cairo_pattern_create_radial(centreX - 6, centreY - 7, 0.5, centreX - 6, centreY - 7, 11);
    cairo_pattern_add_color_stop_rgba(gloss, 0.0, 0.85, 0.9, 1.0, 0.28);
    cairo_pattern_add_color_stop_rgba(gloss, 1.0, 0.85, 0.9, 1.0, 0.0);
    cairo_arc(cr, centreX, centreY, capRadius, 0, 2 * pi);
    cairo_set_source(cr, gloss);
    cairo_fill(cr);
    cairo_pattern_destroy(gloss);
    // With y down, 190 to 290 degrees is the upper left, the side of the gloss.
    cairo_arc(cr, centreX, centreY, capRadius - 0.6, 190 * degrees, 290 * degrees);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0.85, 0.9, 1.0, 0.45);
    cairo_stroke(cr);
}

// The pointer runs from radius 5 on the cap to 21.5 on the skirt. Its shadow, 0.8 wider and
// shifted (0.5, 0.9), shows 0.4 on each side of the white line. The round line cap stays set until
// paintKnobStrip restores.
void drawPointer(cairo_t* cr, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // shadow, then the white line
    cairo_set_line_width(cr, 3.4);
    cairo_move_to(cr, centreX + 5.0 * c + 0.5, centreY + 5.0 * s + 0.9);
    cairo_line_to(cr, centreX + 21.5 * c + 0.5, centreY + 21.5 * s + 0.9);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 2.6);
    cairo_move_to(cr, centreX + 5.0 * c, centreY + 5.0 * s);
    cairo_line_to(cr, centreX + 21.5 * c, centreY + 21.5 * s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_stroke(cr);
}

}  // namespace

// Frame f turns 270 * f / 62 degrees past 135: frame 31 gives 270, the pointer straight up. Each
// frame is translated to its cell and clipped to 64 x 64, so nothing spills into a neighbour; save
// and restore undo translation, clip and line settings per frame. At scale 2 the strip is 128 x
// 8064 pixels.
cairo_surface_t* paintKnobStrip(double scale) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(knobSize * scale),
                                                          static_cast<int>(knobSize * knobFrames * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    for (int frame = 0; frame < knobFrames; ++frame) {
        const double angle = startAngle + travel * frame / (knobFrames - 1);
        cairo_save(cr);
        cairo_translate(cr, 0, knobSize * frame);
        cairo_rectangle(cr, 0, 0, knobSize, knobSize);
        cairo_clip(cr);
        drawScale(cr);
        drawShadow(cr);
        drawSkirt(cr, angle);
        drawCap(cr);
        drawPointer(cr, angle);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    return surface;
}

// Frames centred at (8, 8) for off and (8, 24) for lit, the same layers back to front: shadow
// disc, chrome bezel of radius 7, dark seat of 5.4, lens of 4.8, glint; only the lens colours and
// glint alpha differ.
cairo_surface_t* paintRedLed(double scale) {
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(16 * scale), static_cast<int>(32 * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    for (int lit = 0; lit < 2; ++lit) {
        const double cx = 8.0, cy = 8.0 + 16.0 * lit;
        // chrome bezel with a dark seat
        cairo_arc(cr, cx + 0.3, cy + 0.6, 7.5, 0, 2 * pi);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
        cairo_fill(cr);
        cairo_pattern_t* bezel = cairo_pattern_create_linear(cx - 7, cy - 7, cx + 7, cy + 7);
        cairo_pattern_add_color_stop_rgb(bezel, 0.0, 0.93, 0.95, 0.98);
        cairo_pattern_add_color_stop_rgb(bezel, 0.5, 0.55, 0.59, 0.66);
        cairo_pattern_add_color_stop_rgb(bezel, 1.0, 0.25, 0.27, 0.32);
        cairo_arc(cr, cx, cy, 7.0, 0, 2 * pi);
        cairo_set_source(cr, bezel);
        cairo_fill(cr);
        cairo_pattern_destroy(bezel);
        cairo_arc(cr, cx, cy, 5.4, 0, 2 * pi);
        cairo_set_source_rgb(cr, 0.05, 0.02, 0.02);
        cairo_fill(cr);
        // the lens
        cairo_pattern_t* lens = cairo_pattern_create_radial(cx - 0.8, cy - 0.8, 0.3, cx, cy, 4.8);
        // Lit lens: near-white at the highlight, strong red by 0.35 of the radius, deep red at the
        // edge.
        if (lit) {
            cairo_pattern_add_color_stop_rgb(lens, 0.0, 1.0, 0.93, 0.82);
            cairo_pattern_add_color_stop_rgb(lens, 0.35, 1.0, 0.30, 0.18);
            cairo_pattern_add_color_stop_rgb(lens, 1.0, 0.78, 0.04, 0.02);
        } else {
            cairo_pattern_add_color_stop_rgb(lens, 0.0, 0.50, 0.11, 0.09);
            cairo_pattern_add_color_stop_rgb(lens, 1.0, 0.20, 0.03, 0.03);
        }
        cairo_arc(cr, cx, cy, 4.8, 0, 2 * pi);
        cairo_set_source(cr, lens);
        cairo_fill(cr);
        cairo_pattern_destroy(lens);
        // glint
        cairo_arc(cr, cx - 1.7, cy - 1.9, 1.3, 0, 2 * pi);
        cairo_set_source_rgba(cr, 1, 1, 1, lit ? 0.75 : 0.45);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    return surface;
}

}  // namespace bitmaps
