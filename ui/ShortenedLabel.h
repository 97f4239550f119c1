// A one-line label for text that may be longer than its place (a file name, a detail line): drawn
// shortened in the middle with "…", keeping a file name's extension, never cut.
#pragma once

#include "ui/ParamDisplay.h"

#include <functional>
#include <string>

namespace VSTGUI {

/// `text` itself when `widthOf(text)` fits `room`, else its start and its end around "…" as long as fits
/// (whole UTF-8 characters; the end keeps an extension of up to eight characters after the last '.').
std::string middleEllipsis(const std::string& text, CCoord room,
                           const std::function<CCoord(const std::string&)>& widthOf);

class CShortenedLabel : public CTextLabel {
public:
    using CTextLabel::CTextLabel;

    void draw(CDrawContext* context) override;
    /// The text as last drawn (getText() until the first draw).
    const std::string& shownText() const { return shown.empty() ? getText() : shown; }
    /// Whether the last draw shortened the text.
    bool isShortened() const { return !shown.empty() && shown != getText(); }

private:
    std::string shown;
};

}  // namespace VSTGUI
