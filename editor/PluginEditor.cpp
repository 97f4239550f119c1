#include "editor/PluginEditor.h"

#include "editor/RunLoopAdapter.h"
#include "shell/GUIPluginConnector.h"
#include "shell/PluginBase.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cstring>

namespace VSTGUI {

using namespace Steinberg;
using namespace Steinberg::Vst;

PluginEditor::PluginEditor(PluginBase* pluginCore, Shell::GUIPluginConnector* guiConnector,
                           Shell::PluginHostConnector* pluginHostConnector, EditController* editController,
                           const std::string& descriptionResourceName)
    : CPluginView(nullptr),
      PluginGUI(descriptionResourceName),
      core(pluginCore),
      editorConnector(guiConnector),
      hostConnector(pluginHostConnector),
      controller(editController) {
    if (controller) controller->addRef();
    // Hosts size their window from getSize before attaching: offer the template's size.
    rect = ViewRect(0, 0, static_cast<int32>(getTemplateSize().x), static_cast<int32>(getTemplateSize().y));
}

PluginEditor::~PluginEditor() {
    if (opened) {
        removeUpdateHandlers();
        close();
    }
    if (controller) controller->release();
}

tresult PLUGIN_API PluginEditor::isPlatformTypeSupported(FIDString type) {
    return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kInvalidArgument;
}

tresult PLUGIN_API PluginEditor::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultTrue) return kInvalidArgument;
    if (opened) return kResultFalse;

    std::vector<PluginParameter*> copies;
    if (core) copies = core->copyParameters();
    // The toolkit runs its window events and timers on the host's run loop.
    SharedPointer<X11::IRunLoop> runLoop;
    Linux::IRunLoop* hostLoop = nullptr;
    if (plugFrame &&
        plugFrame->queryInterface(Linux::IRunLoop::iid, reinterpret_cast<void**>(&hostLoop)) == kResultOk && hostLoop) {
        runLoop = VSTGUI::owned(new RunLoopAdapter(hostLoop));
        hostLoop->release();
    }
    if (open("Editor", parent, core ? &copies : nullptr, PlatformType::kDefaultNative, editorConnector, runLoop)) {
        if (controller) {
            for (int32 i = 0; i < controller->getParameterCount(); ++i) {
                ParameterInfo info{};
                if (controller->getParameterInfo(i, info) != kResultOk) continue;
                if (ControlBinding* binding = findBinding(static_cast<int32_t>(info.id)))
                    addUpdateHandler(info.id, *binding);
            }
        }
        opened = true;
        attachWindowFrame(this);
        CPluginView::attached(parent, type);
        rect = ViewRect(0, 0, static_cast<int32>(getFrame()->getWidth()), static_cast<int32>(getFrame()->getHeight()));
        if (plugFrame) {
            ViewRect wanted = rect;
            plugFrame->resizeView(this, &wanted);
        }
    }
    for (PluginParameter* copy : copies) delete copy;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::removed() {
    removeUpdateHandlers();
    close();
    opened = false;
    return CPluginView::removed();
}

void PluginEditor::bindingCreated(int32_t tag, ControlBinding& binding) {
    if (opened) addUpdateHandler(static_cast<ParamID>(tag), binding);
}

void PluginEditor::addUpdateHandler(ParamID id, ControlBinding& binding) {
    if (controller == nullptr || updateHandlers.count(id) != 0) return;
    Parameter* parameter = controller->getParameterObject(id);
    if (parameter == nullptr) return;
    Listening listening{parameter, Steinberg::owned(new Shell::VST3UpdateHandler(&binding, controller, id))};
    parameter->addDependent(listening.handler);
    updateHandlers.emplace(id, std::move(listening));
}

void PluginEditor::removeUpdateHandlers() {
    for (auto& [id, listening] : updateHandlers) listening.parameter->removeDependent(listening.handler);
    updateHandlers.clear();
}

tresult PLUGIN_API PluginEditor::getSize(ViewRect* size) {
    if (size == nullptr) return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::onSize(ViewRect* newSize) {
    if (newSize == nullptr) return kInvalidArgument;
    if (CFrame* shown = getFrame()) shown->setSize(newSize->getWidth(), newSize->getHeight());
    rect = *newSize;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::setFrame(IPlugFrame* hostFrame) {
    plugFrame = hostFrame;
    return kResultOk;
}

tresult PLUGIN_API PluginEditor::checkSizeConstraint(ViewRect* proposed) {
    if (proposed) {
        proposed->right = rect.right;
        proposed->bottom = rect.bottom;
    }
    return kResultFalse;
}

bool PluginEditor::requestWindowSize(double, double, double right, double bottom) {
    rect = ViewRect(0, 0, static_cast<int32>(right), static_cast<int32>(bottom));
    if (plugFrame) {
        ViewRect wanted = rect;
        plugFrame->resizeView(this, &wanted);
    }
    return true;
}

bool PluginEditor::queryWindowSize(double& left, double& top, double& right, double& bottom) {
    left = 0.;
    top = 0.;
    right = rect.getWidth();
    bottom = rect.getHeight();
    return true;
}

}  // namespace VSTGUI
