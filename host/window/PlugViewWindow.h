// A top-level X11 window that embeds any VST3 plug view and runs it.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace Steinberg {
class IPlugView;
}

namespace Cobalt::Host {

class X11RunLoop;

/// What a tick callback can see and do while the window runs.
class PlugViewWindowSession {
public:
    virtual ~PlugViewWindowSession() = default;
    /// The top-level window's X11 id (the plug view's parent).
    virtual unsigned long windowId() const = 0;
    /// Milliseconds since the view was attached.
    virtual double elapsedMs() const = 0;
    virtual int width() const = 0;
    virtual int height() const = 0;
    /// Writes what the window shows as a PNG file.
    virtual bool saveScreenshot(const std::string& path) = 0;
    virtual X11RunLoop& runLoop() = 0;
    /// The rules of the VST3 view contract the view broke so far (see ViewContract).
    virtual const std::vector<std::string>& contractViolations() const = 0;
};

struct PlugViewWindowOptions {
    std::string title{"cobalt-host"};
    /// Where to save a screenshot when the window closes at `afterMs`; empty for none.
    std::string screenshotPath;
    /// Milliseconds after which the window closes by itself; negative to run until closed.
    int afterMs{-1};
    /// Period of `onTick` in milliseconds.
    int tickMs{50};
    /// Called every tick for scripted actions; answering false closes the window.
    std::function<bool(PlugViewWindowSession&)> onTick;
    /// The content scale factor (HiDPI) the host passes right after attaching, as hosts do on
    /// screens with scaling; 1 passes none.
    double contentScale{1.};
    /// Told when the view does not take the content scale (it has no IPlugViewContentScaleSupport
    /// or refused the factor).
    std::function<void(const std::string&)> onNote;
};

/// Opens a window, attaches `view` with "X11EmbedWindowID", runs until the user closes the
/// window or `afterMs` has passed, saves the screenshot, and removes the view. Acts as strictly as
/// the strictest hosts: it is an XEmbed embedder, honours every resizeView at once with onSize,
/// passes keys with onKeyDown/onKeyUp, and checks the view against the VST3 view contract
/// (ViewContract). Returns 0 on success, 1 without a display, 2 when the view cannot be
/// attached, 3 when the screenshot cannot be written, 4 when the view broke the contract
/// (`violations`, when given, receives how).
int runPlugViewWindow(Steinberg::IPlugView* view, const PlugViewWindowOptions& options,
                      std::vector<std::string>* violations = nullptr);

}  // namespace Cobalt::Host
