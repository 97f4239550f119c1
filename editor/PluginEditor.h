// The plug-in's editor view: the host's IPlugView around the editor controller's frame.
#pragma once

#include "editor/GUIInterfaces.h"
#include "editor/PluginGUI.h"
#include "editor/PresetBarHost.h"
#include "vst3/VST3UpdateHandler.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "public.sdk/source/common/pluginview.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <map>
#include <memory>

class PluginBase;

namespace Steinberg::Vst {
class EditController;
namespace Shell {
class GUIPluginConnector;
class PluginHostConnector;
}  // namespace Shell
}  // namespace Steinberg::Vst

namespace VSTGUI {

/// The plug view the edit controller hands to the host for "editor" (user-interface thread).
/// It opens the editor controller in the host's X11 window (an XEmbed client), registers one
/// update handler per bound controller parameter and follows the VST3 resize contract: a new
/// size ("Scale GUI", the host's content scale) is asked of the host with IPlugFrame::resizeView,
/// getSize answers the current size until the host calls onSize, and only onSize changes the
/// window, in whole pixels (the size truncated, one rule for the host and the window).
class PluginEditor : public Steinberg::CPluginView,
                     public Steinberg::IPlugViewContentScaleSupport,
                     public PluginGUI,
                     public IGUIWindowFrame,
                     public IPresetBarHost {
public:
    /// The description name the editor reads: "PluginGUI.uidesc".
    static constexpr const char* descriptionResource = "PluginGUI.uidesc";

    /// None of the pointers is owned; the controller gets a reference for the view's lifetime.
    PluginEditor(PluginBase* core, Steinberg::Vst::Shell::GUIPluginConnector* editorConnector,
                 Steinberg::Vst::Shell::PluginHostConnector* hostConnector, Steinberg::Vst::EditController* controller,
                 const std::string& descriptionName = descriptionResource);
    ~PluginEditor() override;

    // IPlugView
    /// kResultTrue for "X11EmbedWindowID", kInvalidArgument for every other type.
    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    /// Opens the editor in `parent` (an X11 window id); kInvalidArgument for other platform types,
    /// otherwise kResultOk, also when the editor cannot be built (the view then stays empty).
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    /// Releases the update handlers and closes the editor.
    Steinberg::tresult PLUGIN_API removed() override;
    /// The current size: the window's while attached, else the size the editor would open at
    /// ("Scale GUI" and the content scale); kInvalidArgument for a null rectangle.
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    /// The host's window has this size: the frame takes it, with the zoom asked for, if any.
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    /// A key the host passes: to the text being typed or the open menu list; kResultTrue only
    /// when one of them used it.
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    /// Losing the host's focus ends typing into a value field.
    Steinberg::tresult PLUGIN_API onFocus(Steinberg::TBool state) override;
    /// The size follows "Scale GUI" only: kResultFalse.
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    /// Pushes every proposed rectangle back to the current size; kResultFalse.
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IPlugViewContentScaleSupport
    /// The host's HiDPI factor (e.g. 1.5, 2): the view becomes that much larger and draws that
    /// much finer, on top of "Scale GUI"; asked of the host like every size. kInvalidArgument for
    /// a factor outside 0.25 … 8.
    Steinberg::tresult PLUGIN_API setContentScaleFactor(ScaleFactor factor) override;

    // IGUIWindowFrame
    /// Asks the host (resizeView) for a window of (0, 0, right, bottom); true when it agreed.
    /// Without a plug frame the view resizes itself.
    bool requestWindowSize(double left, double top, double right, double bottom) override;
    bool queryWindowSize(double& left, double& top, double& right, double& bottom) override;
    void setDesignerMode(bool) override {}

    // IPresetBarHost (PluginEditorPresets.cpp)
    std::vector<FactoryPresetEntry> factoryPresets() const override;
    int currentFactoryPreset() const override;
    /// The program-change parameter set as one edit the host hears; the page shown stays.
    void selectFactoryPreset(int index) override;
    std::vector<std::pair<std::uint32_t, double>> factoryPresetValues(int index) const override;
    double normalizedOf(std::uint32_t id, double plain) const override;
    SoundValues soundValues() const override;
    std::vector<std::uint8_t> componentState() const override;
    std::vector<std::uint8_t> controllerState() const override;
    /// The component's setState and the controller's setState; the page, zoom and bypass are set
    /// back as edits; the host hears restartComponent(kParamValuesChanged). Bytes the component
    /// refuses are undone by loading the state it had.
    std::string restoreState(const std::vector<std::uint8_t>& component,
                             const std::vector<std::uint8_t>& controller) override;
    std::string presetClassId() const override;
    std::string userPresetFolder() const override;
    LevelMeters* levelMeters() const override;
    PresetBarSession& presetBarSession() override;

    /// Number of update handlers registered with controller parameters.
    size_t handlerCount() const { return updateHandlers.size(); }

    // FUnknown: the plug view and its content scale support.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return CPluginView::addRef(); }
    Steinberg::uint32 PLUGIN_API release() override { return CPluginView::release(); }

protected:
    IPresetBarHost* presetBarHost() override { return this; }
    /// A binding made after the view was attached (its page was built later) gets a handler too.
    void bindingCreated(int32_t tag, ControlBinding& binding) override;
    /// The controller's text of the parameter's current value and its units, as hosts show it.
    std::string valueText(int32_t tag) const override;

private:
    /// One controller parameter that the editor listens to, with the reference taken on it.
    struct Listening {
        Steinberg::IPtr<Steinberg::Vst::Parameter> parameter;
        Steinberg::IPtr<Steinberg::Vst::Shell::VST3UpdateHandler> handler;
    };

    void addUpdateHandler(Steinberg::Vst::ParamID id);
    void removeUpdateHandlers();
    /// The size the editor opens at: the controller's "Scale GUI" and the content scale.
    Steinberg::ViewRect openingSize() const;

    std::map<Steinberg::Vst::ParamID, Listening> updateHandlers;
    PluginBase* core;
    Steinberg::Vst::Shell::GUIPluginConnector* editorConnector;
    Steinberg::Vst::Shell::PluginHostConnector* hostConnector;
    Steinberg::Vst::EditController* controller;
    /// The connection that made the XEmbed atoms, held while the view lives (see announceXEmbed).
    std::shared_ptr<void> xembedAtoms;
    bool opened = false;
    /// The preset bar's memory when there is no connector to keep it.
    std::shared_ptr<PresetBarSession> ownPresetBarSession;
    /// Sets a parameter from the editor as one gesture the host hears (plain value).
    void editParameter(Steinberg::Vst::ParamID id, double plain);
};

}  // namespace VSTGUI
