/*
 * Implements the drawing calls on cairo. It keeps colours, line width and font as its own state
 * and pushes them into the cairo context at each draw. drawBitmap and drawString wrap their clip
 * and source changes in cairo_save/restore, which leaves the caller's clip as it was. The
 * path-based calls fill or stroke the current path, and cairo clears the path afterwards.
 * drawString and getStringInk both place text through textOrigin, so the measured ink matches what
 * is drawn.
 */
#include "ui/DrawContext.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

namespace VSTGUI {

// Starting with the default font lets text work before any setFont call.
CDrawContext::CDrawContext(cairo_t* context) : cr(context) { setFont(nullptr); }

void CDrawContext::setFont(const CFontDesc* font) {
    // Only the name, size and style are copied, so the font object need not outlive this context.
    if (font == nullptr) font = getDefaultFont();
    fontName = font->getName();
    fontSize = font->getSize();
    fontStyle = font->getStyle();
}

void CDrawContext::setSource(const CColor& c) {
    // Colour channels from 0 … 255 are scaled to cairo's 0 … 1.
    cairo_set_source_rgba(cr, c.red / 255., c.green / 255., c.blue / 255., c.alpha / 255.);
}

void CDrawContext::applyFont() {
    // The font is selected again on every text call because it is stored here rather than in
    // cairo. The italic and bold bits map to slant and weight.
    cairo_select_font_face(cr, fontName.c_str(),
                           (fontStyle & kItalicFace) ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           (fontStyle & kBoldFace) ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, fontSize);
}

void CDrawContext::roundRectPath(const CRect& r, CCoord radius) {
    // The radius is capped at half the shorter side: a 40×10 rectangle with radius 8 gets 5, which
    // gives fully round ends. A zero or negative radius gives a plain rectangle.
    radius = std::min({radius, r.getWidth() / 2., r.getHeight() / 2.});
    if (radius <= 0.) {
        cairo_rectangle(cr, r.left, r.top, r.getWidth(), r.getHeight());
        return;
    }
    // A new sub-path stops the first arc from being joined by a line to an existing current point.
    // The corners are traced clockwise, starting at the top right.
    cairo_new_sub_path(cr);
    cairo_arc(cr, r.right - radius, r.top + radius, radius, -M_PI / 2., 0.);
    cairo_arc(cr, r.right - radius, r.bottom - radius, radius, 0., M_PI / 2.);
    cairo_arc(cr, r.left + radius, r.bottom - radius, radius, M_PI / 2., M_PI);
    cairo_arc(cr, r.left + radius, r.top + radius, radius, M_PI, 3. * M_PI / 2.);
    cairo_close_path(cr);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) { drawRoundRect(rect, 0., style); }

void CDrawContext::drawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style) {
    if (style != kDrawStroked) {
        roundRectPath(rect, radius);
        setSource(fillColor);
        cairo_fill(cr);
    }
    // A zero line width skips the stroke entirely.
    if (style != kDrawFilled && lineWidth > 0.) {
        // Strokes stay inside the rectangle so that a frame never bleeds into a neighbour.
        CRect inner(rect);
        // With a line width of 2 on a rectangle from 0 to 10, the path runs from 1 to 9 and the
        // stroke covers 0 … 10. The radius shrinks by the same half width so the curves stay
        // concentric.
        inner.inset(lineWidth / 2., lineWidth / 2.);
        roundRectPath(inner, radius - lineWidth / 2.);
        setSource(frameColor);
        cairo_set_line_width(cr, lineWidth);
        cairo_stroke(cr);
    }
}

void CDrawContext::drawLine(const CPoint& from, const CPoint& to) {
    cairo_move_to(cr, from.x, from.y);
    cairo_line_to(cr, to.x, to.y);
    setSource(frameColor);
    cairo_set_line_width(cr, lineWidth);
    cairo_stroke(cr);
}

