// What a strict host checks of a plug view's X11 window and size, as the VST3 Linux contract asks:
// the view's window supports XEmbed (it carries _XEMBED_INFO); getSize answers the size the host
// last gave with onSize (or the size the host opened with) until the host calls onSize again; and
// the view's window takes a new size only in onSize, the same size the host was told.
#pragma once

#include "pluginterfaces/gui/iplugview.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

namespace Cobalt::Host {

/// Checks one attached view inside the host's window `parent` (user-interface thread). The host
/// calls the steps below at the moments they name; broken rules pile up as violations.
class ViewContract {
public:
    ViewContract(Display* display, Window parent, Steinberg::IPlugView* view);

    /// The view is about to be attached in a window of `size`: the size agreed until the next onSize.
    void attaching(const Steinberg::ViewRect& size);
    /// The view asked for `requested` through resizeView; called before the host resizes anything.
    void resizeRequested(const Steinberg::ViewRect& requested);
    /// The host calls onSize with `given`, which becomes the agreed size.
    void sizeGiven(const Steinberg::ViewRect& given);
    /// A periodic look, between the view's own activities: getSize agrees with the host, and the
    /// window supports XEmbed (looked for until half a second after attaching).
    void check(double elapsedMs);
    /// The last look before the view is removed; the view's window must reach the agreed size.
    void finish();

    /// Every rule broken so far, one line each, the first of each kind only.
    const std::vector<std::string>& violations() const { return broken; }

private:
    /// The view's top window in the parent (the one with _XEMBED_INFO, else the first), or 0.
    Window findViewWindow(bool& carriesInfo) const;
    bool windowSize(int& width, int& height) const;
    void lookForXEmbed(bool final);
    void violate(const std::string& kind, const std::string& message);

    Display* display;
    Window parent;
    Steinberg::IPlugView* view;
    Window viewWindow{0};
    bool xembedChecked{false};
    Steinberg::ViewRect agreed;
    /// Every size the host gave so far, the first included.
    std::vector<Steinberg::ViewRect> agreedSizes;
    std::vector<std::string> kinds;
    std::vector<std::string> broken;
};

/// "WxH".
std::string sizeText(int width, int height);

}  // namespace Cobalt::Host
