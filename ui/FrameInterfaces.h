// Callbacks a frame offers to its editor: observers, keyboard hooks and the editor interface.
#pragma once

#include "ui/Events.h"
#include "ui/Geometry.h"

namespace VSTGUI {

class CFrame;
class CView;

/// Told about every view that joins or leaves the frame's tree.
class IViewAddedRemovedObserver {
public:
    virtual ~IViewAddedRemovedObserver() = default;
    virtual void onViewAdded(CFrame* frame, CView* view) = 0;
    virtual void onViewRemoved(CFrame* frame, CView* view) = 0;
};

/// Sees mouse activity before the views do; `where` is in window pixels.
class IMouseObserver {
public:
    virtual ~IMouseObserver() = default;
    virtual void onMouseEntered(CView* view, CFrame* frame) = 0;
    virtual void onMouseExited(CView* view, CFrame* frame) = 0;
    /// Answering kMouseEventHandled keeps the event from the views.
    virtual CMouseEventResult onMouseMoved(CFrame*, const CPoint&, const CButtonState&) {
        return kMouseEventNotHandled;
    }
    /// Answering kMouseEventHandled keeps the event from the views.
    virtual CMouseEventResult onMouseDown(CFrame*, const CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
};

/// Sees every key before the focus view; answering anything but -1 consumes the key.
class IKeyboardHook {
public:
    virtual ~IKeyboardHook() = default;
    virtual int32_t onKeyDown(const VstKeyCode& code, CFrame* frame) = 0;
    virtual int32_t onKeyUp(const VstKeyCode& code, CFrame* frame) = 0;
};

/// How knobs follow the mouse.
enum CKnobMode : int32_t { kCircularMode = 0, kRelativCircularMode = 1, kLinearMode = 2 };

/// The editor that owns a frame, as the views see it.
class VSTGUIEditorInterface {
public:
    virtual ~VSTGUIEditorInterface() = default;
    /// kCircularMode, kRelativCircularMode or kLinearMode.
    virtual int32_t getKnobMode() const { return kCircularMode; }
    virtual CFrame* getFrame() const { return frame; }

protected:
    CFrame* frame{nullptr};
};

}  // namespace VSTGUI
