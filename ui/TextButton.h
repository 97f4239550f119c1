// A push button with a title that toggles between off (min) and on (max).
#pragma once

#include "ui/Control.h"

#include <string>

namespace VSTGUI {

// A two-state control: a value equal to maxValue is on, and any other value is off and toggles to
// maxValue.
class CTextButton : public CControl {
public:
    // A null title gives an empty title.
    CTextButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1,
                UTF8StringPtr title = nullptr);

    void setTitle(const std::string& newTitle);
    const std::string& getTitle() const { return title; }
    void setFont(CFontDesc* font);
    void setTextAlignment(CHoriTxtAlign align) { textAlignment = align; }
    void setTextColor(const CColor& color) { textColor = color; }
    void setTextColorHighlighted(const CColor& color) { textColorHighlighted = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    void setFrameColorHighlighted(const CColor& color) { frameColorHighlighted = color; }
    void setFrameWidth(CCoord width) { frameWidth = width; }
    void setRoundRadius(CCoord radius) { roundRadius = radius; }
    void setGradient(CGradient* g) { gradient = g; }
    void setGradientHighlighted(CGradient* g) { gradientHighlighted = g; }

    void draw(CDrawContext* context) override;
    /// Shows the pressed look; the toggle happens when the button is released over it.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    // While the left button is held, tracks whether the pointer is still over the button.
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    // Toggles only when the button is released over it while pressed.
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    // Drops the pressed look without toggling.
    CMouseEventResult onMouseCancel() override;

private:
    // Sets the pressed look and invalidates only when it changes.
    void setPressed(bool state);

    std::string title;
    SharedPointer<CFontDesc> font;
    CHoriTxtAlign textAlignment{kCenterText};
    CColor textColor{kBlackCColor};
    CColor textColorHighlighted{kWhiteCColor};
    CColor frameColor{kBlackCColor};
    // The frame colour used while highlighted, that is while pressed differs from on.
    CColor frameColorHighlighted{kWhiteCColor};
    CCoord frameWidth{1.};
    CCoord roundRadius{6.};
    SharedPointer<CGradient> gradient;
    SharedPointer<CGradient> gradientHighlighted;
    // True while a left-button press is held over the view; together with the value it chooses the
    // highlighted look.
    bool pressed{false};
};

}  // namespace VSTGUI
