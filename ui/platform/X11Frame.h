// The X11 child window that shows a CFrame inside a host's window.
#pragma once

#include "ui/platform/PlatformFrame.h"

#include <cstdint>
#include <memory>

namespace VSTGUI {

class CFrame;

namespace X11 {

class IRunLoop;

/// Opens a child window of `parent` on its own X connection and runs its events through
/// `runLoop` (without one the window shows once and never updates). Null when the display
/// cannot be opened.
std::unique_ptr<IPlatformFrame> createPlatformFrame(CFrame& frame, uintptr_t parent, IRunLoop* runLoop, int width,
                                                    int height);

/// Makes the XEmbed atoms ("_XEMBED_INFO", "_XEMBED") exist on the default display: hosts that
/// look them up only if they exist, before any window of ours carries them, then find them. The
/// answer holds the connection that made them (one, shared by every holder): a server that resets
/// when its last client leaves (Xvfb without -noreset) would forget the atoms at once, and be
/// resetting when the host connects. Null when the display cannot be opened.
std::shared_ptr<void> announceXEmbed();

}  // namespace X11
}  // namespace VSTGUI
