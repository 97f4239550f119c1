// Fitting one line of text into a box: smaller sizes of the same face until every glyph is inside.
#pragma once

#include "ui/Color.h"
#include "ui/DrawContext.h"

#include <string>

namespace VSTGUI {

/// Where a line of text lands in its box, as drawString places it.
struct TextFit {
    SharedPointer<CFontDesc> font;  ///< the given font, or a smaller size of it
    std::string text;               ///< the text to draw: the whole text, or its start and "…"
    CRect ink;                      ///< the pixels the glyphs cover, in the context's user space
    bool whole{true};               ///< false when even the smallest size needed an ellipsis
};

/// Lays `text` out in `box` with `align`: in `font` when its ink fits inside the box, else in the
/// largest smaller size (half-pixel steps, not below `minimumSize`) whose ink fits, else at
/// `minimumSize` cut short with "…". Measures through the context's current transform, so the
/// answer holds for what is drawn at that zoom and device scale.
TextFit fitText(CDrawContext& context, const std::string& text, const CRect& box, CHoriTxtAlign align,
                const CFontDesc& font, CCoord minimumSize);

/// True when `ink` lies inside `box` (a quarter pixel of slack for rounding in the extents).
bool inkInside(const CRect& ink, const CRect& box);

}  // namespace VSTGUI
