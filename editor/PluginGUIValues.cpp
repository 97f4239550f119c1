// The editor controller's value flow: controls join and leave bindings, read the controller's
// values, and send the user's edits to the plug-in; the "Write Preset" action.
#include "editor/PluginGUI.h"

#include "editor/PresetFile.h"
#include "editor/TunerStrip.h"
#include "editor/XYPad.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

namespace VSTGUI {

// Converts through the taper of the binding under scaleGuiTag, and gives 0.0 while no control has
// created that binding.
double PluginGUI::ScaleGuiFollower::plainFromNormalized(float normalizedValue) const {
    const ControlBinding* binding = gui.findBinding(scaleGuiTag);
    return binding ? binding->toPlain(normalizedValue) : 0.0;
}

// A value the plug-in sends for the scale tag goes through followScaleGui, so the view is resized
// as well as the controls being moved.
void PluginGUI::ScaleGuiFollower::applyPlainFromPlugin(double plainValue) { gui.followScaleGui(plainValue); }

// Each tag has one binding, owned by the bindings map. The result is null until some control has
// joined that tag.
ControlBinding* PluginGUI::findBinding(int32_t tag) const {
    const auto it = bindings.find(tag);
    return it == bindings.end() ? nullptr : it->second.get();
}

// A linear search of parameterCopies, matching the tag against each copy's control ID. It returns
// null when no copy matches.
const PluginParameter* PluginGUI::findCopy(int32_t tag) const {
    const auto copy = std::find_if(parameterCopies.begin(), parameterCopies.end(), [tag](const auto& parameter) {
        return parameter->getControlID() == static_cast<uint32_t>(tag);
    });
    return copy == parameterCopies.end() ? nullptr : copy->get();
}

// For every tag but scaleGuiTag the binding itself receives plug-in values. For the scale tag, a
// follower is created on the first call and reused after that. A tag without a binding yields
// null, so no follower is made before a scale control is bound.
IParameterBinding* PluginGUI::pluginValueTarget(int32_t tag) {
    ControlBinding* binding = findBinding(tag);
    if (binding == nullptr || tag != scaleGuiTag) return binding;
    if (!scaleGuiFollower) scaleGuiFollower = std::make_unique<ScaleGuiFollower>(*this);
    return scaleGuiFollower.get();
}

// The bound controls move first, with no originating control, so all of them update. The view
// index is then the plain value truncated to an integer, e.g. 2.0 becomes scaleView(2).
void PluginGUI::followScaleGui(double plainIndex) {
    if (ControlBinding* binding = findBinding(scaleGuiTag)) binding->applyPlainValue(plainIndex, nullptr);
    scaleView(static_cast<int32_t>(plainIndex));
}

// Untagged controls and controls whose listener is another object are ignored. The XY pad joins
// the bindings of its two axis tags instead of its own tag. Both axes are bound before either is
// synced, so syncFromController finds each binding.
void PluginGUI::controlTagDidChange(CControl* control) {
    if (control == nullptr || control->getTag() == -1 || control->getListener() != this) return;
    if (auto* pad = dynamic_cast<CXYPadEx*>(control); pad && control->getTag() == xyPadTag) {
        for (const int32_t tag : {pad->getXTag(), pad->getYTag()})
            if (tag != -1) bindControl(pad, tag);
        for (const int32_t tag : {pad->getXTag(), pad->getYTag()})
            if (tag != -1) syncFromController(tag);
        return;
    }
    const int32_t tag = control->getTag();
    bindControl(control, tag);
    syncFromController(tag);
}

// The first control under a tag creates the binding: it wraps the parameter copy when one exists,
// otherwise it has no parameter. bindingCreated runs only on that creation, and the timer list
// never holds a control twice.
void PluginGUI::bindControl(CControl* control, int32_t tag) {
    const PluginParameter* parameter = findCopy(tag);
    // Meters and the tuner's needle (which also follows the note output) are redrawn by the timer.
    const bool timerRefreshed =
        (parameter && parameter->getKind() == kindMeter) || dynamic_cast<CTunerStrip*>(control) != nullptr;
    if (timerRefreshed && std::find(timerRefreshedControls.begin(), timerRefreshedControls.end(), control) ==
                              timerRefreshedControls.end())
        timerRefreshedControls.emplace_back(control);

    ControlBinding* binding = findBinding(tag);
    if (binding) {
        binding->addControl(control);
    } else {
        auto created =
            parameter ? std::make_unique<ControlBinding>(*parameter, *this) : std::make_unique<ControlBinding>(*this);
        created->addControl(control);
        binding = created.get();
        bindings.emplace(tag, std::move(created));
        bindingCreated(tag, *binding);
    }
    // Only a parameter-backed binding sets the control's default, as the parameter's normalised
    // default.
    if (binding->hasParameter()) control->setDefaultValue(static_cast<float>(binding->getNormalizedDefault()));
}

// The open gesture closes first, so the host gets its end-of-edit before the control leaves. A pad
// leaves both axis bindings. The binding stays in the map even when it has no controls left.
void PluginGUI::unbindControl(CControl* control) {
    finishGesture(control);
    if (auto* pad = dynamic_cast<CXYPadEx*>(control); pad && control->getTag() == xyPadTag) {
        for (const int32_t tag : {pad->getXTag(), pad->getYTag()})
            if (ControlBinding* binding = findBinding(tag)) binding->removeControl(control);
    } else if (ControlBinding* binding = findBinding(control->getTag())) {
        binding->removeControl(control);
    }
    timerRefreshedControls.erase(std::remove(timerRefreshedControls.begin(), timerRefreshedControls.end(), control),
                                 timerRefreshedControls.end());
}

// Uses the same filter as controlTagDidChange, so a control is unbound under its old tag before
// the new tag takes effect.
void PluginGUI::controlTagWillChange(CControl* control) {
    if (control && control->getTag() != -1 && control->getListener() == this) unbindControl(control);
}

// The readouts and the connector forget the view before a tagged control is unbound.
void PluginGUI::onViewRemoved(CFrame*, CView* view) {
    readouts.viewRemoved(view);
    if (auto* custom = dynamic_cast<ICustomView*>(view); custom && connector) connector->detachCustomView(custom);
    if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() != -1) unbindControl(control);
}

