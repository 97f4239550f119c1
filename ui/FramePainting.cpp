// CFrame's painting: dirty rectangles, the backing store, off-screen renders and tooltips.
#include "ui/Frame.h"

#include "ui/Timer.h"
#include "ui/platform/PlatformFrame.h"

#include <cairo.h>
#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

/// Past this many separate rectangles one covering rectangle is cheaper to paint.
constexpr size_t kMaxDirtyRects = 16;

}  // namespace

void CFrame::drawRect(CDrawContext* context, const CRect& updateRect) {
    // The background is filled in window pixels before the transform is applied, so any area
    // outside the scaled content shows the background colour.
    cairo_t* cr = context->getCairo();
    context->saveGlobalState();
    context->clipRect(updateRect);
    context->setFillColor(getBackgroundColor());
    context->drawRect(updateRect, kDrawFilled);
    // Translating and then scaling maps a point p to p*m + d, the same mapping as
    // CGraphicsTransform::transform.
    cairo_translate(cr, transform.dx, transform.dy);
    cairo_scale(cr, transform.m11, transform.m22);
    CRect content(updateRect);
    // The update rectangle is converted to content coordinates so the children draw only what it
    // covers.
    transform.inverse().transform(content);
    drawChildren(context, content);
    // The tooltip is drawn after the children and under the zoom, so it appears above the views
    // and its rectangle is in content coordinates.
    drawTooltip(context);
    // Restoring the state keeps the clip and transform from leaking into the next rectangle idle
    // paints.
    context->restoreGlobalState();
}

void CFrame::invalid() { addDirtyRect(windowBounds()); }

void CFrame::invalidRect(const CRect& rect) {
    CRect window(rect);
    // For example, at zoom 1.5 the content rectangle (10, 10, 20, 20) becomes (15, 15, 30, 30) in
    // the window.
    transform.transform(window);
    addDirtyRect(window);
}

void CFrame::addDirtyRect(CRect window) {
    // Rounds outward and then clips to the window, e.g. (2.3, 4.7, 10.1, 8) becomes (2, 4, 11, 8).
    // A rectangle wholly outside the window becomes empty and is dropped.
    window.makeIntegral();
    window.bound(windowBounds());
    if (window.isEmpty()) return;
    // Overlapping rectangles merge, so no pixel is painted twice in one redraw.
    for (size_t i = 0; i < dirtyRects.size();) {
        // Rectangles that only touch do not overlap, so adjacent rectangles stay separate.
        if (dirtyRects[i].rectOverlap(window)) {
            window.unite(dirtyRects[i]);
            dirtyRects.erase(dirtyRects.begin() + static_cast<std::ptrdiff_t>(i));
            // The scan restarts because the grown rectangle may now overlap ones already passed.
            i = 0;
        } else ++i;
    }
    dirtyRects.push_back(window);
    if (dirtyRects.size() > kMaxDirtyRects) {
        CRect all;
        for (const CRect& r : dirtyRects) all.unite(r);
        dirtyRects.assign(1, all);
    }
    // A redraw is requested for every rectangle added. The painting happens later, in idle.
    if (platform) platform->scheduleRedraw();
}

void CFrame::idle() {
    if (dirtyRects.empty()) return;
    const CRect bounds = windowBounds();
    if (backingStore == nullptr) {
        backingStore = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(bounds.right),
                                                  static_cast<int>(bounds.bottom));
        // A fresh surface holds none of the frame's drawing, so the whole window is painted, not
        // just the recorded rectangles.
        dirtyRects.assign(1, bounds);
    }
    const std::vector<CRect> rects(std::move(dirtyRects));
    // A moved-from vector is in a valid but unspecified state, so it is cleared. Invalidations
    // made while drawing collect there for the next idle.
    dirtyRects.clear();
    cairo_t* cr = cairo_create(backingStore);
    CDrawContext context(cr);
    for (const CRect& rect : rects) drawRect(&context, rect);
    cairo_destroy(cr);
    cairo_surface_flush(backingStore);
    // Only the repainted rectangles are passed on to be shown.
    if (platform) platform->present(backingStore, rects);
}

void CFrame::onExpose(const CRect& rect) {
    // Without a backing store nothing can be shown yet. idle creates one, but only when rectangles
    // are waiting.
    if (backingStore == nullptr) {
        idle();
        return;
    }
    if (platform) platform->present(backingStore, {rect});
}

SharedPointer<CBitmap> CFrame::renderOffscreen() {
    // Draws the whole window into a new bitmap, independent of the backing store and the dirty
    // list.
    const CRect bounds = windowBounds();
    auto bitmap = owned(new CBitmap(static_cast<int32_t>(bounds.right), static_cast<int32_t>(bounds.bottom)));
    cairo_t* cr = cairo_create(bitmap->getSurface());
    CDrawContext context(cr);
    drawRect(&context, bounds);
    cairo_destroy(cr);
    cairo_surface_flush(bitmap->getSurface());
    return bitmap;
}

bool CFrame::saveAsPNG(const std::string& path) { return renderOffscreen()->savePNG(path); }

void CFrame::showTooltip() {
    if (mouseOverView == nullptr || mouseOverView->getTooltipText().empty()) return;
    tooltipText = mouseOverView->getTooltipText();
    // A 1 x 1 scratch surface is enough for measuring text. The extra 12 pixels are the 6-pixel
    // margins that drawTooltip leaves on each side.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    CDrawContext measure(cr);
    measure.setFont(getPredefinedFont("~ NormalFontSmall"));
    const CCoord width = std::ceil(measure.getStringWidth(tooltipText)) + 12.;
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);

    CRect content(windowBounds());
    transform.inverse().transform(content);
    // The box is placed in content coordinates, 8 pixels right of and 18 below the pointer, and is
    // 20 high.
    CRect box(CPoint(lastMouse.x + 8., lastMouse.y + 18.), CPoint(width, 20.));
    // A box running past the right edge is shifted left, e.g. a content width of 400, a pointer at
    // x 380 and a width of 60 give 388..448, moved to 340..400.
    if (box.right > content.right) box.offset(content.right - box.right, 0.);
    // A box running past the bottom edge is moved above the pointer, with its top 24 above it and
    // its bottom 4 above it.
    if (box.bottom > content.bottom) box.offset(0., lastMouse.y - 24. - box.top);
    // Finally the box is pushed right or down so it does not start before the left or top edge.
    box.offset(std::max(0., content.left - box.left), std::max(0., content.top - box.top));
    tooltipRect = box;
    invalidRect(tooltipRect);
}

void CFrame::hideTooltip() {
    // The timer is stopped even when no tooltip is showing, which cancels a pending one.
    if (tooltipTimer) tooltipTimer->stop();
    if (tooltipText.empty()) return;
    tooltipText.clear();
    invalidRect(tooltipRect);
}

void CFrame::drawTooltip(CDrawContext* context) {
    if (tooltipText.empty()) return;
    context->setFillColor(CColor(255, 255, 225));
    context->setFrameColor(CColor(80, 80, 80));
    context->setLineWidth(1.);
    context->drawRect(tooltipRect, kDrawFilledAndStroked);
    context->setFont(getPredefinedFont("~ NormalFontSmall"));
    context->setFontColor(kBlackCColor);
    CRect textRect(tooltipRect);
    textRect.inset(6., 0.);
    context->drawString(tooltipText, textRect, kLeftText);
}

}  // namespace VSTGUI
