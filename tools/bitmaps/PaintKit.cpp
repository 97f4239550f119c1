/*
 * Shared painting kit for the bitmaps: colour mixing, seeded noise, textured fills, vector parts,
 * lettering and PNG output. Noise is a pure function of position and seed, so every run paints
 * identical textures. The three textures shade pixels through paintPixels and write opaque pixels
 * straight into the surface, replacing anything already drawn inside their rectangle, so cairo
 * drawing meant to show on top must come after them. writePng turns cairo's premultiplied pixels
 * into straight 8-bit RGBA for libpng.
 */
#include "tools/bitmaps/PaintKit.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <functional>
#include <vector>

namespace bitmaps {

Rgb mix(Rgb a, Rgb b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }

void setSource(cairo_t* cr, Rgb colour, double alpha) {
    cairo_set_source_rgba(cr, colour.r, colour.g, colour.b, alpha);
}

// ---- seeded noise ---------------------------------------------------------------------------------

double latticeNoise(int32_t x, int32_t y, uint32_t seed) {
    // Mixes point and seed by multiplies, a 13-bit rotate and xor-shifts; negative coordinates
    // convert to unsigned by wrapping. Dividing by 2147483647.5 maps 0..4294967295 onto 0..2, so
    // the result lies in -1..1.
    uint32_t h = seed * 0x9e3779b9u;
    h ^= static_cast<uint32_t>(x) * 0x85ebca6bu;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<uint32_t>(y) * 0xc2b2ae35u;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return static_cast<double>(h) / 2147483647.5 - 1.0;
}

double valueNoise(double x, double y, double cellW, double cellH, uint32_t seed) {
    // Bilinear value noise over cellW x cellH cells, blended with smoothstep weights t²(3 - 2t),
    // whose zero slope at the corners leaves no creases at cell edges; the result stays within
    // -1..1. With cellH 1 and an integer y, ty is 0 and only the top row counts, so each row
    // becomes its own one-dimensional noise.
    const double u = x / cellW, v = y / cellH;
    const double fu = std::floor(u), fv = std::floor(v);
    const auto ix = static_cast<int32_t>(fu), iy = static_cast<int32_t>(fv);
    auto smooth = [](double t) { return t * t * (3.0 - 2.0 * t); };
    const double tx = smooth(u - fu), ty = smooth(v - fv);
    const double top = latticeNoise(ix, iy, seed) + (latticeNoise(ix + 1, iy, seed) - latticeNoise(ix, iy, seed)) * tx;
    const double bottom =
        latticeNoise(ix, iy + 1, seed) + (latticeNoise(ix + 1, iy + 1, seed) - latticeNoise(ix, iy + 1, seed)) * tx;
    return top + (bottom - top) * ty;
}

// ---- textured surfaces ----------------------------------------------------------------------------

namespace {

/// Writes opaque pixels of the rectangle (x0, y0, w, h in picture units; the surface has `scale`
/// pixels per unit), each `base` times the brightness `shade(x, y)`. The shade sees each pixel at
/// its position in units, so that a finer picture shows the same texture: at scale 1 these are the
/// pixel indices themselves.
void paintPixels(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base,
                 const std::function<double(double, double)>& shade) {
    // Flushing first lets pending cairo drawing land before the raw write, and mark_dirty
    // afterwards tells cairo the memory changed; pixels are handled as 32-bit words.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    auto channel = [](double value) { return static_cast<uint32_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); };
    const int left = std::max(0, static_cast<int>(std::floor(x0 * scale)));
    const int right = std::min(width, static_cast<int>(std::ceil((x0 + w) * scale)));
    const int top = std::max(0, static_cast<int>(std::floor(y0 * scale)));
    const int bottom = std::min(height, static_cast<int>(std::ceil((y0 + h) * scale)));
    for (int py = top; py < bottom; ++py) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(py) * stride);
        // Pixel centres in units: at scale 2 pixels 0 and 1 map to -0.25 and 0.25, both about unit
        // 0.
        const double y = (py + 0.5) / scale - 0.5;
        for (int px = left; px < right; ++px) {
            const double f = shade((px + 0.5) / scale - 0.5, y);
            // Alpha is always 255, so premultiplied and straight colour agree; shades above 1
            // brighten until the clamp.
            row[px] = 0xff000000u | (channel(base.r * f) << 16) | (channel(base.g * f) << 8) | channel(base.b * f);
        }
    }
    cairo_surface_mark_dirty(surface);
}

