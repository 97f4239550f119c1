#include "ui/ShortenedLabel.h"

#include "ui/DrawContext.h"

#include <vector>

namespace VSTGUI {
namespace {

/// The byte offsets where UTF-8 characters start, and the text's size at the end.
std::vector<size_t> characterStarts(const std::string& text) {
    std::vector<size_t> starts;
    for (size_t i = 0; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
    starts.push_back(text.size());
    return starts;
}

}  // namespace

std::string middleEllipsis(const std::string& text, CCoord room,
                           const std::function<CCoord(const std::string&)>& widthOf) {
    if (widthOf(text) <= room) return text;
    static const std::string ellipsis = "\xE2\x80\xA6";
    const std::vector<size_t> starts = characterStarts(text);
    const size_t characters = starts.size() - 1;
    // The extension stays whole: the end keeps at least it.
    const size_t dot = text.rfind('.');
    size_t keptEnd = 0;
    if (dot != std::string::npos && dot > 0 && text.size() - dot <= 9)
        for (size_t c = 0; c < characters; ++c)
            if (starts[c] == dot) keptEnd = characters - c;
    // Take characters from the middle until it fits, the start keeping about as many as the end.
    std::string best = ellipsis + text.substr(starts[characters - keptEnd]);
    for (size_t total = characters - 1; total > keptEnd; --total) {
        const size_t around = total - keptEnd;
        const size_t head = (around + 1) / 2;
        const size_t tail = keptEnd + around / 2;
        const std::string candidate = text.substr(0, starts[head]) + ellipsis + text.substr(starts[characters - tail]);
        if (widthOf(candidate) <= room) return candidate;
    }
    return best;
}

void CShortenedLabel::draw(CDrawContext* context) {
    if (getStyle() & kNoDrawStyle) return;
    drawBack(context);
    context->setFont(getFont());
    // The room drawPlainText leaves between the insets (2 points each side).
    const CCoord room = getViewSize().getWidth() - 4.;
    shown = middleEllipsis(getText(), room,
                           [context](const std::string& candidate) { return context->getStringWidth(candidate); });
    drawPlainText(context, shown);
}

}  // namespace VSTGUI
