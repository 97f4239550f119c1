/*
 * Turns a label into a one-line text field that edits a value. Gaining focus copies the label text
 * into a separate typed buffer with all of it selected. Key presses then edit only that buffer,
 * appending at the end or erasing the last UTF-8 character, and the first edit replaces the whole
 * text. commit writes the buffer back as the label text and, when it starts with a number, as the
 * value, wrapped in beginEdit and endEdit. cancel only stops typing, so the label keeps its old
 * text.
 */
#include "ui/TextEdit.h"

#include "ui/Frame.h"

#include <cairo.h>
#include <cstdlib>

namespace VSTGUI {
namespace {

// Encodes one code point as 1 to 4 UTF-8 bytes; code point 0xE9, for example, gives 0xC3 then
// 0xA9.
void appendUtf8(std::string& text, int32_t codePoint) {
    const auto c = static_cast<uint32_t>(codePoint);
    if (c < 0x80) text += static_cast<char>(c);
    else if (c < 0x800) {
        text += static_cast<char>(0xc0 | (c >> 6));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xe0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        text += static_cast<char>(0xf0 | (c >> 18));
        text += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        text += static_cast<char>(0x80 | (c & 0x3f));
    }
}

void eraseLastCharacter(std::string& text) {
    // Pops continuation bytes (10xxxxxx) until the character's lead byte is popped too, so a
    // multi-byte character goes as a whole. An empty string is left as it is.
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xc0) != 0x80) break;
    }
}

}  // namespace

CTextEdit::CTextEdit(const CRect& size, IControlListener* l, int32_t t, UTF8StringPtr initialText, CBitmap* bitmap,
                     int32_t displayStyle)
    : CTextLabel(size, l, t, initialText, bitmap, displayStyle) {}

void CTextEdit::setValue(float newValue) {
    CTextLabel::setValue(newValue);
    // Replaces whatever was typed or set before with the value's CParamDisplay display text.
    setText(CParamDisplay::getDisplayText());
}

CMouseEventResult CTextEdit::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (!typing) {
        // Only asks for focus; takeFocus then starts typing. A click while typing keeps the
        // current buffer.
        if (CFrame* frame = getFrame()) frame->setFocusView(this);
    }
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

void CTextEdit::takeFocus() {
    typing = true;
    // The whole text starts selected, so the first typed character or delete replaces it.
    replaceAll = true;
    typed = text;
    invalid();
}

void CTextEdit::looseFocus() {
    // Clicking elsewhere keeps what was typed, as most text fields do.
    if (typing) commit();
}

int32_t CTextEdit::onKeyDown(VstKeyCode& key) {
    if (!typing) return -1;
    // Committing notifies listeners, which may release this view; this reference keeps it alive
    // until the method returns.
    SharedPointer<CTextEdit> keepAlive(this);
    if (key.virt == VKEY_RETURN || key.virt == VKEY_ENTER || key.virt == VKEY_ESCAPE) {
        if (key.virt == VKEY_ESCAPE) cancel();
        else commit();
        // typing is already false, so a looseFocus that follows finds nothing to commit a second
        // time.
        if (CFrame* frame = getFrame(); frame && frame->getFocusView() == this) frame->setFocusView(nullptr);
        return 1;
    }
    if (key.virt == VKEY_BACK || key.virt == VKEY_DELETE) {
        // Backspace and delete both erase at the end, because the caret never moves. While
        // everything is selected, either one clears the text.
        if (replaceAll) typed.clear();
        else eraseLastCharacter(typed);
    } else if (key.virt == VKEY_LEFT || key.virt == VKEY_RIGHT || key.virt == VKEY_HOME || key.virt == VKEY_END) {
        // The caret stays at the end; moving only drops the selection.
    } else if (key.virt == 0 && key.character >= 0x20 &&
               (key.modifier & (MODIFIER_CONTROL | MODIFIER_ALTERNATE | MODIFIER_COMMAND)) == 0) {
        if (replaceAll) typed.clear();
        appendUtf8(typed, key.character);
    } else return -1;
    replaceAll = false;
    invalid();
    return 1;
}

void CTextEdit::commit() {
    typing = false;
    const std::string result = typed;
    beginEdit();
    setText(result);
    char* end = nullptr;
    // strtof reads a leading number and ignores the rest: "12.5 dB" sets 12.5, while "abc" leaves
    // the value as it was even though the text changes.
    const float number = std::strtof(result.c_str(), &end);
    // Calls CControl's setValue rather than this class's, so the typed text just set is not
    // replaced by the display text.
    if (end != result.c_str()) CControl::setValue(number);
    valueChanged();
    endEdit();
    invalid();
}

void CTextEdit::cancel() {
    typing = false;
    invalid();
}

void CTextEdit::draw(CDrawContext* context) {
    if (!typing) {
        CTextLabel::draw(context);
        return;
    }
    const CColor editBack(40, 40, 48);
    drawBack(context, &editBack);
    CRect textRect(viewSize);
    textRect.inset(3., 1.);
    context->setFont(getFont());
    const CCoord width = context->getStringWidth(typed);
    // The caret sits after the text, but at most 2 pixels short of the box's right edge. Typed
    // text 50 wide in a 40-wide box puts it at left + 38.
    const CCoord x = textRect.left + std::min(width, textRect.getWidth() - 2.);
    if (replaceAll && !typed.empty()) {
        context->setFillColor(CColor(60, 100, 170));
        context->drawRect(CRect(textRect.left, textRect.top, x, textRect.bottom), kDrawFilled);
    }
    context->setFontColor(getFontColor());
    context->drawString(typed, textRect, kLeftText);
    context->setFrameColor(getFontColor());
    context->setLineWidth(1.);
    context->drawLine(CPoint(x + 1., textRect.top + 1.), CPoint(x + 1., textRect.bottom - 1.));
}

}  // namespace VSTGUI
