// The text-showing controls' shared look: font, colours, frame style and alignment.
#pragma once

#include "ui/Control.h"

#include <string>

namespace VSTGUI {

enum CParamDisplayStyle : int32_t {
    kNoFrame = 1 << 0,
    kNoTextStyle = 1 << 1,
    kNoDrawStyle = 1 << 2,
    kShadowText = 1 << 3,
    kRoundRectStyle = 1 << 4,
};

/// Shows its value as text with `value-precision` decimals; labels, edits and menus derive from it.
class CParamDisplay : public CControl {
public:
    CParamDisplay(const CRect& size, CBitmap* background = nullptr, int32_t style = 0,
                  IControlListener* listener = nullptr, int32_t tag = -1);

    void setFont(CFontDesc* font);
    CFontDesc* getFont() const;
    void setFontColor(const CColor& color);
    const CColor& getFontColor() const { return fontColor; }
    void setBackColor(const CColor& color);
    const CColor& getBackColor() const { return backColor; }
    void setFrameColor(const CColor& color);
    const CColor& getFrameColor() const { return frameColor; }
    void setShadowColor(const CColor& color) { shadowColor = color; }
    void setHoriAlign(CHoriTxtAlign align);
    CHoriTxtAlign getHoriAlign() const { return horiAlign; }
    /// Bits of CParamDisplayStyle.
    void setStyle(int32_t style);
    int32_t getStyle() const { return style; }
    void setRoundRectRadius(CCoord radius) { roundRectRadius = radius; }
    void setFrameWidth(CCoord width) { frameWidth = width; }
    void setPrecision(uint8_t precision);
    uint8_t getPrecision() const { return precision; }
    /// Space between the view's edge and the text.
    void setTextInset(const CPoint& inset) { textInset = inset; }

    void draw(CDrawContext* context) override;

protected:
    /// The text to show; the value with the precision unless overridden.
    virtual std::string getDisplayText() const;
    /// Fills and frames the background according to the style.
    void drawBack(CDrawContext* context, const CColor* overrideBack = nullptr);
    void drawPlainText(CDrawContext* context, const std::string& text);

private:
    SharedPointer<CFontDesc> font;
    CColor fontColor{kWhiteCColor};
    CColor backColor{kBlackCColor};
    CColor frameColor{kBlackCColor};
    CColor shadowColor{kRedCColor};
    CHoriTxtAlign horiAlign{kCenterText};
    int32_t style;
    CCoord roundRectRadius{6.};
    CCoord frameWidth{1.};
    uint8_t precision{2};
    CPoint textInset{2., 0.};
};

/// Shows a fixed text (a title, or a value's display text set by its owner).
class CTextLabel : public CParamDisplay {
public:
    CTextLabel(const CRect& size, UTF8StringPtr text = nullptr, CBitmap* background = nullptr, int32_t style = 0);

    virtual void setText(const std::string& text);
    const std::string& getText() const { return text; }

protected:
    CTextLabel(const CRect& size, IControlListener* listener, int32_t tag, UTF8StringPtr text, CBitmap* background,
               int32_t style);
    std::string getDisplayText() const override { return text; }

    std::string text;
};

}  // namespace VSTGUI