// Reads the connector's normalised value, converts it to plain, and applies it with no originating
// control so every control of the binding moves. The scale view follows the binding's plain value
// even without a connector.
void PluginGUI::syncFromController(int32_t tag) {
    ControlBinding* binding = findBinding(tag);
    if (connector && binding) {
        const auto normalized = static_cast<float>(connector->normalizedValueOf(static_cast<uint32_t>(tag)));
        binding->applyPlainValue(binding->toPlain(normalized), nullptr);
    }
    if (tag == scaleGuiTag && binding) scaleView(static_cast<int32_t>(binding->getPlainValue()));
}

// The gesture opens before the readouts react, so the host is told of the edit first.
void PluginGUI::controlBeginEdit(CControl* control) {
    if (control == nullptr) return;
    startGesture(*control);
    readouts.editBegan(*control);
}

void PluginGUI::controlEndEdit(CControl* control) {
    if (control == nullptr) return;
    // Closing the gesture first drops this control's hold on its tags, which lets
    // isAnyControlEditing below see the tag as free.
    finishGesture(control);
    readouts.editEnded(*control, frame && frame->isPointerHeld());
    // Host changes held back while the user held a control of this tag show now.
    ControlBinding* binding = findBinding(control->getTag());
    if (binding && !binding->isAnyControlEditing() && binding->takeMissedPluginValue())
        syncFromController(control->getTag());
}

// Lists the tags a gesture on this control reports to the host. Untagged controls, the
// write-preset button, unbound tags and outputs are left out. A pad's axes are deduplicated, e.g.
// X and Y both on tag 5 give {5}.
std::vector<int32_t> PluginGUI::gestureTags(CControl& control) const {
    const int32_t tag = control.getTag();
    std::vector<int32_t> tags;
    auto forwarded = [this](int32_t t) {
        const ControlBinding* binding = findBinding(t);
        return t != -1 && t != writePresetTag && binding && !binding->isOutput();
    };
    if (auto* pad = dynamic_cast<CXYPadEx*>(&control); pad && tag == xyPadTag) {
        for (const int32_t axisTag : {pad->getXTag(), pad->getYTag()})
            if (forwarded(axisTag) && std::find(tags.begin(), tags.end(), axisTag) == tags.end())
                tags.push_back(axisTag);
    } else if (forwarded(tag)) {
        tags.push_back(tag);
    }
    return tags;
}

