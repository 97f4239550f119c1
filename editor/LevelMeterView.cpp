/*
 * Draws the preset bar's level meters and clip light. update turns each tick's linear peaks into
 * dBFS, lets each bar fall by at most fallDbPerTick per tick, and keeps a peak hold that stays for
 * holdTicks ticks before it falls toward the bar. draw maps dBFS linearly from floorDb to
 * ceilingDb across each bar. The clip light keeps its state in the control's value: latch lights
 * it and a left click puts it out.
 */
#include "editor/LevelMeterView.h"

#include "ui/Color.h"
#include "ui/DrawContext.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {
namespace {

constexpr CColor trough{0x18, 0x18, 0x1c, 0xff};
constexpr CColor safe{0x30, 0xc0, 0x50, 0xff};
constexpr CColor hot{0xe8, 0xc0, 0x30, 0xff};
constexpr CColor over{0xf0, 0x40, 0x30, 0xff};
constexpr CColor labelColor{0xe0, 0xe0, 0xe0, 0xff};
constexpr CCoord labelWidth = 30.;

// Above 0 dBFS is over and above −6 is hot; exactly 0 is hot and exactly −6 is safe.
CColor colorOf(double db) { return db > 0.0 ? over : db > -6.0 ? hot : safe; }

}  // namespace

CLevelMeterView::CLevelMeterView(const CRect& size) : CView(size) {
    level.fill(floorDb);
    hold.fill(floorDb);
}

double CLevelMeterView::toDb(float magnitude) {
    // The negated test also sends NaN, zero and negative magnitudes to floorDb, where log10 would
    // give −inf or NaN.
    if (!(magnitude > 0.f)) return floorDb;
    // For example, 0.5 gives about −6.02 dB, and 0.0001 gives −80, which is raised to −60.
    return std::max(floorDb, 20.0 * std::log10(static_cast<double>(magnitude)));
}

void CLevelMeterView::update(const std::array<float, channelCount>& peaks) {
    for (size_t c = 0; c < level.size(); ++c) {
        const double db = toDb(peaks[c]);
        // A bar rises at once but falls at most 1.5 dB a tick, so a bar at −10 followed by silence
        // shows −11.5 on the next tick.
        level[c] = std::max(db, level[c] - fallDbPerTick);
        // A peak at or above the hold restarts the 30-tick wait. After the wait runs out, the hold
        // falls 1.5 dB a tick but never below the bar.
        if (db >= hold[c]) {
            hold[c] = db;
            holdLeft[c] = holdTicks;
        } else if (holdLeft[c] > 0) {
            --holdLeft[c];
        } else {
            hold[c] = std::max(level[c], hold[c] - fallDbPerTick);
        }
    }
    invalid();
}

void CLevelMeterView::draw(CDrawContext* context) {
    const CRect box = getViewSize();
    // Input takes the left half and output the right. Each half has a label column labelWidth
    // wide, then two rows 2 px apart, one per channel.
    const CCoord half = box.getWidth() / 2.;
    const char* labels[] = {"IN", "OUT"};
    context->setFont(getPredefinedFont("~ NormalFontSmall"));
    for (int side = 0; side < 2; ++side) {
        const CCoord left = box.left + half * side;
        context->setFontColor(labelColor);
        context->drawString(labels[side], CRect(left, box.top, left + labelWidth, box.bottom), kCenterText);
        const CRect meters(left + labelWidth, box.top + 2., left + half - 6., box.bottom - 2.);
        const CCoord rowHeight = (meters.getHeight() - 2.) / 2.;
        for (int row = 0; row < 2; ++row) {
            // side * 2 + row gives input L, input R, output L, output R, the order of update's
            // peaks.
            const size_t channel = static_cast<size_t>(side * 2 + row);
            const CCoord top = meters.top + row * (rowHeight + 2.);
            const CRect bar(meters.left, top, meters.right, top + rowHeight);
            // A rim, so that a silent bar still shows where it is on the dark header.
            context->setFillColor(trough);
            context->setFrameColor(CColor(0x60, 0x68, 0x78, 0xff));
            context->setLineWidth(1.);
            context->drawRect(bar, kDrawFilledAndStroked);
            // On a 132 px bar the 66 dB span puts −60 at the left edge and 0 at 120 px. +6 and
            // anything louder land at the right edge.
            const auto xOf = [&](double db) {
                return bar.left +
                       bar.getWidth() * (std::clamp(db, floorDb, ceilingDb) - floorDb) / (ceilingDb - floorDb);
            };
            // A bar or hold sitting at floorDb draws nothing, so only the rim shows.
            if (level[channel] > floorDb) {
                context->setFillColor(colorOf(level[channel]));
                context->drawRect(CRect(bar.left, bar.top, xOf(level[channel]), bar.bottom), kDrawFilled);
            }
            if (hold[channel] > floorDb) {
                const CCoord x = xOf(hold[channel]);
                context->setFillColor(colorOf(hold[channel]));
                // The hold is a 2 px strip ending at its level, cut off at the bar's left edge.
                context->drawRect(CRect(std::max(bar.left, x - 2.), bar.top, x, bar.bottom), kDrawFilled);
            }
            // 0 dBFS
            context->setFrameColor(CColor(0x90, 0x90, 0x90, 0xff));
            context->setLineWidth(1.);
            context->drawLine(CPoint(xOf(0.0), bar.top), CPoint(xOf(0.0), bar.bottom));
        }
    }
}

CClipLight::CClipLight(const CRect& size) : CControl(size) {
    setTooltipText("Lights when the output goes over 0 dBFS; click to reset");
}

void CClipLight::latch() {
    // A light that is already lit is not redrawn for each repeated clip.
    if (isLit()) return;
    setValue(1.f);
    invalid();
}

void CClipLight::draw(CDrawContext* context) {
    const CRect box = getViewSize();
    context->setFillColor(isLit() ? over : CColor(0x50, 0x14, 0x10, 0xff));
    context->setFrameColor(CColor(0x10, 0x10, 0x10, 0xff));
    context->setLineWidth(1.);
    context->drawRoundRect(box, 3., kDrawFilledAndStroked);
    context->setFont(getPredefinedFont("~ NormalFontSmall"));
    context->setFontColor(isLit() ? CColor(0xff, 0xff, 0xff, 0xff) : CColor(0xb0, 0x80, 0x80, 0xff));
    context->drawString("CLIP", box, kCenterText);
}

CMouseEventResult CClipLight::onMouseDown(CPoint&, const CButtonState& buttons) {
    // Only the left button counts. A click on an unlit light is taken but changes nothing, and no
    // drag or release events follow.
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (isLit()) {
        setValue(0.f);
        invalid();
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace VSTGUI
