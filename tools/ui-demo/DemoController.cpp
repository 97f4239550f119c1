/*
 * Serves as listener and controller for the views built from the Editor template. It keeps one
 * normalised value per tag and binds each control once its tag is set, so every control of a tag
 * shows the same value. A user edit reaches valueChanged, is stored, and spread pushes it to the
 * other bound controls; the zoom tag also resizes and rescales the frame. Bound controls are held
 * by remember and released on unbind or in the destructor.
 */
#include "tools/ui-demo/DemoController.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Cobalt::UiDemo {

using namespace VSTGUI;

namespace {

const std::map<int32_t, std::vector<std::string>>& menuEntries() {
    // The map is built once on first call, and both cabinet menus get the same 41 entries.
    static const std::map<int32_t, std::vector<std::string>> entries = [] {
        std::map<int32_t, std::vector<std::string>> lists{
            {DemoController::kZoomTag, {"Tiny", "Small", "Medium", "Normal", "Large", "Giant"}},
            {controlID::m_uVintMod, {"Vintage", "Modern"}},
            {controlID::m_uGuitarType, {"Guitar", "Bass"}},
            {controlID::m_uInputChannel, {"Stereo", "Left", "Right", "Swap"}},
            {controlID::m_uOutputChannel, {"Stereo", "Left"}},
            {controlID::m_uToneMode, {"Direct", "FFT", "Both"}},
        };
        std::vector<std::string> cabinets;
        for (int i = 1; i <= 41; ++i) cabinets.push_back("Cab " + std::to_string(i));
        lists[controlID::m_uToneL] = cabinets;
        lists[controlID::m_uToneR] = cabinets;
        return lists;
    }();
    return entries;
}

constexpr double kZooms[] = {0.65, 0.75, 0.85, 1.0, 1.25, 1.5};

}  // namespace

DemoController::DemoController(UIDescription* uiDescription) : description(uiDescription) {
    // 3/5 rounds to index 3, the 1.0 entry of kZooms.
    values[kZoomTag] = 3.f / 5.f;
    if (const UIAttributes* attributes = description->getTemplateAttributes("Editor"))
        attributes->getPointAttribute("size", templateSize);
}

DemoController::~DemoController() {
    for (CControl* control : bound) control->forget();
}

CFrame* DemoController::createFrame() {
    CView* view = description->createView("Editor", this);
    if (view == nullptr) return nullptr;
    frame = new CFrame(CRect(0., 0., templateSize.x * zoom, templateSize.y * zoom), this);
    // This registration is what makes onViewRemoved run, which keeps bound free of removed
    // controls.
    frame->registerViewAddedRemovedObserver(this);
    frame->enableTooltips(true, 600);
    frame->addView(view);
    frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
    return frame;
}

float DemoController::getNormalized(int32_t tag) const {
    const auto it = values.find(tag);
    return it == values.end() ? 0.f : it->second;
}

void DemoController::setNormalized(int32_t tag, float normalized) {
    values[tag] = normalized;
    spread(tag, normalized, nullptr);
}

void DemoController::setPlain(int32_t tag, float plain) {
    for (CControl* control : bound) {
        if (control->getTag() == tag && control->getRange() != 0.f) {
            // The first bound control of the tag with a non-zero range does the conversion. Plain
            // 5 on a 0 to 10 control becomes 0.5. With no such control nothing changes.
            setNormalized(tag, (plain - control->getMin()) / control->getRange());
            return;
        }
    }
}

void DemoController::show(CControl* control, float normalized) {
    control->setValueNormalized(normalized);
    control->invalid();
}

void DemoController::spread(int32_t tag, float normalized, CControl* source) {
    // Targets are gathered first and held as shared pointers, so listeners called below can unbind
    // controls without breaking this loop or freeing one still in use.
    std::vector<SharedPointer<CControl>> targets;
    for (CControl* control : bound) {
        if (control->getTag() == tag && control != source) targets.emplace_back(control);
    }
    for (const auto& control : targets) {
        show(control, normalized);
        // Other listeners (the page area follows the page buttons) hear the change too.
        control->valueChanged();
    }
    if (tag == kZoomTag) applyZoom(static_cast<int32_t>(std::lround(normalized * 5.f)));
}

void DemoController::applyZoom(int32_t index) {
    zoom = kZooms[std::clamp(index, 0, 5)];
    // Before createFrame only the zoom is stored, and createFrame then sizes the frame with it.
    if (frame == nullptr) return;
    frame->setSize(templateSize.x * zoom, templateSize.y * zoom);
    frame->setTransform(CGraphicsTransform().scale(zoom, zoom));
    if (onSizeRequest) onSizeRequest(templateSize.x * zoom, templateSize.y * zoom);
}

void DemoController::valueChanged(CControl* control) {
    // Only user edits pass this check. The valueChanged calls made by spread arrive with isEditing
    // false and stop here, which prevents a loop.
    if (!control->isEditing()) return;
    const int32_t tag = control->getTag();
    if (tag == kWritePresetTag) {
        // The write-preset control snaps back to 0 and stores nothing.
        control->setValue(0.f);
        return;
    }
    const float normalized = control->getValueNormalized();
    values[tag] = normalized;
    if (dynamic_cast<CTextEdit*>(control)) show(control, normalized);
    spread(tag, normalized, control);
}

// Unbinding before the tag changes lets controlTagDidChange bind the control again under its new
// tag.
void DemoController::controlTagWillChange(CControl* control) { unbind(control); }

void DemoController::controlTagDidChange(CControl* control) {
    if (control->getTag() == -1 || control->getListener() != this) return;
    // Only empty option menus are filled, so entries set by the template are kept.
    if (auto* menu = dynamic_cast<COptionMenu*>(control); menu && menu->getNbEntries() == 0) {
        const auto it = menuEntries().find(control->getTag());
        if (it != menuEntries().end()) {
            for (const std::string& entry : it->second) menu->addEntry(entry.c_str());
        }
    }
    control->remember();
    bound.push_back(control);
    const auto it = values.find(control->getTag());
    // A tag seen for the first time takes this control's default, normalised by its range, or 0
    // when the range is 0.
    if (it == values.end())
        values[control->getTag()] =
            control->getRange() == 0.f ? 0.f : (control->getDefaultValue() - control->getMin()) / control->getRange();
    show(control, values[control->getTag()]);
    if (control->getTag() == kZoomTag) applyZoom(static_cast<int32_t>(std::lround(values[kZoomTag] * 5.f)));
}

void DemoController::onViewRemoved(CFrame*, CView* view) {
    if (auto* control = dynamic_cast<CControl*>(view)) unbind(control);
}

void DemoController::unbind(CControl* control) {
    const auto it = std::find(bound.begin(), bound.end(), control);
    if (it == bound.end()) return;
    bound.erase(it);
    // This releases the reference taken by remember when the control was bound.
    control->forget();
}

}  // namespace Cobalt::UiDemo
