// Drawing operations the views use, on a cairo context.
#pragma once

#include "ui/Bitmap.h"
#include "ui/Color.h"
#include "ui/Geometry.h"

#include <string>

typedef struct _cairo cairo_t;

namespace VSTGUI {

enum CDrawStyle { kDrawStroked = 0, kDrawFilled, kDrawFilledAndStroked };
enum CHoriTxtAlign { kLeftText = 0, kCenterText, kRightText };

/// Wraps a cairo context (not owned) whose user space is the current view's parent coordinates.
class CDrawContext {
public:
    explicit CDrawContext(cairo_t* context);

    cairo_t* getCairo() const { return cr; }

    void setFillColor(const CColor& color) { fillColor = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    void setFontColor(const CColor& color) { fontColor = color; }
    void setLineWidth(CCoord width) { lineWidth = width; }
    /// Null selects the default font.
    void setFont(const CFontDesc* font);

    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void drawRoundRect(const CRect& rect, CCoord radius, CDrawStyle style = kDrawStroked);
    void drawLine(const CPoint& from, const CPoint& to);
    /// Fills a rounded rectangle with a top-to-bottom gradient.
    void fillRoundRectGradient(const CRect& rect, CCoord radius, const CGradient& gradient);
    /// Draws `rect`'s size worth of the bitmap, starting at `offset` inside the bitmap.
    void drawBitmap(const CBitmap& bitmap, const CRect& rect, const CPoint& offset = CPoint(), float alpha = 1.f);
    /// Draws one line of text vertically centred in `rect`, clipped to it.
    void drawString(const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText);
    /// The advance of `text` in the current font.
    CCoord getStringWidth(const std::string& text);
    /// The pixels `text` covers (its ink) when drawString places it in `rect`, in user space.
    CRect getStringInk(const std::string& text, const CRect& rect, CHoriTxtAlign align = kCenterText);
    /// How many device pixels one user-space unit spans (the zoom and the content scale together).
    double getDeviceScale() const;

    void saveGlobalState();
    void restoreGlobalState();
    /// Narrows the clip to `rect` (until the next restoreGlobalState).
    void clipRect(const CRect& rect);
    void translate(CCoord dx, CCoord dy);

private:
    void roundRectPath(const CRect& rect, CCoord radius);
    void setSource(const CColor& color);
    void applyFont();
    /// The baseline origin drawString uses for `text` in `rect`; the current font must be applied.
    CPoint textOrigin(const std::string& text, const CRect& rect, CHoriTxtAlign align) const;

    cairo_t* cr;
    CColor fillColor{kWhiteCColor};
    CColor frameColor{kBlackCColor};
    CColor fontColor{kWhiteCColor};
    CCoord lineWidth{1.};
    std::string fontName;
    double fontSize{12.};
    int32_t fontStyle{0};
};

}  // namespace VSTGUI
