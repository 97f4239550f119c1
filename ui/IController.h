// Listener of control changes and controller of view creation from a description.
#pragma once

#include "ui/Base.h"
#include "ui/Events.h"

namespace VSTGUI {

class CControl;
class CView;
class IUIDescription;
class UIAttributes;

/// Told about a control's user edits and tag changes.
class IControlListener {
public:
    virtual ~IControlListener() = default;
    /// The control's value changed (after a user edit, or when its owner announces a change).
    virtual void valueChanged(CControl* control) = 0;
    /// A click with modifiers; a non-zero answer stops the control from handling it.
    virtual int32_t controlModifierClicked(CControl*, CButtonState) { return 0; }
    virtual void controlBeginEdit(CControl*) {}
    virtual void controlEndEdit(CControl*) {}
    virtual void controlTagWillChange(CControl*) {}
    virtual void controlTagDidChange(CControl*) {}
};

/// Takes part in building views from a description.
class IController : public IControlListener {
public:
    /// The tag for a control-tag name; `registeredTag` is the description's own (-1 when unknown).
    virtual int32_t getTagForName(UTF8StringPtr, int32_t registeredTag) const { return registeredTag; }
    /// The listener for controls with that control-tag name.
    virtual IControlListener* getControlListener(UTF8StringPtr) { return this; }
    /// Offers to create a view; null lets the description create it from its class.
    virtual CView* createView(const UIAttributes&, const IUIDescription*) { return nullptr; }
    /// Sees every created view once its attributes and children are in place; may replace it.
    virtual CView* verifyView(CView* view, const UIAttributes&, const IUIDescription*) { return view; }
    /// A controller for the subtree of a view with a "sub-controller" attribute; owned by that view.
    virtual IController* createSubController(UTF8StringPtr, const IUIDescription*) { return nullptr; }
};

}  // namespace VSTGUI
