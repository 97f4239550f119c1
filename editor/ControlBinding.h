// The editor's copy of one parameter together with the controls that show it.
#pragma once

#include "parameters/PluginParameter.h"
#include "shell/Connectors.h"
#include "ui/Control.h"

#include <vector>

namespace VSTGUI {

class ControlBinding;

/// Finds the binding of a control tag; the editor answers it (two-tag pads need their other binding).
class BindingLookup {
public:
    /// The binding of `tag`, or null.
    virtual ControlBinding* findBinding(int32_t tag) const = 0;

protected:
    ~BindingLookup() = default;
};

/// One parameter as the editor holds it, with the controls bound to it (user-interface thread).
/// Values are plain unless the name says normalised; normalised values go through the taper.
class ControlBinding : public PluginParameter, public IParameterBinding {
public:
    /// A binding over a copy of a plug-in parameter; `toPlain` gives its exact default back.
    ControlBinding(const PluginParameter& parameter, const BindingLookup& lookup);
    /// A binding for a tag the plug-in has no parameter for (a default-constructed parameter).
    explicit ControlBinding(const BindingLookup& lookup);
    ~ControlBinding() override;
    ControlBinding(const ControlBinding&) = delete;
    ControlBinding& operator=(const ControlBinding&) = delete;

    /// True when the binding was made from a plug-in parameter (the exact-default switch).
    bool hasParameter() const { return exactDefault; }
    /// A list's plain value this close to an entry is that entry (the float's rounding).
    static constexpr double listSnap = 1e-3;

    /// A normalised value as plain: the default itself when the value is the default's position;
    /// for a list, the entry it stands for.
    float toPlain(float normalized) const;
    /// Stores `plain` and shows it on every bound control but `source`. From the plug-in side
    /// (`source` null) nothing happens while the user holds one of the controls.
    void applyPlainValue(double plain, CControl* source);
    /// applyPlainValue of the normalised value's plain value.
    void applyNormalizedValue(float normalized, CControl* source);

    /// Adds a control (once), holding a reference to it.
    void addControl(CControl* control);
    /// Removes a control and drops the reference; false when it was not bound.
    bool removeControl(CControl* control);
    /// Drops every control.
    void releaseControls() { controls.clear(); }
    /// The bound controls in the order they were bound.
    const std::vector<SharedPointer<CControl>>& getControls() const { return controls; }
    /// True while the user holds one of the bound controls.
    bool isAnyControlEditing() const;
    /// True (once) when a value from the plug-in side was held back because the user held a
    /// control; the editor then reads the controller's value when the user lets go.
    bool takeMissedPluginValue();

    // IParameterBinding: the update handler's road from the controller
    double plainFromNormalized(float normalizedValue) const override { return toPlain(normalizedValue); }
    void applyPlainFromPlugin(double plainValue) override { applyPlainValue(plainValue, nullptr); }

private:
    void showOn(CControl& control);

    const BindingLookup& lookup;
    std::vector<SharedPointer<CControl>> controls;
    bool exactDefault;
    bool missedPluginValue{false};
};

}  // namespace VSTGUI
