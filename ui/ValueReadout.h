// A small bubble that shows a control's value next to it, above every other view of the frame.
#pragma once

#include "ui/View.h"

#include <string>

namespace VSTGUI {

/// Lives in the frame as its last child (content coordinates) and never takes input. It sits below
/// its control, or above it where there is no room below, and never covers it.
class CValueReadout : public CView {
public:
    CValueReadout();

    /// Shows `text` next to `control` (a view of the same frame), or moves and updates the bubble.
    void showFor(const CView& control, const std::string& text);
    /// Changes the text of a shown bubble (it keeps its control).
    void setText(const std::string& text);
    /// Hides the bubble and forgets its control.
    void hide();
    bool isShown() const { return target != nullptr; }
    /// The control the bubble belongs to, or null while hidden.
    const CView* getTarget() const { return target; }
    const std::string& getText() const { return text; }
    /// The control's rectangle in frame content coordinates.
    static CRect frameRectOf(const CView& control);

    /// Input passes through to the views below.
    bool hitTest(const CPoint&, const CButtonState& = CButtonState()) override { return false; }
    void draw(CDrawContext* context) override;

private:
    void place();

    const CView* target{nullptr};
    std::string text;
};

}  // namespace VSTGUI