// A control has at most one open gesture. A per-tag count means two controls on the same tag send
// a single begin: the first raises the count from 0 to 1 and sends it, the second raises it from 1
// to 2 and sends nothing.
void PluginGUI::startGesture(CControl& control) {
    if (control.getListener() != this) return;
    const auto open = std::find_if(openGestures.begin(), openGestures.end(),
                                   [&control](const auto& gesture) { return gesture.first == &control; });
    if (open != openGestures.end()) return;
    std::vector<int32_t> tags = gestureTags(control);
    if (tags.empty()) return;
    for (const int32_t tag : tags)
        if (gesturesPerTag[tag]++ == 0 && connector) connector->beginParameterEdit(static_cast<uint32_t>(tag));
    openGestures.emplace_back(&control, std::move(tags));
}

void PluginGUI::finishGesture(const CControl* control) {
    const auto open = std::find_if(openGestures.begin(), openGestures.end(),
                                   [control](const auto& gesture) { return gesture.first == control; });
    if (open == openGestures.end()) return;
    // The tags are moved out before the entry is erased, because erasing would destroy them.
    const std::vector<int32_t> tags = std::move(open->second);
    openGestures.erase(open);
    for (const int32_t tag : tags) {
        const auto count = gesturesPerTag.find(tag);
        // The end is sent only when the count reaches zero; e.g. a count going from 2 to 1 keeps
        // the host's edit open for the other control.
        if (count == gesturesPerTag.end() || --count->second > 0) continue;
        gesturesPerTag.erase(count);
        if (connector) connector->endParameterEdit(static_cast<uint32_t>(tag));
    }
}

// Edits go to the plug-in only for the tags in this control's own open gesture.
bool PluginGUI::gestureHolds(const CControl* control, int32_t tag) const {
    const auto open = std::find_if(openGestures.begin(), openGestures.end(),
                                   [control](const auto& gesture) { return gesture.first == control; });
    return open != openGestures.end() && std::find(open->second.begin(), open->second.end(), tag) != open->second.end();
}

std::string PluginGUI::valueText(int32_t tag) const {
    const ControlBinding* binding = findBinding(tag);
    return binding ? binding->getDisplayString() : std::string();
}

void PluginGUI::valueChanged(CControl* control) {
    if (control == nullptr) return;
    const int32_t tag = control->getTag();
    // The connector may claim a change before any other handling.
    if (connector && connector->filterValueChange(tag, control->getValueNormalized())) return;
    // Only the user's gestures are forwarded; a binding announcing a value is not one, but a
    // bubble showing the control's value follows it.
    if (!control->isEditing()) {
        readouts.valueShown(*control);
        return;
    }

    // The scale control resizes the view from its own value, moves its binding with itself as
    // origin, and is forwarded only inside a gesture.
    if (tag == scaleGuiTag) {
        scaleView(static_cast<int32_t>(control->getValue()));
        if (ControlBinding* binding = findBinding(tag)) {
            const float normalized = control->getValueNormalized();
            binding->applyNormalizedValue(normalized, control);
            if (connector && gestureHolds(control, tag))
                connector->editorParameterChanged(static_cast<uint32_t>(tag), binding->toPlain(normalized), normalized);
        }
        return;
    }
    // The write-preset button is momentary: it opens the dialog and returns to 0.
    if (tag == writePresetTag) {
        writePresetFile(control);
        control->setValue(0.f);
        return;
    }
    // Each pad axis is applied and forwarded separately from the pad's X and Y positions.
    if (auto* pad = dynamic_cast<CXYPadEx*>(control); pad && tag == xyPadTag) {
        for (const auto& [axisTag, position] :
             {std::pair{pad->getXTag(), pad->getX()}, std::pair{pad->getYTag(), pad->getY()}}) {
            ControlBinding* binding = findBinding(axisTag);
            if (binding == nullptr) continue;
            binding->applyNormalizedValue(position, pad);
            if (connector && gestureHolds(control, axisTag))
                connector->editorParameterChanged(static_cast<uint32_t>(axisTag), binding->toPlain(position), position);
        }
        return;
    }

    ControlBinding* binding = findBinding(tag);
    if (binding == nullptr) return;
    if (binding->isOutput()) {
        // A read-only output is the processor's: a gesture on its control is undone.
        syncFromController(tag);
        return;
    }
    double normalized = control->getValueNormalized();
    double plain = 0.0;
    // A text label's value comes from its typed text; a rejected text forwards nothing.
    if (auto* entry = dynamic_cast<CTextLabel*>(control)) {
        if (!readTextEntry(*entry, *binding, plain, normalized)) return;
    } else {
        binding->applyNormalizedValue(static_cast<float>(normalized), control);
        plain = binding->toPlain(static_cast<float>(normalized));
    }
    if (connector && gestureHolds(control, tag))
        connector->editorParameterChanged(static_cast<uint32_t>(tag), plain, normalized);
    readouts.valueChanged(*control);
}

