// The open list of an option menu: a modal overlay of the frame, in columns when long.
#pragma once

#include "ui/View.h"

namespace VSTGUI {

class COptionMenu;

class OptionMenuPopup : public CView {
public:
    explicit OptionMenuPopup(COptionMenu& menu);

    COptionMenu* getMenu() const { return menu; }
    /// The entry under the keyboard or the mouse.
    int32_t getHighlighted() const { return highlighted; }
    /// The rectangle of entry `index` in frame content coordinates.
    CRect getEntryRect(int32_t index) const;
    /// The part of entry `index` its text is drawn in (right of the check mark).
    CRect getEntryTextRect(int32_t index) const;

    bool attached(CView* parent) override;
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, const CMouseWheelAxis& axis, const float& distance,
                 const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;

private:
    void layout();
    int32_t entryAt(const CPoint& where) const;
    void setHighlighted(int32_t index);
    void close(int32_t chosen);

    SharedPointer<COptionMenu> menu;
    CRect listRect;
    CCoord rowHeight{20.};
    CCoord columnWidth{0.};
    int32_t rows{1};
    int32_t highlighted{-1};
};

}  // namespace VSTGUI
