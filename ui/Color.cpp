/*
 * Parses colour strings and looks up the built-in colours and fonts by their "~ " names, and keeps
 * gradient stops ordered by offset. Each lookup reports a miss by returning false or null, and
 * leaves the output argument untouched.
 */
#include "ui/Color.h"

#include <algorithm>

namespace VSTGUI {
namespace {

// The value of one hex digit in either case, or -1, which makes parseColorString reject the whole
// string.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Predefined fonts live until the toolkit's code is unloaded (process exit, or a plug-in module
// closed by its host); views still holding one keep it alive until they go.
CFontDesc* predefinedFont(std::string_view n) {
    // Function-local statics are built once, on the first call, and the same objects come back on
    // every later call, so all views share one instance of each predefined font.
    static const SharedPointer<CFontDesc> veryBig = owned(new CFontDesc(kDefaultFontFamily, 18.));
    static const SharedPointer<CFontDesc> normal = owned(new CFontDesc(kDefaultFontFamily, 12.));
    static const SharedPointer<CFontDesc> small = owned(new CFontDesc(kDefaultFontFamily, 11.));
    if (n == "~ NormalFontVeryBig") return veryBig;
    if (n == "~ NormalFont") return normal;
    if (n == "~ NormalFontSmall") return small;
    return nullptr;
}

}  // namespace

bool parseColorString(std::string_view text, CColor& color) {
    // Only '#' followed by three or four hex pairs passes, which is 7 or 9 characters.
    if (text.size() != 7 && text.size() != 9) return false;
    if (text[0] != '#') return false;
    // Alpha starts at 255, so "#rrggbb" is opaque. The loop runs (size - 1) / 2 times: 3 pairs for
    // 7 characters, 4 for 9. For example "#ff000080" gives red 255 and alpha 128.
    uint8_t channels[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < (text.size() - 1) / 2; ++i) {
        const int high = hexDigit(text[1 + 2 * i]);
        const int low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) return false;
        channels[i] = static_cast<uint8_t>(high * 16 + low);
    }
    // `color` is written only here, so a false return leaves it as it was.
    color = CColor(channels[0], channels[1], channels[2], channels[3]);
    return true;
}

bool getPredefinedColor(std::string_view name, CColor& color) {
    static const std::pair<std::string_view, CColor> table[] = {
        {"~ BlackCColor", kBlackCColor},
        {"~ WhiteCColor", kWhiteCColor},
        {"~ GreyCColor", kGreyCColor},
        {"~ RedCColor", kRedCColor},
    };
    // This is a linear search over four entries, and the first exact match wins.
    for (const auto& entry : table) {
        if (entry.first == name) {
            color = entry.second;
            return true;
        }
    }
    return false;
}

void CGradient::addColorStop(double start, const CColor& color) {
    // upper_bound places a new stop after any stops with the same offset, so equal offsets keep
    // the order they were added in. For example, adding 0.5 to the stops 0 and 1 inserts it
    // between them.
    const auto at = std::upper_bound(stops.begin(), stops.end(), start,
                                     [](double s, const ColorStop& stop) { return s < stop.first; });
    stops.insert(at, {start, color});
}

CFontDesc* getPredefinedFont(std::string_view name) { return predefinedFont(name); }

CFontDesc* getDefaultFont() { return predefinedFont("~ NormalFont"); }

}  // namespace VSTGUI
