/*
 * Draws a bar of named segments and maps the control's value to one selected segment. The
 * selection lives only in the control's value: setSelectedSegment and getSelectedSegment spread it
 * over names.size() - 1 steps. getSegmentRect splits the view evenly, and both draw and
 * onMouseDown use it to place and hit-test segments. Each name is fitted through fitSegmentName,
 * which goes through fitText and so leaves the fitted font set on the context. Setters that change
 * the look call invalid() so the next draw picks them up.
 */
#include "ui/SegmentButton.h"

#include <cairo.h>
#include <cmath>

namespace VSTGUI {

CSegmentButton::CSegmentButton(const CRect& size, IControlListener* l, int32_t t)
    : CControl(size, l, t), font(getDefaultFont()) {}

void CSegmentButton::setSegmentNames(const std::vector<std::string>& segmentNames) {
    names = segmentNames;
    invalid();
}

void CSegmentButton::setStyle(Style newStyle) {
    style = newStyle;
    invalid();
}

void CSegmentButton::setFont(CFontDesc* newFont) {
    font = newFont ? newFont : getDefaultFont();
    invalid();
}

void CSegmentButton::setSelectedSegment(uint32_t index) {
    // With one segment or none there is no step to divide by, so selecting does nothing. With 3
    // names, index 2 gives 2 / 2 = 1.0 and index 1 gives 0.5.
    if (names.size() < 2) return;
    setValueNormalized(static_cast<float>(index) / static_cast<float>(names.size() - 1));
}

uint32_t CSegmentButton::getSelectedSegment() const {
    if (names.size() < 2) return 0;
    // Rounds to the nearest segment: with 3 names, a normalised value of 0.3 gives 0.6, which
    // lround makes segment 1.
    return static_cast<uint32_t>(std::lround(getValueNormalized() * static_cast<float>(names.size() - 1)));
}

CRect CSegmentButton::getSegmentRect(uint32_t index) const {
    // At least 1, so an empty list never divides by zero and instead gives the whole view. A
    // 300-wide horizontal bar with 3 names has 100-wide segments, and index 2 spans left + 200 to
    // left + 300.
    const auto count = static_cast<CCoord>(std::max<size_t>(names.size(), 1));
    CRect r(viewSize);
    if (style == Style::kHorizontal) {
        const CCoord width = viewSize.getWidth() / count;
        r.left = viewSize.left + width * index;
        r.right = r.left + width;
    } else {
        const CCoord height = viewSize.getHeight() / count;
        r.top = viewSize.top + height * index;
        r.bottom = r.top + height;
    }
    return r;
}

CRect CSegmentButton::getSegmentTextRect(uint32_t index) const {
    CRect box = getSegmentRect(index);
    box.inset(3., 0.);
    return box;
}

// A name too wide for its segment (many segments in one bar) is drawn smaller, never clipped.
TextFit CSegmentButton::fitSegmentName(CDrawContext& context, uint32_t index) const {
    return fitText(context, names[index], getSegmentTextRect(index), textAlignment, *font, kMinimumTextSize);
}

void CSegmentButton::draw(CDrawContext* context) {
    cairo_t* cr = context->getCairo();
    const uint32_t selected = getSelectedSegment();
    CRect inner(viewSize);
    // Moving half the frame width inwards puts the clip on the middle of the frame stroke drawn at
    // the end.
    inner.inset(frameWidth / 2., frameWidth / 2.);
    context->saveGlobalState();
    // Segments are clipped to the rounded outline so that the end segments get round corners.
    {
        // Clamped to half of each side so the four corner arcs never overlap on a short or narrow
        // bar.
        const CCoord radius = std::min({roundRadius, inner.getWidth() / 2., inner.getHeight() / 2.});
        cairo_new_sub_path(cr);
        // The arcs run clockwise from the top-right corner and together form the rounded outline
        // used as the clip.
        cairo_arc(cr, inner.right - radius, inner.top + radius, radius, -M_PI / 2., 0.);
        cairo_arc(cr, inner.right - radius, inner.bottom - radius, radius, 0., M_PI / 2.);
        cairo_arc(cr, inner.left + radius, inner.bottom - radius, radius, M_PI / 2., M_PI);
        cairo_arc(cr, inner.left + radius, inner.top + radius, radius, M_PI, 3. * M_PI / 2.);
        cairo_close_path(cr);
        cairo_clip(cr);
    }
    context->setFont(font);
    for (uint32_t i = 0; i < names.size(); ++i) {
        const CRect segment = getSegmentRect(i);
        const bool isSelected = i == selected;
        // Segments are filled as square rectangles, and the clip above rounds the end ones.
        // Without a gradient the segment is not filled.
        if (CGradient* fill = isSelected ? gradientHighlighted.get() : gradient.get())
            context->fillRoundRectGradient(segment, 0., *fill);
        context->setFontColor(isSelected ? textColorHighlighted : textColor);
        const TextFit fit = fitSegmentName(*context, i);
        // fitSegmentName already left this font on the context; setting it again makes the draw
        // use exactly the font that was measured.
        context->setFont(fit.font);
        context->drawString(fit.text, getSegmentTextRect(i), textAlignment);
        // Dividers go on each segment's leading edge from the second segment on, so n segments get
        // n - 1 lines.
        if (i > 0 && frameWidth > 0.) {
            context->setFrameColor(frameColor);
            context->setLineWidth(frameWidth);
            if (style == Style::kHorizontal)
                context->drawLine(CPoint(segment.left, segment.top), CPoint(segment.left, segment.bottom));
            else context->drawLine(CPoint(segment.left, segment.top), CPoint(segment.right, segment.top));
        }
    }
    // Restoring ends the clip, so the outer frame below is stroked in full rather than half hidden
    // outside the outline.
    context->restoreGlobalState();
    if (frameWidth > 0.) {
        context->setFrameColor(frameColor);
        context->setLineWidth(frameWidth);
        context->drawRoundRect(viewSize, roundRadius, kDrawStroked);
    }
}

CMouseEventResult CSegmentButton::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // When checkModifierClicked reports true, the click is consumed without changing the
    // selection.
    if (checkModifierClicked(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    for (uint32_t i = 0; i < names.size(); ++i) {
        if (getSegmentRect(i).pointInside(where)) {
            if (i != getSelectedSegment() && names.size() > 1)
                setValueByUser(minValue + getRange() * static_cast<float>(i) / static_cast<float>(names.size() - 1));
            break;
        }
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