/// The lattice cell of a position in units (the pixel index at scale 1).
int32_t cell(double position) { return static_cast<int32_t>(std::floor(position + 0.5)); }

}  // namespace

// Seeds seed, seed + 1 and seed + 2 give the three noise layers separate lattices.
void paintTolex(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base, uint32_t seed) {
    paintPixels(surface, scale, x0, y0, w, h, base, [&](double x, double y) {
        // Pebbles: embossed small-cell noise (light from the top left), a fine grain and slow
        // blotches, under light that falls off towards the bottom.
        const double bump = valueNoise(x, y, 2.6, 2.6, seed);
        const double bumpBelow = valueNoise(x + 1.0, y + 1.0, 2.6, 2.6, seed);
        // Bump minus its value one unit down and right, about -0.32..0.32, so slopes facing the
        // top left brighten.
        const double emboss = (bump - bumpBelow) * 0.16;
        const double grain = latticeNoise(cell(x), cell(y), seed + 1) * 0.035;
        const double blotch = valueNoise(x, y, 47.0, 31.0, seed + 2) * 0.035;
        // Falls from 1.12 at the top to 0.88 at y0 + h, 1.0 halfway; max(1, h) avoids dividing by
        // zero when h is 0.
        const double light = 1.12 - 0.24 * (y - y0) / std::max(1, h);
        return light * (1.0 + emboss + grain + blotch);
    });
}

void paintBrushedMetal(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base, uint32_t seed) {
    paintPixels(surface, scale, x0, y0, w, h, base, [&](double x, double y) {
        // Rows are independent: long streaks along x at two scales and a faint per-pixel grain.
        const double row = cell(y);
        const double longStreak = valueNoise(x, row, 140.0, 1.0, seed) * 0.05;
        const double shortStreak = valueNoise(x, row, 17.0, 1.0, seed + 7) * 0.03;
        const double grain = latticeNoise(cell(x), cell(y), seed + 11) * 0.012;
        const double t = (y - y0) / std::max(1, h);
        // Gaussian band peaking at 0.07 at t = 0.22; at t = 0.4 it is 0.07 · e^-1, about 0.026, so
        // the light there is 1.1 - 0.08 + 0.026 = 1.046.
        const double sheen = 0.07 * std::exp(-std::pow((t - 0.22) / 0.18, 2.0));
        const double light = 1.1 - 0.2 * t + sheen;
        return light * (1.0 + longStreak + shortStreak + grain);
    });
}

void paintGrilleCloth(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base, uint32_t seed) {
    constexpr double pitch = 4.0;  // units per thread
    paintPixels(surface, scale, x0, y0, w, h, base, [&](double x, double y) {
        // Positions of the pixel's centre from the corner of the cloth.
        const double cx = x + 0.5 - x0, cy = y + 0.5 - y0;
        // Inside the rectangle cx and cy are at least 0.5 / scale, so integer division and % below
        // act as floor; u and v are the position within a 4-unit cell, 0..1.
        const auto cellX = static_cast<int>(std::floor(cx / pitch)), cellY = static_cast<int>(std::floor(cy / pitch));
        const double u = (cx - cellX * pitch) / pitch, v = (cy - cellY * pitch) / pitch;
        // Pairs of cells alternate which thread lies on top; a thread is round across its width.
        const bool horizontalOnTop = ((cellX / 2 + cellY / 2) % 2) == 0;
        const double across = horizontalOnTop ? v : u;
        // Zero at a thread's edges and 1 along its middle, so the base factor runs from 0.45 to
        // 1.2.
        const double profile = std::sin(pi * across);
        // Slubs stretch 23 units along the top thread and change every unit across it.
        const double slub = valueNoise(horizontalOnTop ? x : cell(x), horizontalOnTop ? cell(y) : y,
                                       horizontalOnTop ? 23.0 : 1.0, horizontalOnTop ? 1.0 : 23.0, seed) *
                            0.08;
        const double light = 1.08 - 0.2 * (y - y0) / std::max(1, h);
        return light * (0.45 + 0.75 * profile + slub + latticeNoise(cell(x), cell(y), seed + 3) * 0.03);
    });
}