// Parses a float, rejecting text that reads as 0 without starting with '0', values out of range,
// and non-finite numbers, e.g. "abc" reads 0 and is rejected, while "0.5" is accepted. A rejected
// entry shows the binding's current text again. An accepted one is clamped, e.g. "25" with range 0
// to 10 becomes 10, and the binding's formatted text replaces what was typed.
bool PluginGUI::readTextEntry(CTextLabel& entry, ControlBinding& binding, double& plain, double& normalized) {
    const std::string text = entry.getText();
    // Read in the "C" locale whatever the host process set: a point is the decimal mark.
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    float number = 0.f;
    stream >> number;
    // A number beyond the float range reads as the largest float with the fail bit set.
    const bool outOfRange = stream.fail() && number != 0.f;
    const bool rejected = (number == 0.f && (text.empty() || text[0] != '0')) || outOfRange || !std::isfinite(number);
    if (rejected) {
        entry.setText(binding.getDisplayString());
        entry.invalid();
        return false;
    }
    number = std::min(number, static_cast<float>(binding.getMax()));
    number = std::max(number, static_cast<float>(binding.getMin()));
    binding.applyPlainValue(number, &entry);
    entry.setText(binding.getDisplayString());
    entry.invalid();
    plain = number;
    normalized = binding.getNormalizedValue(true);
    return true;
}

// Does nothing without a connector or while a dialog is still open. When no dialog program exists,
// a note appears beside the button. The dialog is kept in presetDialog, and its callback writes to
// the first selected file.
void PluginGUI::writePresetFile(const CControl* button) {
    if (connector == nullptr || (presetDialog && presetDialog->isRunning())) return;
    if (!CNewFileSelector::programAvailable()) {
        if (button) readouts.showNote(*button, std::string("No file dialog: install ") + CNewFileSelector::kProgram);
        return;
    }
    presetDialog = owned(CNewFileSelector::create(frame, CNewFileSelector::kSelectSaveFile));
    presetDialog->setTitle("Save Preset File");
    presetDialog->setDefaultSaveName("Preset_X.txt");
    presetDialog->run([this](CNewFileSelector* selector) {
        if (selector->getNumSelectedFiles() > 0) writePresetFileTo(selector->getSelectedFile(0));
    });
}

void PluginGUI::writePresetFileTo(const std::string& path) {
    if (connector == nullptr) return;

    // Every copy but the last, the "Preset" entry of the button itself. An extension's control joins
    // only when set away from its default, so the text of a sound made with the original controls
    // reads as it always did; read-only outputs are readings, never settings.
    IGUIPluginConnector* plugin = connector;
    std::vector<const PluginParameter*> parameters;
    // The bound i + 1 < size also handles an empty list: with size 0 the loop does not run.
    for (size_t i = 0; i + 1 < parameterCopies.size(); ++i) {
        const PluginParameter* parameter = parameterCopies[i].get();
        if (parameter->isOutput()) continue;
        // (compared as normalised values: a taper's round trip may move the plain value in its last bits)
        if (parameter->isExtension() &&
            std::fabs(plugin->normalizedValueOf(parameter->getControlID()) - parameter->getNormalizedDefault()) < 1e-6)
            continue;
        parameters.push_back(parameter);
    }
    // Values are read as plain values from the plug-in at writing time. The preset name comes from
    // the chosen path.
    writeTextFile(path, presetFileText(presetNameFromPath(path), parameters,
                                       [plugin](uint32_t id) { return plugin->plainValueOf(id); }));
}

}  // namespace VSTGUI