void CDrawContext::fillRoundRectGradient(const CRect& rect, CCoord radius, const CGradient& gradient) {
    // The gradient runs from this rectangle's top to its bottom, so offset 0 is always the
    // rectangle's top edge. The pattern is destroyed after the fill because cairo_set_source holds
    // its own reference.
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0., rect.top, 0., rect.bottom);
    for (const auto& [offset, c] : gradient.getColorStops())
        cairo_pattern_add_color_stop_rgba(pattern, offset, c.red / 255., c.green / 255., c.blue / 255., c.alpha / 255.);
    roundRectPath(rect, radius);
    cairo_set_source(cr, pattern);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void CDrawContext::drawBitmap(const CBitmap& bitmap, const CRect& rect, const CPoint& offset, float alpha) {
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_clip(cr);
    // The representation that best matches the device pixels; its device scale makes cairo
    // place it in the bitmap's own (1x) coordinates.
    cairo_set_source_surface(cr, bitmap.getSurfaceFor(getDeviceScale()), rect.left - offset.x, rect.top - offset.y);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint_with_alpha(cr, alpha);
    // Restoring the state drops both the clip and the bitmap source.
    cairo_restore(cr);
}

CPoint CDrawContext::textOrigin(const std::string& text, const CRect& rect, CHoriTxtAlign align) const {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    cairo_font_extents_t font;
    cairo_font_extents(cr, &font);
    // Flush text keeps its ink inside the rectangle: a glyph that reaches past its origin (a 'T'
    // hinted at a small zoom) or past its advance moves in rather than being cut by the clip.
    double x = rect.left + std::max(0., -extents.x_bearing);
    if (align == kCenterText) x = rect.left + (rect.getWidth() - extents.x_advance) / 2.;
    else if (align == kRightText) x = rect.right - std::max(extents.x_advance, extents.x_bearing + extents.width);
    // The baseline centres ascent minus descent. With top 0, height 20, ascent 10 and descent 2,
    // it sits at (20 + 10 − 2) / 2 = 14.
    return CPoint(x, rect.top + (rect.getHeight() + font.ascent - font.descent) / 2.);
}

void CDrawContext::drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align) {
    // Empty text or an empty rectangle draws nothing and leaves the cairo state untouched.
    if (text.empty() || rect.isEmpty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_clip(cr);
    // The font must be applied before textOrigin, because textOrigin measures with cairo's current
    // font.
    applyFont();
    const CPoint origin = textOrigin(text, rect, align);
    cairo_move_to(cr, origin.x, origin.y);
    setSource(fontColor);
    cairo_show_text(cr, text.c_str());
    cairo_restore(cr);
}

CCoord CDrawContext::getStringWidth(const std::string& text) {
    applyFont();
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    return extents.x_advance;
}

CRect CDrawContext::getStringInk(const std::string& text, const CRect& rect, CHoriTxtAlign align) {
    if (text.empty()) return CRect();
    applyFont();
    const CPoint origin = textOrigin(text, rect, align);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    // The ink box starts at the baseline origin shifted by the bearings and takes the extents'
    // width and height.
    return CRect(CPoint(origin.x + extents.x_bearing, origin.y + extents.y_bearing),
                 CPoint(extents.width, extents.height));
}

double CDrawContext::getDeviceScale() const {
    // This maps a one-unit x vector to device space; its length is the total scale. A zoom of 2
    // with a content scale of 1.5 gives 3.
    double dx = 1., dy = 0.;
    cairo_user_to_device_distance(cr, &dx, &dy);
    return std::hypot(dx, dy);
}

void CDrawContext::saveGlobalState() { cairo_save(cr); }

void CDrawContext::restoreGlobalState() { cairo_restore(cr); }

void CDrawContext::clipRect(const CRect& rect) {
    cairo_rectangle(cr, rect.left, rect.top, rect.getWidth(), rect.getHeight());
    cairo_clip(cr);
}

void CDrawContext::translate(CCoord dx, CCoord dy) { cairo_translate(cr, dx, dy); }

}  // namespace VSTGUI
