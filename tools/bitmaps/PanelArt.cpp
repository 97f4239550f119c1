// The two 890 x 504 pictures: the amplifier panel behind the pages and the about page.
#include "tools/bitmaps/BitmapArt.h"
#include "tools/bitmaps/PaintKit.h"

namespace bitmaps {
namespace {

constexpr int width = 890, height = 504;

// Palette: cobalt tolex, a darker cobalt grille, a brushed cobalt control plate.
constexpr Rgb tolex = rgb(0x142a66);
constexpr Rgb grille = rgb(0x2a3a62);
constexpr Rgb plate = rgb(0x1d3676);
constexpr Rgb pinstripe = rgb(0x7d9de0);
constexpr Rgb lettering = rgb(0xc3d0ea);

/// A rectangle of the panel.
struct Box {
    double x, y, w, h;
};

using TexturePainter = void (*)(cairo_surface_t*, double, int, int, int, int, Rgb, uint32_t);

/// Pixels per unit of the surface `cr` draws on (its transform is a uniform scale).
double scaleOf(cairo_t* cr) {
    cairo_matrix_t matrix;
    cairo_get_matrix(cr, &matrix);
    return matrix.xx;
}

/// Paints a texture into a rounded box: the pixel painters write whole rectangles, so the texture
/// is painted aside and composited through the rounded outline.
void roundedTexture(cairo_t* cr, const Box& box, double radius, TexturePainter painter, Rgb base, uint32_t seed) {
    const double scale = scaleOf(cr);
    cairo_surface_t* texture = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                                          static_cast<int>(height * scale));
    cairo_surface_set_device_scale(texture, scale, scale);
    painter(texture, scale, static_cast<int>(box.x), static_cast<int>(box.y), static_cast<int>(box.w),
            static_cast<int>(box.h), base, seed);
    cairo_save(cr);
    roundedRect(cr, box.x, box.y, box.w, box.h, radius);
    cairo_clip(cr);
    cairo_set_source_surface(cr, texture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_surface_destroy(texture);
}

// Where the parts lie. Every page's controls lie inside the plate (the highest label starts at
// y 202, the lowest value field ends at y 437); the logo band above and the strip below are free.
constexpr Box grilleBox{24, 20, 842, 160};
constexpr Box plateBox{22, 190, 846, 262};

/// Tolex over the whole picture, darkened towards the edges, with the four corner guards.
void paintCabinet(cairo_surface_t* surface, cairo_t* cr) {
    paintTolex(surface, scaleOf(cr), 0, 0, width, height, tolex, 17);
    cairo_pattern_t* vignette = cairo_pattern_create_radial(width / 2.0, height * 0.45, height * 0.35, width / 2.0,
                                                            height * 0.45, width * 0.62);
    cairo_pattern_add_color_stop_rgba(vignette, 0.0, 0, 0, 0, 0.0);
    cairo_pattern_add_color_stop_rgba(vignette, 1.0, 0, 0, 0, 0.45);
    cairo_rectangle(cr, 0, 0, width, height);
    cairo_set_source(cr, vignette);
    cairo_fill(cr);
    cairo_pattern_destroy(vignette);
    // a welt of piping around the edge
    roundedRect(cr, 5.5, 5.5, width - 11, height - 11, 9);
    cairo_set_line_width(cr, 2.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_stroke(cr);
    roundedRect(cr, 4.5, 4.5, width - 11, height - 11, 9);
    cairo_set_line_width(cr, 1.0);
    setSource(cr, pinstripe, 0.35);
    cairo_stroke(cr);
}

void paintCorners(cairo_t* cr) {
    const double size = 30;
    cornerGuard(cr, 0, 0, 1, 1, size);
    cornerGuard(cr, width, 0, -1, 1, size);
    cornerGuard(cr, 0, height, 1, -1, size);
    cornerGuard(cr, width, height, -1, -1, size);
}

/// Grille cloth in a recessed frame with chrome piping.
void paintGrille(cairo_t* cr, const Box& box) {
    softShadow(cr, box.x, box.y + 2, box.w, box.h, 8, 5, 0.5);
    roundedTexture(cr, box, 8, paintGrilleCloth, grille, 29);
    // inner shadow along the top edge: the cloth sits behind the frame
    cairo_pattern_t* inner = cairo_pattern_create_linear(0, box.y, 0, box.y + 18);
    cairo_pattern_add_color_stop_rgba(inner, 0.0, 0, 0, 0, 0.55);
    cairo_pattern_add_color_stop_rgba(inner, 1.0, 0, 0, 0, 0.0);
    cairo_rectangle(cr, box.x, box.y, box.w, 18);
    cairo_set_source(cr, inner);
    cairo_fill(cr);
    cairo_pattern_destroy(inner);
    // chrome piping
    cairo_pattern_t* chrome = cairo_pattern_create_linear(0, box.y, 0, box.y + box.h);
    cairo_pattern_add_color_stop_rgb(chrome, 0.0, 0.74, 0.78, 0.86);
    cairo_pattern_add_color_stop_rgb(chrome, 0.5, 0.36, 0.41, 0.52);
    cairo_pattern_add_color_stop_rgb(chrome, 1.0, 0.58, 0.63, 0.73);
    roundedRect(cr, box.x, box.y, box.w, box.h, 8);
    cairo_set_line_width(cr, 2.0);
    cairo_set_source(cr, chrome);
    cairo_stroke(cr);
    cairo_pattern_destroy(chrome);
    roundedRect(cr, box.x + 1.5, box.y + 1.5, box.w - 3, box.h - 3, 6.5);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.45);
    cairo_stroke(cr);
}

/// The brushed control plate with its bevel, pinstripe and four screws.
void paintPlate(cairo_t* cr, const Box& box) {
    softShadow(cr, box.x, box.y + 3, box.w, box.h, 8, 6, 0.7);
    roundedTexture(cr, box, 8, paintBrushedMetal, plate, 41);
    bevel(cr, box.x, box.y, box.w, box.h, 8, 2);
    roundedRect(cr, box.x + 9.5, box.y + 9.5, box.w - 19, box.h - 19, 4);
    cairo_set_line_width(cr, 1.0);
    setSource(cr, pinstripe, 0.4);
    cairo_stroke(cr);
    const double inset = 16;
    screw(cr, box.x + inset, box.y + inset, 4.2, 0.3);
    screw(cr, box.x + box.w - inset, box.y + inset, 4.2, 1.1);
    screw(cr, box.x + inset, box.y + box.h - inset, 4.2, 0.7);
    screw(cr, box.x + box.w - inset, box.y + box.h - inset, 4.2, 0.1);
}

/// A new picture of the panel's size at `scale` and a context that draws on it in units.
cairo_t* panelContext(double scale, cairo_surface_t*& surface) {
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width * scale),
                                         static_cast<int>(height * scale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    return cr;
}

}  // namespace

cairo_surface_t* paintContainer(double scale) {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = panelContext(scale, surface);
    paintCabinet(surface, cr);
    paintGrille(cr, grilleBox);
    chromeLogo(cr, "CobaltMini", width / 2.0, 116, 64);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD, 11},
                 "TWO-CHANNEL  TUBE  AMPLIFIER", width / 2.0, 152, lettering, 2.4);
    paintPlate(cr, plateBox);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD, 10}, "QUILLFEN  AUDIO",
                 width - 120.0, 480, lettering, 2.6);
    paintCorners(cr);
    cairo_destroy(cr);
    return surface;
}

