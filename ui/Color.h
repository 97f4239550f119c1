// Colours, gradients and fonts as the description and the views use them.
#pragma once

#include "ui/Base.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace VSTGUI {

struct CColor {
    uint8_t red{0};
    uint8_t green{0};
    uint8_t blue{0};
    uint8_t alpha{255};

    constexpr CColor() = default;
    constexpr CColor(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) : red(r), green(g), blue(b), alpha(a) {}
    bool operator==(const CColor& c) const {
        return red == c.red && green == c.green && blue == c.blue && alpha == c.alpha;
    }
    bool operator!=(const CColor& c) const { return !(*this == c); }
};

constexpr CColor kTransparentCColor{0, 0, 0, 0};
constexpr CColor kBlackCColor{0, 0, 0, 255};
constexpr CColor kWhiteCColor{255, 255, 255, 255};
constexpr CColor kGreyCColor{127, 127, 127, 255};
constexpr CColor kRedCColor{255, 0, 0, 255};

/// Reads "#rrggbb" or "#rrggbbaa"; false for anything else.
bool parseColorString(std::string_view text, CColor& color);
/// Looks up "~ BlackCColor", "~ WhiteCColor", "~ GreyCColor" and "~ RedCColor".
bool getPredefinedColor(std::string_view name, CColor& color);

/// Colour stops at offsets 0 … 1 along a top-to-bottom fill.
class CGradient : public CBaseObject {
public:
    using ColorStop = std::pair<double, CColor>;

    /// Adds a stop; stops are kept sorted by offset.
    void addColorStop(double start, const CColor& color);
    const std::vector<ColorStop>& getColorStops() const { return stops; }

private:
    std::vector<ColorStop> stops;
};

enum CTxtFace { kNormalFace = 0, kBoldFace = 1 << 1, kItalicFace = 1 << 2 };

/// A font: family name, size in pixels and style bits.
class CFontDesc : public CBaseObject {
public:
    CFontDesc(std::string name, double size, int32_t style = kNormalFace)
        : fontName(std::move(name)), fontSize(size), fontStyle(style) {}
    const std::string& getName() const { return fontName; }
    double getSize() const { return fontSize; }
    int32_t getStyle() const { return fontStyle; }

private:
    std::string fontName;
    double fontSize;
    int32_t fontStyle;
};
using CFontRef = CFontDesc*;

/// Family used by the predefined fonts: the narrow cut of DejaVu Sans (Debian's fonts-dejavu-extra),
/// because plug-in labels and menus live in small boxes.
constexpr const char* kDefaultFontFamily = "DejaVu Sans Condensed";
/// Looks up "~ NormalFontVeryBig" (18 px), "~ NormalFont" (12 px) and "~ NormalFontSmall" (11 px).
CFontDesc* getPredefinedFont(std::string_view name);
/// The font views use when none is set ("~ NormalFont").
CFontDesc* getDefaultFont();

}  // namespace VSTGUI
