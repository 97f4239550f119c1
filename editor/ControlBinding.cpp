#include "editor/ControlBinding.h"

#include "editor/XYPad.h"
#include "parameters/Tapers.h"
#include "ui/OptionMenu.h"
#include "ui/ParamDisplay.h"

#include <algorithm>
#include <cmath>

namespace VSTGUI {

ControlBinding::ControlBinding(const PluginParameter& parameter, const BindingLookup& bindingLookup)
    : PluginParameter(parameter), lookup(bindingLookup), exactDefault(true) {}

ControlBinding::ControlBinding(const BindingLookup& bindingLookup) : lookup(bindingLookup), exactDefault(false) {}

ControlBinding::~ControlBinding() = default;

float ControlBinding::toPlain(float normalized) const {
    if (exactDefault && normalized == static_cast<float>(getNormalizedDefault()))
        return static_cast<float>(getDefault());
    const double plain = tapers::toPlain(getTaper(), normalized, getMin(), getMax());
    if (getKind() == kindStringList) {
        // A list's normalised value arrives as a float: entry n of a long list (the tuner's 109
        // notes) may come back a millionth below n, which the entry's truncation would show as
        // n - 1. Values that far from an entry only come from that rounding; a value between two
        // entries keeps its truncation.
        const double nearest = std::round(plain);
        if (std::fabs(plain - nearest) < listSnap) return static_cast<float>(nearest);
    }
    return static_cast<float>(plain);
}

void ControlBinding::applyNormalizedValue(float normalized, CControl* source) {
    applyPlainValue(toPlain(normalized), source);
}

bool ControlBinding::isAnyControlEditing() const {
    return std::any_of(controls.begin(), controls.end(), [](const auto& control) { return control->isEditing(); });
}

bool ControlBinding::takeMissedPluginValue() {
    const bool missed = missedPluginValue;
    missedPluginValue = false;
    return missed;
}

void ControlBinding::applyPlainValue(double plain, CControl* source) {
    if (source == nullptr && isAnyControlEditing()) {
        // The echo of the user's own edit carries the value shown (or its round trip through the
        // normalised value sent); anything else is a change the controls have missed.
        const auto incoming = static_cast<float>(plain);
        const bool echo = incoming == static_cast<float>(getPlainValue()) ||
                          incoming == toPlain(static_cast<float>(getNormalizedValue(true)));
        if (!echo) missedPluginValue = true;
        return;
    }
    setPlainValue(plain);
    // A control's listeners may rebuild a page and unbind controls meanwhile: walk a copy.
    const std::vector<SharedPointer<CControl>> current(controls);
    for (const SharedPointer<CControl>& control : current)
        if (control.get() != source) showOn(*control);
}

void ControlBinding::showOn(CControl& control) {
    if (auto* label = dynamic_cast<CTextLabel*>(&control)) {
        label->setText(getDisplayString());
    } else if (auto* menu = dynamic_cast<COptionMenu*>(&control)) {
        menu->setMin(0.f);
        menu->setMax(0.f);
        menu->removeAllEntry();
        for (const std::string& entry : getListEntries()) menu->addEntry(entry.c_str());
        menu->setValue(static_cast<float>(getPlainValue()));
    } else if (auto* pad = dynamic_cast<CXYPadEx*>(&control)) {
        const ControlBinding* horizontal = lookup.findBinding(pad->getXTag());
        const ControlBinding* vertical = lookup.findBinding(pad->getYTag());
        pad->setPosition(horizontal ? static_cast<float>(horizontal->getNormalizedValue(true)) : pad->getX(),
                         vertical ? static_cast<float>(vertical->getNormalizedValue(true)) : pad->getY());
    } else if (!control.isEditing()) {
        control.setValueNormalized(static_cast<float>(getNormalizedValue(true)));
    }
    // The editor ignores this notification (no gesture); the page area follows the page buttons by it.
    control.valueChanged();
    control.invalid();
}

void ControlBinding::addControl(CControl* control) {
    if (control == nullptr) return;
    const bool bound = std::any_of(controls.begin(), controls.end(), [control](const auto& c) { return c == control; });
    if (!bound) controls.emplace_back(control);
}

bool ControlBinding::removeControl(CControl* control) {
    const auto it = std::find_if(controls.begin(), controls.end(), [control](const auto& c) { return c == control; });
    if (it == controls.end()) return false;
    controls.erase(it);
    return true;
}

}  // namespace VSTGUI
