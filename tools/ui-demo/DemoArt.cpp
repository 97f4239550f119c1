/*
 * Draws the demo's knob strip, lamp and panel pictures with cairo and returns each as base64 PNG
 * text. Each public function hands paint a drawing lambda. paint owns the surface and context,
 * runs the lambda, then has encode stream the surface as PNG into memory and base64 it. The draw
 * helpers share the context's state, so settings carry from one step to the next; the plate's
 * bevel, for instance, reuses the 1-pixel width set by its brushing.
 */
#include "tools/ui-demo/DemoArt.h"

#include "ui/Base64.h"

#include <cairo.h>
#include <cmath>
#include <functional>
#include <vector>

namespace Cobalt::UiDemo {
namespace {

constexpr double kPi = 3.14159265358979;

std::string encode(cairo_surface_t* surface) {
    std::vector<unsigned char> bytes;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            auto* out = static_cast<std::vector<unsigned char>*>(closure);
            out->insert(out->end(), data, data + length);
            return CAIRO_STATUS_SUCCESS;
        },
        &bytes);
    return VSTGUI::base64Encode(bytes.data(), bytes.size());
}

std::string paint(int width, int height, const std::function<void(cairo_t*)>& painter) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    painter(cr);
    // The context is freed first. The surface is freed only after its PNG text is made, so the
    // returned string holds no cairo resources.
    cairo_destroy(cr);
    std::string text = encode(surface);
    cairo_surface_destroy(surface);
    return text;
}

void drawKnob(cairo_t* cr, double cx, double cy, double normalized) {
    const double start = 0.75 * kPi;
    const double range = 1.5 * kPi;
    // The scale sweeps 1.5π clockwise from 0.75π (lower left, since y grows downward). normalized
    // 0.5 gives 1.5π, pointing straight up, and 1 ends at 2.25π, lower right.
    const double angle = start + normalized * range;
    // drop shadow
    cairo_arc(cr, cx + 1.5, cy + 2.5, 23., 0., 2. * kPi);
    cairo_set_source_rgba(cr, 0., 0., 0., 0.55);
    cairo_fill(cr);
    // scale: dark track and the cobalt arc up to the value
    cairo_set_line_width(cr, 3.);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_arc(cr, cx, cy, 28., start, start + range);
    cairo_set_source_rgb(cr, 0.13, 0.14, 0.17);
    cairo_stroke(cr);
    // At the minimum only the dark track is drawn.
    if (normalized > 0.) {
        cairo_arc(cr, cx, cy, 28., start, angle);
        cairo_set_source_rgb(cr, 0.16, 0.47, 0.93);
        cairo_stroke(cr);
    }
    // body: brushed metal cap
    cairo_pattern_t* body = cairo_pattern_create_radial(cx - 7., cy - 9., 2., cx, cy, 23.);
    cairo_pattern_add_color_stop_rgb(body, 0., 0.52, 0.54, 0.58);
    cairo_pattern_add_color_stop_rgb(body, 0.6, 0.25, 0.26, 0.29);
    cairo_pattern_add_color_stop_rgb(body, 1., 0.12, 0.12, 0.14);
    cairo_arc(cr, cx, cy, 22., 0., 2. * kPi);
    cairo_set_source(cr, body);
    // The cap's circle stays as the path, so the same outline is then stroked in translucent
    // black.
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(body);
    cairo_set_line_width(cr, 1.);
    cairo_set_source_rgba(cr, 0., 0., 0., 0.8);
    cairo_stroke(cr);
    // pointer
    cairo_set_line_width(cr, 3.);
    // The pointer runs along the value angle from radius 8 to 19, inside the 22-pixel cap.
    cairo_move_to(cr, cx + 8. * std::cos(angle), cy + 8. * std::sin(angle));
    cairo_line_to(cr, cx + 19. * std::cos(angle), cy + 19. * std::sin(angle));
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.97);
    cairo_stroke(cr);
}

void drawLamp(cairo_t* cr, double cy, bool on) {
    // The lamp is centred at x = 8 in a 16-pixel-wide picture. A dark 6.5-pixel rim is filled
    // first, then the 5.5-pixel glow over it with its highlight offset up and left.
    cairo_arc(cr, 8., cy, 6.5, 0., 2. * kPi);
    cairo_set_source_rgb(cr, 0.08, 0.08, 0.09);
    cairo_fill(cr);
    cairo_pattern_t* glow = cairo_pattern_create_radial(6.5, cy - 1.5, 0.5, 8., cy, 5.5);
    if (on) {
        cairo_pattern_add_color_stop_rgb(glow, 0., 1., 0.75, 0.7);
        cairo_pattern_add_color_stop_rgb(glow, 0.45, 0.98, 0.12, 0.1);
        cairo_pattern_add_color_stop_rgb(glow, 1., 0.6, 0.02, 0.02);
    } else {
        cairo_pattern_add_color_stop_rgb(glow, 0., 0.45, 0.2, 0.2);
        cairo_pattern_add_color_stop_rgb(glow, 1., 0.22, 0.04, 0.04);
    }
    cairo_arc(cr, 8., cy, 5.5, 0., 2. * kPi);
    cairo_set_source(cr, glow);
    cairo_fill(cr);
    cairo_pattern_destroy(glow);
}

