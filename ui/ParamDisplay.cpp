/*
 * CParamDisplay keeps the look of text controls: font, colours, alignment, style bits, precision
 * and text inset. Most setters store the value and invalidate the view so it redraws. draw paints
 * the background, then the display text. Derived classes change what is shown by overriding
 * getDisplayText, or by drawing differently with drawBack and drawPlainText as building blocks.
 * CTextLabel stores a fixed string and returns it as its display text.
 */
#include "ui/ParamDisplay.h"

#include <cstdio>

namespace VSTGUI {

CParamDisplay::CParamDisplay(const CRect& size, CBitmap* bitmap, int32_t displayStyle, IControlListener* l, int32_t t)
    : CControl(size, l, t, bitmap), font(getDefaultFont()), style(displayStyle) {}

void CParamDisplay::setFont(CFontDesc* newFont) {
    // A null font is replaced by the default font instead of being stored.
    font = newFont ? newFont : getDefaultFont();
    invalid();
}

CFontDesc* CParamDisplay::getFont() const { return font; }

void CParamDisplay::setFontColor(const CColor& color) {
    fontColor = color;
    invalid();
}

void CParamDisplay::setBackColor(const CColor& color) {
    backColor = color;
    invalid();
}

void CParamDisplay::setFrameColor(const CColor& color) {
    frameColor = color;
    invalid();
}

void CParamDisplay::setHoriAlign(CHoriTxtAlign align) {
    horiAlign = align;
    invalid();
}

void CParamDisplay::setStyle(int32_t newStyle) {
    style = newStyle;
    invalid();
}

void CParamDisplay::setPrecision(uint8_t digits) {
    precision = digits;
    invalid();
}

std::string CParamDisplay::getDisplayText() const {
    char text[64];
    // Precision 2 and value 0.5 give "0.50"; snprintf truncates anything longer than the 64-byte
    // buffer.
    std::snprintf(text, sizeof(text), "%.*f", static_cast<int>(precision), static_cast<double>(value));
    return text;
}

void CParamDisplay::drawBack(CDrawContext* context, const CColor* overrideBack) {
    // The bitmap is drawn first, so a fill drawn after it covers it.
    if (CBitmap* bitmap = getBackground()) context->drawBitmap(*bitmap, viewSize);
    // A fill is drawn for an opaque view, or whenever a colour is forced. A frame is drawn only
    // without kNoFrame and with a positive width. A transparent view with kNoFrame and no forced
    // colour draws nothing beyond the bitmap.
    const bool fill = !getTransparency() || overrideBack != nullptr;
    const bool stroke = (style & kNoFrame) == 0 && frameWidth > 0.;
    if (!fill && !stroke) return;
    context->setFillColor(overrideBack ? *overrideBack : backColor);
    context->setFrameColor(frameColor);
    context->setLineWidth(frameWidth);
    const CDrawStyle drawStyle = fill && stroke ? kDrawFilledAndStroked : fill ? kDrawFilled : kDrawStroked;
    // The corner radius is used only with kRoundRectStyle; otherwise the corners are square.
    context->drawRoundRect(viewSize, (style & kRoundRectStyle) ? roundRectRadius : 0., drawStyle);
}

void CParamDisplay::drawPlainText(CDrawContext* context, const std::string& text) {
    if (style & kNoTextStyle) return;
    CRect textRect(viewSize);
    textRect.inset(textInset.x, textInset.y);
    context->setFont(font);
    if (style & kShadowText) {
        CRect shadowRect(textRect);
        // The shadow is drawn one pixel right and down before the main text, which is then drawn
        // over it.
        shadowRect.offset(1., 1.);
        context->setFontColor(shadowColor);
        context->drawString(text, shadowRect, horiAlign);
    }
    context->setFontColor(fontColor);
    context->drawString(text, textRect, horiAlign);
}

void CParamDisplay::draw(CDrawContext* context) {
    if (style & kNoDrawStyle) return;
    drawBack(context);
    drawPlainText(context, getDisplayText());
}

CTextLabel::CTextLabel(const CRect& size, UTF8StringPtr initialText, CBitmap* bitmap, int32_t displayStyle)
    : CParamDisplay(size, bitmap, displayStyle), text(initialText ? initialText : "") {}

CTextLabel::CTextLabel(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr initialText, CBitmap* bitmap,
                       int32_t displayStyle)
    : CParamDisplay(size, bitmap, displayStyle, l, t), text(initialText ? initialText : "") {}

void CTextLabel::setText(const std::string& newText) {
    // Only a real change invalidates, so setting the same text again causes no redraw.
    if (newText != text) {
        text = newText;
        invalid();
    }
}

}  // namespace VSTGUI