// ---- shapes and parts -----------------------------------------------------------------------------

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius) {
    // new_sub_path keeps the outline from joining the current point; the arcs go clockwise on
    // screen from the top right, and close_path adds the top edge.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - radius, y + radius, radius, -pi / 2, 0);
    cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, pi / 2);
    cairo_arc(cr, x + radius, y + h - radius, radius, pi / 2, pi);
    cairo_arc(cr, x + radius, y + radius, radius, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void softShadow(cairo_t* cr, double x, double y, double w, double h, double radius, double spread, double alpha) {
    // Eight rectangles grown by spread/8 up to spread, each alpha/8: the core lies under all
    // eight, about 0.40 opaque for alpha 0.5, the outer ring only alpha/8. It fills under the
    // shape too, so it goes before the shape.
    const int steps = 8;
    for (int i = steps; i >= 1; --i) {
        const double grow = spread * i / steps;
        roundedRect(cr, x - grow, y - grow, w + 2 * grow, h + 2 * grow, radius + grow);
        cairo_set_source_rgba(cr, 0, 0, 0, alpha / steps);
        cairo_fill(cr);
    }
}

void bevel(cairo_t* cr, double x, double y, double w, double h, double radius, double width) {
    cairo_save(cr);
    cairo_set_line_width(cr, width);
    cairo_pattern_t* edge = cairo_pattern_create_linear(x, y, x + w * 0.25, y + h);
    cairo_pattern_add_color_stop_rgba(edge, 0.0, 1, 1, 1, 0.42);
    cairo_pattern_add_color_stop_rgba(edge, 0.45, 1, 1, 1, 0.08);
    cairo_pattern_add_color_stop_rgba(edge, 0.55, 0, 0, 0, 0.15);
    cairo_pattern_add_color_stop_rgba(edge, 1.0, 0, 0, 0, 0.6);
    // The stroke is centred on its path, so insetting by half the width keeps it inside the
    // rectangle. The gradient fades white to clear near the middle, then rises to black 0.6, so
    // upper edges look lit and lower ones shaded.
    roundedRect(cr, x + width / 2, y + width / 2, w - width, h - width, radius);
    cairo_set_source(cr, edge);
    cairo_stroke(cr);
    cairo_pattern_destroy(edge);
    cairo_restore(cr);
}

void screw(cairo_t* cr, double cx, double cy, double radius, double turn) {
    cairo_save(cr);
    // recess and shadow
    cairo_arc(cr, cx + 0.6, cy + 1.0, radius + 1.2, 0, 2 * pi);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.55);
    cairo_fill(cr);
    // domed chrome head
    cairo_pattern_t* head =
        cairo_pattern_create_radial(cx - radius * 0.4, cy - radius * 0.45, radius * 0.1, cx, cy, radius);
    cairo_pattern_add_color_stop_rgb(head, 0.0, 0.97, 0.98, 1.0);
    cairo_pattern_add_color_stop_rgb(head, 0.55, 0.66, 0.70, 0.77);
    cairo_pattern_add_color_stop_rgb(head, 1.0, 0.30, 0.33, 0.39);
    cairo_arc(cr, cx, cy, radius, 0, 2 * pi);
    cairo_set_source(cr, head);
    cairo_fill(cr);
    cairo_pattern_destroy(head);
    // cross slot
    cairo_translate(cr, cx, cy);
    cairo_rotate(cr, turn);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int arm = 0; arm < 2; ++arm) {
        cairo_rotate(cr, pi / 2 * arm);
        cairo_set_line_width(cr, radius * 0.32);
        cairo_move_to(cr, -radius * 0.62, 0);
        cairo_line_to(cr, radius * 0.62, 0);
        cairo_set_source_rgba(cr, 0.1, 0.11, 0.14, 0.85);
        cairo_stroke(cr);
        cairo_set_line_width(cr, radius * 0.1);
        cairo_move_to(cr, -radius * 0.55, radius * 0.17);
        cairo_line_to(cr, radius * 0.55, radius * 0.17);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

void cornerGuard(cairo_t* cr, double x, double y, double sx, double sy, double size) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    // A negative sx or sy mirrors the plate about (x, y); the shadow's (1.5, 2.0) offset is in
    // this frame, so it mirrors too.
    cairo_scale(cr, sx, sy);
    // A quarter plate with a rounded inner edge, as on a road case.
    auto outline = [&](double inset) {
        cairo_new_path(cr);
        cairo_move_to(cr, inset, inset);
        cairo_line_to(cr, size - inset, inset);
        cairo_curve_to(cr, size * 0.62, size * 0.28, size * 0.28, size * 0.62, inset, size - inset);
        cairo_close_path(cr);
    };
    cairo_save(cr);
    cairo_translate(cr, 1.5, 2.0);
    outline(0);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.5);
    cairo_fill(cr);
    cairo_restore(cr);
    outline(0);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, 0, size * 0.6, size * 0.6);
    cairo_pattern_add_color_stop_rgb(metal, 0.0, 0.90, 0.92, 0.95);
    cairo_pattern_add_color_stop_rgb(metal, 0.5, 0.62, 0.66, 0.72);
    cairo_pattern_add_color_stop_rgb(metal, 1.0, 0.42, 0.45, 0.51);
    cairo_set_source(cr, metal);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(metal);
    cairo_set_line_width(cr, 1.0);
    cairo_set_source_rgba(cr, 0.15, 0.16, 0.2, 0.8);
    cairo_stroke(cr);
    cairo_restore(cr);
    // its rivet
    screw(cr, x + sx * size * 0.27, y + sy * size * 0.27, size * 0.09, 0.4);
}

