// Drawing helpers shared by the editor's bitmaps: seeded noise, textured surfaces, metal parts
// and lettering, all drawn with cairo so that the same build makes the same pictures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>

namespace bitmaps {

constexpr double pi = 3.141592653589793;

/// An 8-bit colour channel triple in 0..1, as cairo takes it.
struct Rgb {
    double r, g, b;
};

/// A colour from 0xRRGGBB.
constexpr Rgb rgb(uint32_t hex) {
    return {((hex >> 16) & 0xff) / 255.0, ((hex >> 8) & 0xff) / 255.0, (hex & 0xff) / 255.0};
}

/// `a` moved towards `b` by `t` (0..1).
Rgb mix(Rgb a, Rgb b, double t);
void setSource(cairo_t* cr, Rgb colour, double alpha = 1.0);

// ---- seeded noise (integer hashing: the same numbers on every machine) --------------------------

/// A hash of a lattice point and a seed, mapped to -1..1.
double latticeNoise(int32_t x, int32_t y, uint32_t seed);
/// Value noise: lattice noise at cells of `cellW` x `cellH` pixels, interpolated smoothly.
double valueNoise(double x, double y, double cellW, double cellH, uint32_t seed);

// ---- textured surfaces (painted pixel by pixel into an image surface) ---------------------------
// The rectangle is in picture units; the surface holds `scale` pixels per unit (1, or 2 for the
// HiDPI version), and a finer surface shows the same texture with finer pixels.

/// Pebbled vinyl covering (tolex): `base` with a fine grain and soft bumps, darker towards the
/// bottom, inside the rectangle.
void paintTolex(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base, uint32_t seed);
/// Brushed metal with horizontal grain inside the rectangle, lighter towards the top.
void paintBrushedMetal(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base, uint32_t seed);
/// Basket-woven speaker grille cloth inside the rectangle.
void paintGrilleCloth(cairo_surface_t* surface, double scale, int x0, int y0, int w, int h, Rgb base, uint32_t seed);

// ---- shapes and parts ---------------------------------------------------------------------------

/// Adds a rounded rectangle to the path.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double radius);
/// A soft shadow of a rounded rectangle, built from a few widening translucent outlines.
void softShadow(cairo_t* cr, double x, double y, double w, double h, double radius, double spread, double alpha);
/// A bevel around a rounded rectangle: a light edge on top and left, a dark one below and right.
void bevel(cairo_t* cr, double x, double y, double w, double h, double radius, double width);
/// A chrome cross-head screw centred at (cx, cy); `turn` rotates the slot (radians).
void screw(cairo_t* cr, double cx, double cy, double radius, double turn);
/// A chrome corner protector in the corner at (x, y); `sx`, `sy` (+1 or -1) point into the panel.
void cornerGuard(cairo_t* cr, double x, double y, double sx, double sy, double size);

// ---- lettering ----------------------------------------------------------------------------------

struct Font {
    const char* family;
    cairo_font_slant_t slant;
    cairo_font_weight_t weight;
    double size;
};

/// Width of `text` (advance) in `font` with `tracking` extra pixels between letters.
double textWidth(cairo_t* cr, const Font& font, const std::string& text, double tracking = 0.0);
/// Adds `text` to the path with its baseline centred at (cx, baseline).
void centredTextPath(cairo_t* cr, const Font& font, const std::string& text, double cx, double baseline,
                     double tracking = 0.0);
/// Fills `text` centred at (cx, baseline) in one colour, with a dark shadow one pixel below.
void engravedText(cairo_t* cr, const Font& font, const std::string& text, double cx, double baseline, Rgb colour,
                  double tracking = 0.0);
/// The product logo: chrome letters with a dark outline and a drop shadow, baseline centred at
/// (cx, baseline).
void chromeLogo(cairo_t* cr, const std::string& text, double cx, double baseline, double size);

// ---- output -------------------------------------------------------------------------------------

/// Writes an ARGB32 surface as an 8-bit RGBA PNG; false when the file cannot be written.
bool writePng(cairo_surface_t* surface, const std::string& path);

}  // namespace bitmaps
