/*
 * Positions and draws a value bubble for one target view. showFor and setText store the text and
 * call place(). place() measures the text on a throwaway 1×1 Cairo surface, works out the bubble
 * rectangle in frame content coordinates and invalidates both the old and the new area. hide()
 * invalidates and empties the rectangle. Nothing is placed while the readout has no frame.
 */
#include "ui/ValueReadout.h"

#include "ui/Frame.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

constexpr CCoord kHeight = 17.;
constexpr CCoord kPaddingX = 6.;
constexpr CCoord kGap = 2.;
const CColor kBack(20, 24, 32, 235);
const CColor kFrame(150, 170, 210);

CFontDesc* readoutFont() { return getPredefinedFont("~ NormalFontSmall"); }

}  // namespace

CValueReadout::CValueReadout() : CView(CRect()) {}

// localToFrame moves only the top-left corner; the size carries over unchanged because no
// transform lies between the view and the frame content.
CRect CValueReadout::frameRectOf(const CView& control) {
    CPoint topLeft = control.getViewSize().getTopLeft();
    control.localToFrame(topLeft);
    return CRect(topLeft, CPoint(control.getWidth(), control.getHeight()));
}

void CValueReadout::showFor(const CView& control, const std::string& newText) {
    target = &control;
    text = newText;
    place();
}

void CValueReadout::setText(const std::string& newText) {
    if (target == nullptr || newText == text) return;
    text = newText;
    place();
}

void CValueReadout::hide() {
    if (target == nullptr) return;
    target = nullptr;
    invalid();
    viewSize = CRect();
}

void CValueReadout::place() {
    CFrame* frame = getFrame();
    if (frame == nullptr || target == nullptr) return;
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    // The scratch context gets the frame's scale factors, so the width is measured under the same
    // scaling that drawing uses.
    cairo_scale(cr, frame->getTransform().m11, frame->getTransform().m22);
    CDrawContext measure(cr);
    measure.setFont(readoutFont());
    // For example, a measured width of 37.2 is rounded up to 38, and 12 of padding makes the
    // bubble 50 wide.
    const CCoord width = std::ceil(measure.getStringWidth(text)) + 2. * kPaddingX;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);

    CRect content(0., 0., frame->getWidth(), frame->getHeight());
    // Maps the frame's pixel size through the inverse transform into content coordinates, which
    // are the coordinates the bubble lives in.
    frame->getTransform().inverse().transform(content);
    const CRect control = frameRectOf(*target);
    // Below the control, centred (the pointer that drags a knob moves up, and its label sits
    // above it); above it where the frame's bottom is too near; pushed sideways to stay inside the
    // frame, which never moves it over the control.
    CRect bubble(CPoint(control.getCenter().x - width / 2., control.bottom + kGap), CPoint(width, kHeight));
    if (bubble.bottom > content.bottom) bubble.moveTo(bubble.left, control.top - kGap - kHeight);
    // The bubble is clamped between content.left and content.right minus its width. With content
    // 0..300 and width 50, a left edge of 270 becomes 250. When the bubble is wider than the
    // content, max() pins it at content.left.
    bubble.moveTo(std::clamp(bubble.left, content.left, std::max(content.left, content.right - width)), bubble.top);
    // Invalidating before and after the move redraws both where the bubble was and where it now
    // is.
    invalid();
    viewSize = bubble;
    invalid();
}

void CValueReadout::draw(CDrawContext* context) {
    if (target == nullptr) return;
    context->setFillColor(kBack);
    context->setFrameColor(kFrame);
    context->setLineWidth(1.);
    context->drawRoundRect(viewSize, 4., kDrawFilledAndStroked);
    context->setFont(readoutFont());
    context->setFontColor(kWhiteCColor);
    context->drawString(text, viewSize, kCenterText);
}

}  // namespace VSTGUI