// ---- lettering ------------------------------------------------------------------------------------

namespace {

void selectFont(cairo_t* cr, const Font& font) {
    cairo_select_font_face(cr, font.family, font.slant, font.weight);
    cairo_set_font_size(cr, font.size);
}

}  // namespace

// A byte starts a letter unless it is a UTF-8 continuation byte (10xxxxxx). Tracking goes only
// between letters: "ABC" with tracking 2 is its advance plus 4. Leaves the font selected on cr.
double textWidth(cairo_t* cr, const Font& font, const std::string& text, double tracking) {
    selectFont(cr, font);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    std::size_t letters = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) ++letters;
    return extents.x_advance + tracking * static_cast<double>(letters > 0 ? letters - 1 : 0);
}

void centredTextPath(cairo_t* cr, const Font& font, const std::string& text, double cx, double baseline,
                     double tracking) {
    // Appends to the current path without clearing it.
    double x = cx - textWidth(cr, font, text, tracking) / 2;
    selectFont(cr, font);
    if (tracking == 0.0) {
        cairo_move_to(cr, x, baseline);
        cairo_text_path(cr, text.c_str());
        return;
    }
    // Letter by letter so that the spacing can be widened; a letter is one UTF-8 sequence.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = at + 1;
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) ++end;
        const std::string letter = text.substr(at, end - at);
        cairo_move_to(cr, x, baseline);
        cairo_text_path(cr, letter.c_str());
        cairo_text_extents_t extents;
        cairo_text_extents(cr, letter.c_str(), &extents);
        x += extents.x_advance + tracking;
        at = end;
    }
}

void engravedText(cairo_t* cr, const Font& font, const std::string& text, double cx, double baseline, Rgb colour,
                  double tracking) {
    // Each fill consumes its path, so the shadow copy, one unit lower at alpha 0.6, and the
    // coloured copy are filled separately, colour on top.
    cairo_new_path(cr);
    centredTextPath(cr, font, text, cx, baseline + 1.0, tracking);
    cairo_set_source_rgba(cr, 0, 0, 0, 0.6);
    cairo_fill(cr);
    centredTextPath(cr, font, text, cx, baseline, tracking);
    setSource(cr, colour);
    cairo_fill(cr);
}

