// A row of named segments of which one is selected; its value is the selected index.
#pragma once

#include "ui/Control.h"
#include "ui/TextFit.h"

#include <string>
#include <vector>

namespace VSTGUI {

class CSegmentButton : public CControl {
public:
    /// The smallest size a segment's name is drawn at when it does not fit, in pixels at zoom 1.
    static constexpr CCoord kMinimumTextSize = 7.;
    enum class Style { kHorizontal, kVertical };

    CSegmentButton(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1);

    void setSegmentNames(const std::vector<std::string>& names);
    const std::vector<std::string>& getSegmentNames() const { return names; }
    void setStyle(Style newStyle);
    Style getStyle() const { return style; }
    /// Selects a segment without notifying anyone.
    void setSelectedSegment(uint32_t index);
    /// The selected segment: the normalised value spread over the segments.
    uint32_t getSelectedSegment() const;
    /// The rectangle of a segment (parent coordinates).
    CRect getSegmentRect(uint32_t index) const;
    /// The box segment `index`'s name is fitted into: the segment less 3 pixels at each side.
    CRect getSegmentTextRect(uint32_t index) const;
    /// How segment `index`'s name is drawn through `context`'s transform: a smaller size of the
    /// font where the whole name does not fit (never below kMinimumTextSize).
    TextFit fitSegmentName(CDrawContext& context, uint32_t index) const;

    void setFont(CFontDesc* font);
    void setTextAlignment(CHoriTxtAlign align) { textAlignment = align; }
    void setTextColor(const CColor& color) { textColor = color; }
    void setTextColorHighlighted(const CColor& color) { textColorHighlighted = color; }
    void setFrameColor(const CColor& color) { frameColor = color; }
    void setFrameWidth(CCoord width) { frameWidth = width; }
    void setRoundRadius(CCoord radius) { roundRadius = radius; }
    void setGradient(CGradient* g) { gradient = g; }
    void setGradientHighlighted(CGradient* g) { gradientHighlighted = g; }

    void draw(CDrawContext* context) override;
    /// A click on another segment selects it as one edit.
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;

private:
    std::vector<std::string> names;
    Style style{Style::kHorizontal};
    SharedPointer<CFontDesc> font;
    CHoriTxtAlign textAlignment{kCenterText};
    CColor textColor{kBlackCColor};
    CColor textColorHighlighted{kWhiteCColor};
    CColor frameColor{kBlackCColor};
    CCoord frameWidth{1.};
    CCoord roundRadius{5.};
    SharedPointer<CGradient> gradient;
    SharedPointer<CGradient> gradientHighlighted;
};

}  // namespace VSTGUI