void drawScrew(cairo_t* cr, double x, double y) {
    cairo_arc(cr, x, y, 5., 0., 2. * kPi);
    cairo_set_source_rgb(cr, 0.55, 0.57, 0.6);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.15, 0.15, 0.17);
    cairo_set_line_width(cr, 1.);
    cairo_stroke(cr);
    cairo_move_to(cr, x - 3.5, y - 1.);
    cairo_line_to(cr, x + 3.5, y + 1.);
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
}

void drawPlate(cairo_t* cr, double r, double g, double b) {
    // The gradient spans the fixed 504-pixel height and is lighter at the top by the added
    // offsets. These sizes match the 890 × 504 pictures.
    cairo_pattern_t* plate = cairo_pattern_create_linear(0., 0., 0., 504.);
    cairo_pattern_add_color_stop_rgb(plate, 0., r + 0.07, g + 0.08, b + 0.1);
    cairo_pattern_add_color_stop_rgb(plate, 1., r, g, b);
    cairo_rectangle(cr, 0., 0., 890., 504.);
    cairo_set_source(cr, plate);
    cairo_fill(cr);
    cairo_pattern_destroy(plate);
    // fine horizontal brushing
    for (int y = 0; y < 504; y += 3) {
        // Half-pixel rows make each 1-pixel line cover exactly one pixel row. Lines whose y is a
        // multiple of 9, every third line, are brighter.
        cairo_move_to(cr, 0., y + 0.5);
        cairo_line_to(cr, 890., y + 0.5);
        cairo_set_source_rgba(cr, 1., 1., 1., (y % 9 == 0) ? 0.025 : 0.012);
        cairo_set_line_width(cr, 1.);
        cairo_stroke(cr);
    }
    // bevel
    cairo_rectangle(cr, 6.5, 6.5, 877., 491.);
    cairo_set_source_rgba(cr, 1., 1., 1., 0.12);
    cairo_stroke(cr);
    cairo_rectangle(cr, 8.5, 8.5, 873., 487.);
    cairo_set_source_rgba(cr, 0., 0., 0., 0.5);
    cairo_stroke(cr);
    for (const auto& [x, y] : {std::pair{20., 20.}, {870., 20.}, {20., 484.}, {870., 484.}}) drawScrew(cr, x, y);
}

void drawTitle(cairo_t* cr, const char* text, double x, double y, double size) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, size);
    // A translucent black copy one pixel down and right is drawn first as a shadow.
    cairo_move_to(cr, x + 1., y + 1.);
    cairo_set_source_rgba(cr, 0., 0., 0., 0.6);
    cairo_show_text(cr, text);
    cairo_move_to(cr, x, y);
    cairo_set_source_rgb(cr, 0.62, 0.75, 0.98);
    cairo_show_text(cr, text);
}

}  // namespace

std::string knobStripPng() {
    constexpr int kFrames = 63;
    return paint(64, 64 * kFrames, [](cairo_t* cr) {
        // Frame i is centred at y = 32 + 64·i and shows i / 62, so the top frame is the minimum
        // and frame 62 the maximum.
        for (int i = 0; i < kFrames; ++i) drawKnob(cr, 32., 32. + 64. * i, i / double(kFrames - 1));
    });
}

std::string redLampPng() {
    return paint(16, 32, [](cairo_t* cr) {
        drawLamp(cr, 8., false);
        drawLamp(cr, 24., true);
    });
}

std::string panelPng() {
    return paint(890, 504, [](cairo_t* cr) {
        drawPlate(cr, 0.1, 0.11, 0.14);
        drawTitle(cr, "COBALTINE", 36., 58., 30.);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_ITALIC, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 12.);
        cairo_move_to(cr, 40., 78.);
        cairo_set_source_rgba(cr, 1., 1., 1., 0.45);
        cairo_show_text(cr, "two-sided amplifier");
        // a recessed strip where the controls sit
        cairo_rectangle(cr, 30.5, 190.5, 829., 260.);
        cairo_set_source_rgba(cr, 0., 0., 0., 0.22);
        cairo_fill_preserve(cr);
        cairo_set_source_rgba(cr, 0.16, 0.47, 0.93, 0.35);
        cairo_set_line_width(cr, 1.);
        cairo_stroke(cr);
    });
}

std::string aboutPng() {
    return paint(890, 504, [](cairo_t* cr) {
        drawPlate(cr, 0.06, 0.09, 0.16);
        drawTitle(cr, "COBALTINE", 300., 220., 44.);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr, 14.);
        cairo_set_source_rgba(cr, 1., 1., 1., 0.7);
        cairo_move_to(cr, 305., 256.);
        cairo_show_text(cr, "guitar and bass amplifier simulator");
    });
}

}  // namespace Cobalt::UiDemo
