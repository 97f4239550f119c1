// A label the user can type into: click to edit, enter commits, escape cancels.
#pragma once

#include "ui/ParamDisplay.h"

namespace VSTGUI {

class CTextEdit : public CTextLabel {
public:
    CTextEdit(const CRect& size, IControlListener* listener = nullptr, int32_t tag = -1, UTF8StringPtr text = nullptr,
              CBitmap* background = nullptr, int32_t style = 0);

    /// Sets the value and shows it as text with the display precision.
    void setValue(float value) override;
    /// True while the user is typing.
    bool isTyping() const { return typing; }
    /// The text being typed (only meaningful while typing).
    const std::string& getTypedText() const { return typed; }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& keyCode) override;
    void takeFocus() override;
    void looseFocus() override;
    /// Typed text needs the keyboard: true.
    bool wantsKeyboardFocus() const override { return true; }

private:
    void commit();
    void cancel();

    bool typing{false};
    bool replaceAll{false};
    std::string typed;
};

}  // namespace VSTGUI
