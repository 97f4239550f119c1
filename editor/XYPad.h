// A two-tag pad: its horizontal and vertical positions belong to two parameters.
#pragma once

#include "shell/Connectors.h"
#include "ui/Control.h"

namespace VSTGUI {

/// Created for a custom view named "TrackPad_X<x tag name>_Y<y tag name>" with the control tag
/// "XY_TRACKPAD". The editor's layout has none, so only the value path exists: the pad draws its
/// background only and takes no mouse input of its own.
class CXYPadEx : public CControl, public ICustomView {
public:
    /// Positions are normalised (0 … 1); `xTag` and `yTag` may be -1 (no parameter on that axis).
    CXYPadEx(const CRect& size, IControlListener* listener, int32_t tag, int32_t xTag, int32_t yTag);

    int32_t getXTag() const { return xTag; }  ///< the tag of the horizontal parameter
    int32_t getYTag() const { return yTag; }  ///< the tag of the vertical parameter
    /// Sets both positions (clamped to 0 … 1) without notifying anyone.
    void setPosition(float x, float y);
    float getX() const { return x; }  ///< normalised horizontal position
    float getY() const { return y; }  ///< normalised vertical position

    /// ICustomView: redraws the pad.
    void refreshView() override { invalid(); }

    /// The tag names in a "TrackPad_X<x>_Y<y>" custom-view name; false when it has no such parts.
    static bool splitTagNames(const std::string& customViewName, std::string& xName, std::string& yName);

private:
    int32_t xTag;
    int32_t yTag;
    float x = 0.f;
    float y = 0.f;
};

}  // namespace VSTGUI
