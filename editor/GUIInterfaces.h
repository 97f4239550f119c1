// Interfaces between the editor controller and the plug view that hosts it.
#pragma once

namespace VSTGUI {

/// The host's window as the editor controller sees it (user-interface thread).
class IGUIWindowFrame {
public:
    /// Asks the host for a window of (0, 0, right, bottom); left and top are ignored. True when asked.
    virtual bool requestWindowSize(double left, double top, double right, double bottom) = 0;
    /// The current window rectangle. True when known.
    virtual bool queryWindowSize(double& left, double& top, double& right, double& bottom) = 0;
    /// Switches an editing mode on or off; this editor has none.
    virtual void setDesignerMode(bool on) = 0;
    virtual ~IGUIWindowFrame() = default;
};

/// An editor controller that can be told which window frame it lives in.
class IGUIView {
public:
    /// The window frame to ask for size changes (not owned; null detaches).
    virtual void attachWindowFrame(IGUIWindowFrame* windowFrame) = 0;
    virtual ~IGUIView() = default;
};

}  // namespace VSTGUI
