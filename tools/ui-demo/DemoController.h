// The demo's controller: keeps one value per tag and makes every control of a tag follow it.
// A small cousin of the plug-in editor, to exercise the toolkit without a plug-in.
#pragma once

#include "parameters/ControlIds.h"
#include "ui/VSTGUI.h"

#include <functional>
#include <map>
#include <vector>

namespace Cobalt::UiDemo {

class DemoController : public VSTGUI::IController,
                       public VSTGUI::IViewAddedRemovedObserver,
                       public VSTGUI::VSTGUIEditorInterface {
public:
    /// The editor's tags the demo acts on: the page selector, the zoom menu and "Write Preset".
    static constexpr int32_t kPageTag = controlID::m_uVIEW;
    static constexpr int32_t kZoomTag = controlID::SCALE_GUI_SIZE;
    static constexpr int32_t kWritePresetTag = controlID::WRITE_PRESET_FILE;

    explicit DemoController(VSTGUI::UIDescription* description);
    ~DemoController() override;

    /// Builds the "Editor" template into a new frame (one reference for the caller).
    VSTGUI::CFrame* createFrame();
    /// Sets a tag's value (normalised) as the host would, updating its controls.
    void setNormalized(int32_t tag, float normalized);
    float getNormalized(int32_t tag) const;
    /// Sets a tag's value in the units of its first control's range (e.g. a page index).
    void setPlain(int32_t tag, float plain);
    double getZoom() const { return zoom; }
    /// Called with the new window size (pixels) when the zoom changes.
    std::function<void(double, double)> onSizeRequest;

    void valueChanged(VSTGUI::CControl* control) override;
    void controlTagWillChange(VSTGUI::CControl* control) override;
    void controlTagDidChange(VSTGUI::CControl* control) override;
    void onViewAdded(VSTGUI::CFrame*, VSTGUI::CView*) override {}
    void onViewRemoved(VSTGUI::CFrame* frame, VSTGUI::CView* view) override;
    int32_t getKnobMode() const override { return VSTGUI::kLinearMode; }

private:
    void unbind(VSTGUI::CControl* control);
    void show(VSTGUI::CControl* control, float normalized);
    void spread(int32_t tag, float normalized, VSTGUI::CControl* source);
    void applyZoom(int32_t index);

    VSTGUI::SharedPointer<VSTGUI::UIDescription> description;
    std::map<int32_t, float> values;
    std::vector<VSTGUI::CControl*> bound;
    VSTGUI::CPoint templateSize{890., 525.};
    double zoom{1.};
};

}  // namespace Cobalt::UiDemo
