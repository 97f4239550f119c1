/*
 * Keeps a pad's two positions clamped to 0 … 1 and parses its two tag names out of its custom-view
 * name.
 */
#include "editor/XYPad.h"

#include <algorithm>

namespace VSTGUI {

CXYPadEx::CXYPadEx(const CRect& size, IControlListener* padListener, int32_t padTag, int32_t horizontalTag,
                   int32_t verticalTag)
    : CControl(size, padListener, padTag), xTag(horizontalTag), yTag(verticalTag) {}

void CXYPadEx::setPosition(float newX, float newY) {
    // Out-of-range input is pinned to the range, so 1.3 becomes 1 and -0.2 becomes 0.
    x = std::clamp(newX, 0.f, 1.f);
    y = std::clamp(newY, 0.f, 1.f);
    invalid();
}

bool CXYPadEx::splitTagNames(const std::string& customViewName, std::string& xName, std::string& yName) {
    static const std::string prefix = "TrackPad_";
    const auto start = customViewName.find(prefix);
    if (start == std::string::npos) return false;
    const auto xPart = start + prefix.size();
    const auto yPart = customViewName.rfind("_Y");
    // Example: "TrackPad_XCut_YRes" gives xPart 9 and yPart 13, so xName is "Cut" and yName is
    // "Res". Because rfind takes the last "_Y", an x name that contains "_Y" stays whole.
    if (customViewName.compare(xPart, 1, "X") != 0 || yPart == std::string::npos || yPart < xPart) return false;
    xName = customViewName.substr(xPart + 1, yPart - xPart - 1);
    yName = customViewName.substr(yPart + 2);
    return true;
}

}  // namespace VSTGUI
