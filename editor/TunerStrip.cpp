// The tuner's needle: drawing the strip and the needle from the cents and note outputs.
#include "editor/TunerStrip.h"

#include "ui/DrawContext.h"

#include <cmath>

namespace VSTGUI {

CTunerStrip::CTunerStrip(const CRect& size, IControlListener* centsListener, int32_t centsTag,
                         const BindingLookup& lookup, int32_t note)
    : CControl(size, centsListener, centsTag), bindings(lookup), noteTag(note) {}

bool CTunerStrip::showsNeedle() const {
    const ControlBinding* note = bindings.findBinding(noteTag);
    // A note output below 1 means no note, so no needle is drawn.
    return note != nullptr && note->getPlainValue() >= 1.0;
}

void CTunerStrip::draw(CDrawContext* context) {
    const CRect box = getViewSize();
    context->setFillColor(CColor(0x20, 0x20, 0x20));
    context->setFrameColor(CColor(0x80, 0x80, 0x80));
    context->setLineWidth(1.);
    context->drawRect(box, kDrawFilledAndStroked);
    // Ticks every 10 cents, the centre one full height.
    context->setFrameColor(CColor(0xa0, 0xa0, 0xa0));
    for (int cents = -50; cents <= 50; cents += 10) {
        // Ticks spread over the width. With a width of 200, -50 cents sits at left, 0 at left +
        // 100, and +50 at the right edge.
        const CCoord x = box.left + box.getWidth() * (cents + 50) / 100.;
        // The centre tick starts 2 from the top; the others start 60% of the height down, so they
        // are short.
        const CCoord inset = cents == 0 ? 2. : box.getHeight() * 0.6;
        context->drawLine(CPoint(x, box.top + inset), CPoint(x, box.bottom - 2.));
    }
    if (!showsNeedle()) return;
    const float normalized = getValueNormalized();
    // Maps 0..1 onto -50..+50. A value of 0.51 gives about 1 cent, within inTuneCents, so the
    // needle is green; 0.53 gives 3 cents and turns it amber.
    const float cents = normalized * 100.f - 50.f;
    const CCoord x = box.left + box.getWidth() * static_cast<double>(normalized);
    const bool inTune = std::fabs(cents) <= inTuneCents;
    context->setFillColor(inTune ? CColor(0x30, 0xd0, 0x50) : CColor(0xf0, 0xa0, 0x20));
    // The needle is a bar 4 wide, centred on x.
    context->drawRect(CRect(x - 2., box.top + 1., x + 2., box.bottom - 1.), kDrawFilled);
}

}  // namespace VSTGUI
