/*
 * Connects the editor to the plug-in core and the edit controller. Custom views and
 * sub-controllers live in two name-keyed maps of CustomViewController wrappers. Attaching creates
 * or reuses the wrapper for a name, points it at the view and hands the wrapper, not the view, to
 * the core in a CoreMessage. Detaching and editorClosing clear the wrapper's view, after which
 * calls through it are dropped. Parameter moves reach the core first and then the controller.
 */
#include "vst3/GUIPluginConnector.h"

#include "shell/PluginBase.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg::Vst::Shell {

// Each forwarding call does nothing while no view is set, as after a detach or editorClosing.
void CustomViewController::refreshView() {
    if (view) view->refreshView();
}

void CustomViewController::pushValue(double value) {
    if (view) view->pushValue(value);
}

void CustomViewController::deliverMessage(void* message) {
    if (view) view->deliverMessage(message);
}

GUIPluginConnector::GUIPluginConnector(PluginBase* pluginCore, EditController* editController)
    : core(pluginCore), controller(editController) {}

GUIPluginConnector::~GUIPluginConnector() = default;

// Returns the core's answer, or false without a core. Editor notices pass no wrapper and an empty
// name.
bool GUIPluginConnector::sendToCore(std::uint32_t kind, CustomViewController* viewController, const std::string& name) {
    if (!core) return false;
    CoreMessage message;
    message.kind = kind;
    message.inputData = viewController;
    message.inputText = name;
    return core->handleMessage(message);
}

bool GUIPluginConnector::attachTo(ControllerMap& map, const std::string& name, ICustomView* view, std::uint32_t kind) {
    // map[name] inserts a null entry for a new name. Attaching again under an existing name keeps
    // the same wrapper, so a pointer the core got earlier now forwards to the new view. Wrappers
    // are never erased here, so that pointer stays valid while the connector lives.
    auto& entry = map[name];
    if (!entry) entry = std::make_unique<CustomViewController>();
    entry->setView(view);
    return sendToCore(kind, entry.get(), name);
}

bool GUIPluginConnector::detachFrom(ControllerMap& map, ICustomView* view, std::uint32_t kind) {
    // Only the first wrapper showing this view is cleared and reported, and the detach message
    // carries no name. The wrapper stays in the map for a later attach. False when no wrapper
    // holds the view.
    for (auto& [name, entry] : map) {
        if (entry->getView() != view) continue;
        entry->setView(nullptr);
        return sendToCore(kind, entry.get());
    }
    return false;
}

bool GUIPluginConnector::attachCustomView(const std::string& name, ICustomView* view) {
    return attachTo(customViews, name, view, messageAttachCustomView);
}

bool GUIPluginConnector::detachCustomView(ICustomView* view) {
    return detachFrom(customViews, view, messageDetachCustomView);
}

bool GUIPluginConnector::attachSubController(const std::string& name, ICustomView* view) {
    return attachTo(subControllers, name, view, messageAttachSubController);
}

bool GUIPluginConnector::detachSubController(ICustomView* view) {
    return detachFrom(subControllers, view, messageDetachSubController);
}

bool GUIPluginConnector::editorOpened() { return sendToCore(messageEditorOpened); }

bool GUIPluginConnector::editorClosing() {
    if (!core) return false;
    // Views are cleared before the core hears of the closing, so any call the core makes through a
    // wrapper from here on is dropped. Without a core nothing is cleared.
    for (auto& entry : customViews) entry.second->setView(nullptr);
    for (auto& entry : subControllers) entry.second->setView(nullptr);
    return sendToCore(messageEditorClosing);
}

bool GUIPluginConnector::editorTimerTick() {
    // The shell's action runs before the core sees the tick.
    if (timerTickAction) timerTickAction();
    return sendToCore(messageEditorTimerTick);
}

void GUIPluginConnector::editorParameterChanged(std::uint32_t controlID, double plainValue, double normalizedValue) {
    // The core gets the plain value. The controller gets the normalized one: setParamNormalized
    // updates its own copy and performEdit reports the change to the host.
    if (core) core->editorChangedParameter(controlID, plainValue);
    if (controller) {
        controller->setParamNormalized(controlID, normalizedValue);
        controller->performEdit(controlID, normalizedValue);
    }
}

void GUIPluginConnector::beginParameterEdit(std::uint32_t controlID) {
    if (controller) controller->beginEdit(controlID);
}

void GUIPluginConnector::endParameterEdit(std::uint32_t controlID) {
    if (controller) controller->endEdit(controlID);
}

double GUIPluginConnector::normalizedValueOf(std::uint32_t controlID) {
    if (!controller) return 0.0;
    Parameter* parameter = controller->getParameterObject(controlID);
    return parameter ? parameter->getNormalized() : 0.0;
}

double GUIPluginConnector::plainValueOf(std::uint32_t controlID) {
    if (!controller) return 0.0;
    Parameter* parameter = controller->getParameterObject(controlID);
    // An unknown ID or a missing controller gives 0.0, the same as a real value of 0.
    return parameter ? parameter->toPlain(parameter->getNormalized()) : 0.0;
}

}  // namespace Steinberg::Vst::Shell