cairo_surface_t* paintAbout(double scale) {
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = panelContext(scale, surface);
    paintCabinet(surface, cr);
    const Box logoBox{24, 20, 842, 212};
    const Box textBox{22, 244, 846, 232};
    paintGrille(cr, logoBox);
    chromeLogo(cr, "CobaltMini", width / 2.0, 150, 92);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD, 12},
                 "TWO-CHANNEL  TUBE  AMPLIFIER", width / 2.0, 196, lettering, 2.6);
    paintPlate(cr, textBox);

    const Rgb white = rgb(0xffffff);
    const double cx = width / 2.0;
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 17},
                 "A two-sided guitar and bass amplifier with speaker-cabinet simulation", cx, 298, white);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 13},
                 "Tube preamp stages, tone stack, power amp, output filters and 41 cabinets per side", cx, 324,
                 lettering);
    // a thin rule between description and credits
    cairo_move_to(cr, cx - 150, 350.5);
    cairo_line_to(cr, cx + 150, 350.5);
    cairo_set_line_width(cr, 1.0);
    setSource(cr, pinstripe, 0.6);
    cairo_stroke(cr);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD, 24}, "Quillfen Audio", cx, 392,
                 white);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 15}, "Version 1.0.0.001", cx,
                 422, lettering);
    engravedText(cr, {"DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL, 11},
                 "VST3 audio effect  \xc2\xb7  stereo in, stereo out", cx, 448, lettering, 0.6);
    paintCorners(cr);
    cairo_destroy(cr);
    return surface;
}

}  // namespace bitmaps
