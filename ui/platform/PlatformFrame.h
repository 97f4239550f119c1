// What CFrame needs from the window system.
#pragma once

#include "ui/Geometry.h"

#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace VSTGUI {

class IPlatformFrame {
public:
    virtual ~IPlatformFrame() = default;
    /// Resizes the window to whole pixels.
    virtual void resize(int width, int height) = 0;
    /// Copies the given rectangles (window pixels) of the backing store to the window.
    virtual void present(cairo_surface_t* backingStore, const std::vector<CRect>& rects) = 0;
    /// Asks for a call of CFrame::idle soon from the event loop.
    virtual void scheduleRedraw() = 0;
    /// Takes the window system's keyboard focus for the window, remembering who had it.
    virtual void grabKeyboardFocus() = 0;
    /// Gives the keyboard focus back to whoever had it before grabKeyboardFocus, if the window
    /// still holds it; does nothing otherwise.
    virtual void releaseKeyboardFocus() = 0;
};

}  // namespace VSTGUI
