/*
 * Shrinks a line of text until its ink fits a box, and as a last step shortens it with an
 * ellipsis. Every try goes through one measuring lambda, which sets the trial font on the context
 * and asks it for the ink. The context is therefore left holding the last font tried.
 */
#include "ui/TextFit.h"

#include <cmath>

namespace VSTGUI {
namespace {

/// Drops the last UTF-8 character of `text`.
void dropLastCharacter(std::string& text) {
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.back());
        text.pop_back();
        if ((byte & 0xc0) != 0x80) break;
    }
}

}  // namespace

bool inkInside(const CRect& ink, const CRect& box) {
    // A quarter pixel lets extents that round just past an edge still count as inside.
    constexpr CCoord slack = 0.25;
    return ink.left >= box.left - slack && ink.right <= box.right + slack && ink.top >= box.top - slack &&
           ink.bottom <= box.bottom + slack;
}

TextFit fitText(CDrawContext& context, const std::string& text, const CRect& box, CHoriTxtAlign align,
                const CFontDesc& font, CCoord minimumSize) {
    TextFit fit;
    fit.text = text;
    auto measure = [&](CCoord size) {
        // The given font is reused at its own size; every other size gets a new description with
        // the same name and style.
        fit.font = size == font.getSize() ? SharedPointer<CFontDesc>(const_cast<CFontDesc*>(&font))
                                          : owned(new CFontDesc(font.getName(), size, font.getStyle()));
        context.setFont(fit.font);
        fit.ink = context.getStringInk(fit.text, box, align);
        return inkInside(fit.ink, box);
    };
    // Empty text is never measured, so its font and ink stay at their defaults.
    if (text.empty() || measure(font.getSize())) return fit;
    const CCoord smallest = std::min(minimumSize, font.getSize());
    // Starts at the largest half step below the size: 12 gives ceil(23) / 2 = 11.5, and 12.3 gives
    // 12. A font already below minimumSize is never enlarged: with a size of 6 and a minimum of 7,
    // smallest is 6 and the loop is skipped.
    for (CCoord size = std::ceil(font.getSize() * 2. - 1.) / 2.; size >= smallest; size -= 0.5)
        if (measure(size)) return fit;
    // Too long even at the smallest size: keep what fits, ended by an ellipsis.
    fit.whole = false;
    std::string kept = text;
    while (!kept.empty()) {
        dropLastCharacter(kept);
        fit.text = kept + "\xe2\x80\xa6";
        if (measure(smallest)) return fit;
    }
    // Reached only when even the bare ellipsis failed in the loop. It is measured again so the
    // font and ink match it, and it is returned even though it does not fit.
    fit.text = "\xe2\x80\xa6";
    measure(smallest);
    return fit;
}

}  // namespace VSTGUI