void chromeLogo(cairo_t* cr, const std::string& text, double cx, double baseline, double size) {
    const Font font{"DejaVu Sans", CAIRO_FONT_SLANT_OBLIQUE, CAIRO_FONT_WEIGHT_BOLD, size};
    cairo_save(cr);
    cairo_new_path(cr);
    // drop shadow, blurred by stacking offsets
    for (int i = 4; i >= 1; --i) {
        centredTextPath(cr, font, text, cx + i * 0.7, baseline + i * 1.1);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.16);
        cairo_fill(cr);
    }
    // dark outline
    centredTextPath(cr, font, text, cx, baseline);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The chrome fill later covers the stroke's inner half, so only a rim of 0.035 size shows
    // outside the letters.
    cairo_set_line_width(cr, size * 0.07);
    cairo_set_source_rgb(cr, 0.04, 0.06, 0.13);
    cairo_stroke(cr);
    // chrome: sky above the horizon, dark ground below, a bright rim at the horizon
    const double top = baseline - size * 0.75;
    cairo_pattern_t* chrome = cairo_pattern_create_linear(0, top, 0, baseline + size * 0.05);
    cairo_pattern_add_color_stop_rgb(chrome, 0.00, 0.98, 0.99, 1.00);
    cairo_pattern_add_color_stop_rgb(chrome, 0.40, 0.74, 0.80, 0.90);
    cairo_pattern_add_color_stop_rgb(chrome, 0.52, 0.32, 0.38, 0.50);
    cairo_pattern_add_color_stop_rgb(chrome, 0.56, 0.86, 0.90, 0.97);
    cairo_pattern_add_color_stop_rgb(chrome, 1.00, 0.55, 0.62, 0.74);
    centredTextPath(cr, font, text, cx, baseline);
    cairo_set_source(cr, chrome);
    cairo_fill(cr);
    cairo_pattern_destroy(chrome);
    // thin highlight along the top edges
    centredTextPath(cr, font, text, cx, baseline);
    cairo_set_line_width(cr, 0.8);
    cairo_set_source_rgba(cr, 1, 1, 1, 0.35);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// ---- output ---------------------------------------------------------------------------------------

namespace {

/// Writes rows of straight RGBA pixels through libpng; false when libpng reports an error.
bool encodeRgba(png_structp png, png_infop info, FILE* file, const png_byte* rows, int width, int height) {
    // libpng reports errors by jumping back here with a nonzero value, giving false; the jump
    // target lives only while this function runs, so every libpng call that may fail stays inside
    // it.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rows + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4);
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

bool writePng(cairo_surface_t* surface, const std::string& path) {
    // cairo writes opaque pictures without their alpha channel; the description's bitmaps are
    // RGBA throughout, so the file is written here: 8-bit RGBA, straight (not premultiplied) alpha.
    cairo_surface_flush(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    std::vector<png_byte> rows(static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        png_byte* target = rows.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            // Each pixel is one native 32-bit word with alpha in the top byte; shifting by 16, 8
            // and 0 reads red, green and blue whatever the byte order.
            const uint32_t pixel = source[x];
            const uint32_t alpha = pixel >> 24;
            for (int c = 0; c < 3; ++c) {
                const uint32_t premultiplied = (pixel >> (16 - 8 * c)) & 0xff;
                // Undoes premultiplication with rounding: alpha 128 and stored 64 give (64 · 255 +
                // 64) / 128 = 128. Transparent pixels become 0; min caps the result at 255.
                target[4 * x + c] = static_cast<png_byte>(
                    alpha == 0 ? 0 : std::min<uint32_t>(255, (premultiplied * 255 + alpha / 2) / alpha));
            }
            target[4 * x + 3] = static_cast<png_byte>(alpha);
        }
    }

    // Once opened the file is always closed, and a failing fclose also makes the result false, as
    // does a failed png or info struct.
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    const bool written = info != nullptr && encodeRgba(png, info, file, rows.data(), width, height);
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    return std::fclose(file) == 0 && written;
}

}  // namespace bitmaps
