// The plug-in's editor view: the host's IPlugView around the editor controller's frame.
#pragma once

#include "editor/GUIInterfaces.h"
#include "editor/PluginGUI.h"
#include "shell/VST3UpdateHandler.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/smartpointer.h"
#include "public.sdk/source/common/pluginview.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <map>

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
/// It opens the editor controller in the host's X11 window, registers one update handler per
/// bound controller parameter and asks the host for the window size the zoom needs.
class PluginEditor : public Steinberg::CPluginView, public PluginGUI, public IGUIWindowFrame {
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
    /// The stored rectangle; kInvalidArgument for a null rectangle.
    Steinberg::tresult PLUGIN_API getSize(Steinberg::ViewRect* size) override;
    /// Sizes the frame to the host's rectangle and stores it.
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API setFrame(Steinberg::IPlugFrame* frame) override;
    /// The size follows "Scale GUI" only: kResultFalse.
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }
    /// Pushes every proposed rectangle back to the current size; kResultFalse.
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // IGUIWindowFrame
    bool requestWindowSize(double left, double top, double right, double bottom) override;
    bool queryWindowSize(double& left, double& top, double& right, double& bottom) override;
    void setDesignerMode(bool) override {}

    /// Number of update handlers registered with controller parameters.
    size_t handlerCount() const { return updateHandlers.size(); }

protected:
    /// A binding made after the view was attached (its page was built later) gets a handler too.
    void bindingCreated(int32_t tag, ControlBinding& binding) override;

private:
    /// One controller parameter that the editor listens to, with the reference taken on it.
    struct Listening {
        Steinberg::IPtr<Steinberg::Vst::Parameter> parameter;
        Steinberg::IPtr<Steinberg::Vst::Shell::VST3UpdateHandler> handler;
    };

    void addUpdateHandler(Steinberg::Vst::ParamID id, ControlBinding& binding);
    void removeUpdateHandlers();

    std::map<Steinberg::Vst::ParamID, Listening> updateHandlers;
    PluginBase* core;
    Steinberg::Vst::Shell::GUIPluginConnector* editorConnector;
    Steinberg::Vst::Shell::PluginHostConnector* hostConnector;
    Steinberg::Vst::EditController* controller;
    bool opened = false;
};

}  // namespace VSTGUI
