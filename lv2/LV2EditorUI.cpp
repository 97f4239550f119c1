// The LV2 user interface: the same editor as the VST3 build's, in the host's X11 window, talking to
// the plug-in only through its ports and atoms (a host may run it in another process).
//
// The editor works on a controller and a core of its own here: the core (never processing audio)
// holds the parameter table and the user cabinets the editor shows, the controller the parameter
// objects. A control the editor moves goes to the plug-in as the port's plain value; a port value
// the host reports comes back to the controller, and to the core for the read-only outputs. An
// impulse file the cabinets page loads is sent to the plug-in as a patch:Set of its path, which the
// plug-in loads on its worker. The host's idle calls run the editor's timers and window events.
#include "lv2/LV2Ports.h"
#include "parameters/HostParameters.h"
#include "parameters/PluginParameter.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/CoreFactory.h"
#include "shell/PluginBase.h"
#include "vst3/EditorFactory.h"
#include "vst3/GUIPluginConnector.h"
#include "vst3/PluginHostConnector.h"

#include "base/source/updatehandler.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <lv2/atom/forge.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

/// The editor's host frame: its run loop (served from the host's idle calls) and its window size
/// (asked of the host through ui:resize).
class UIFrame final : public IPlugFrame, public Linux::IRunLoop {
public:
    explicit UIFrame(const LV2UI_Resize* hostResize) : resize(hostResize) {}

    tresult PLUGIN_API resizeView(IPlugView* view, ViewRect* size) override {
        if (!view || !size) return kInvalidArgument;
        if (resize) resize->ui_resize(resize->handle, size->getWidth(), size->getHeight());
        view->onSize(size);
        return kResultTrue;
    }

    tresult PLUGIN_API registerEventHandler(Linux::IEventHandler* handler, Linux::FileDescriptor fd) override {
        if (!handler) return kInvalidArgument;
        handlers.push_back({handler, fd});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterEventHandler(Linux::IEventHandler* handler) override {
        handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                      [handler](const Handler& entry) { return entry.handler == handler; }),
                       handlers.end());
        return kResultOk;
    }
    tresult PLUGIN_API registerTimer(Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override {
        if (!handler) return kInvalidArgument;
        const auto interval = std::chrono::milliseconds(std::max<Linux::TimerInterval>(milliseconds, 1));
        timers.push_back({handler, interval, Clock::now() + interval});
        return kResultOk;
    }
    tresult PLUGIN_API unregisterTimer(Linux::ITimerHandler* handler) override {
        timers.erase(std::remove_if(timers.begin(), timers.end(),
                                    [handler](const Timer& entry) { return entry.handler == handler; }),
                     timers.end());
        return kResultOk;
    }

    /// One idle call of the host: the window events that wait, then the timers that are due.
    void serve() {
        std::vector<pollfd> descriptors;
        for (const Handler& entry : handlers) descriptors.push_back({entry.fd, POLLIN, 0});
        if (!descriptors.empty() && poll(descriptors.data(), descriptors.size(), 0) > 0) {
            const std::vector<Handler> ready = handlers;  // a handler may unregister itself
            for (std::size_t i = 0; i < descriptors.size() && i < ready.size(); ++i)
                if (descriptors[i].revents & POLLIN) ready[i].handler->onFDIsSet(ready[i].fd);
        }
        const auto now = Clock::now();
        std::vector<Linux::ITimerHandler*> due;
        for (Timer& timer : timers)
            if (timer.due <= now) {
                due.push_back(timer.handler);
                timer.due = now + timer.interval;
            }
        for (Linux::ITimerHandler* handler : due)
            if (std::any_of(timers.begin(), timers.end(), [handler](const Timer& t) { return t.handler == handler; }))
                handler->onTimer();
    }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (!object) return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(iid, IPlugFrame::iid) || FUnknownPrivate::iidEqual(iid, FUnknown::iid)) {
            *object = static_cast<IPlugFrame*>(this);
        } else if (FUnknownPrivate::iidEqual(iid, Linux::IRunLoop::iid)) {
            *object = static_cast<Linux::IRunLoop*>(this);
        } else {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }
    // Owned by the UI instance, which outlives every reference the editor takes.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    using Clock = std::chrono::steady_clock;
    struct Handler {
        Linux::IEventHandler* handler;
        int fd;
    };
    struct Timer {
        Linux::ITimerHandler* handler;
        Clock::duration interval;
        Clock::time_point due;
    };
    const LV2UI_Resize* resize;
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

/// The editor's controller: the parameter objects of the table, edits sent to the plug-in's ports.
class UIController final : public Vst::EditController, public Vst::IComponentHandler {
public:
    UIController(PluginBase& uiCore, LV2UI_Write_Function hostWrite, LV2UI_Controller hostController)
        : core(uiCore), write(hostWrite), writeController(hostController) {
        for (const lv2ports::ControlPort& port : lv2ports::controlPorts(core)) {
            parameters.addParameter(Vst::createHostParameter(*port.parameter));
            portOfId[port.parameter->getControlID()] = port.index;
        }
        setComponentHandler(this);
    }

    /// A port value the host reports: shown by the editor's controls.
    void portChanged(std::uint32_t portIndex, float value) {
        for (const auto& [id, index] : portOfId) {
            if (index != portIndex) continue;
            Vst::Parameter* parameter = getParameterObject(id);
            PluginParameter* coreParameter = core.findParameter(id);
            if (!parameter || !coreParameter || !std::isfinite(value)) return;
            coreParameter->setPlainValue(value);
            if (coreParameter->isOutput()) coreParameter->writeBoundVariable();
            Vst::EditController::setParamNormalized(id, parameter->toNormalized(value));
            return;
        }
    }

    // IComponentHandler: the editor's edits.
    tresult PLUGIN_API beginEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit(Vst::ParamID id, Vst::ParamValue normalized) override {
        const auto port = portOfId.find(id);
        Vst::Parameter* parameter = getParameterObject(id);
        if (port == portOfId.end() || !parameter) return kResultFalse;
        const float plain = static_cast<float>(parameter->toPlain(normalized));
        core.storePlainValue(id, plain);
        write(writeController, port->second, sizeof plain, 0, &plain);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit(Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID iid, void** object) override {
        if (FUnknownPrivate::iidEqual(iid, Vst::IComponentHandler::iid)) {
            addRef();
            *object = static_cast<Vst::IComponentHandler*>(this);
            return kResultOk;
        }
        return Vst::EditController::queryInterface(iid, object);
    }
    uint32 PLUGIN_API addRef() override { return Vst::EditController::addRef(); }
    uint32 PLUGIN_API release() override { return Vst::EditController::release(); }

private:
    PluginBase& core;
    LV2UI_Write_Function write;
    LV2UI_Controller writeController;
    std::map<Vst::ParamID, std::uint32_t> portOfId;
};

/// One open user interface.
class EditorUI {
public:
    static EditorUI* create(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features) {
        void* parent = const_cast<void*>(findFeature(features, LV2_UI__parent));
        auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map)));
        if (!parent || !map) return nullptr;
        std::unique_ptr<EditorUI> ui(new EditorUI(
            write, controller, map, static_cast<const LV2UI_Resize*>(findFeature(features, LV2_UI__resize))));
        if (!ui->core) return nullptr;
        if (!ui->open(reinterpret_cast<Window>(parent), widget)) return nullptr;
        return ui.release();
    }

    ~EditorUI() {
        if (view) {
            view->removed();
            view->setFrame(nullptr);
            view->release();
        }
        // The controller is its own component handler: let go of that reference first, or the two
        // keep each other (and every parameter object) alive.
        if (controllerObject) {
            controllerObject->setComponentHandler(nullptr);
            controllerObject->release();
        }
        if (display) XCloseDisplay(display);
    }

    void portEvent(std::uint32_t portIndex, std::uint32_t size, std::uint32_t format, const void* buffer) {
        if (format == 0 && size == sizeof(float) && buffer)
            controllerObject->portChanged(portIndex, *static_cast<const float*>(buffer));
    }

    int idle() {
        frame.serve();
        sendLoadedImpulses();
        return 0;
    }

private:
    EditorUI(LV2UI_Write_Function hostWrite, LV2UI_Controller hostController, LV2_URID_Map* uridMap,
             const LV2UI_Resize* resize)
        : write(hostWrite), writeController(hostController), map(uridMap), frame(resize) {
        core = createPluginCore();
        if (!core) return;
        // The controller's parameters tell the editor's controls of changes through the update handler.
        UpdateHandler::instance();
        controllerObject = new UIController(*core, write, writeController);
        editorConnector = std::make_unique<Vst::Shell::GUIPluginConnector>(core.get(), controllerObject);
        hostConnector = std::make_unique<Vst::Shell::PluginHostConnector>(controllerObject);
        core->setHostConnector(hostConnector.get());
    }

    bool open(Window parent, LV2UI_Widget* widget) {
        view = createPluginEditor(core.get(), editorConnector.get(), hostConnector.get(), controllerObject);
        if (!view) return false;
        view->setFrame(&frame);
        ViewRect size;
        view->getSize(&size);
        frame.resizeView(view, &size);
        if (view->attached(reinterpret_cast<void*>(parent), kPlatformTypeX11EmbedWindowID) != kResultOk) return false;
        // The widget is the editor's own window, the child the view made in the host's window.
        display = XOpenDisplay(nullptr);
        Window child = 0;
        if (display) {
            Window root = 0, parentOfParent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (XQueryTree(display, parent, &root, &parentOfParent, &children, &count) && count > 0)
                child = children[count - 1];
            if (children) XFree(children);
        }
        *widget = reinterpret_cast<LV2UI_Widget>(child ? child : parent);
        if (ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess())
            for (int side = 0; side < 2; ++side) sentPath[side] = impulses->cabinetImpulseView(side).path;
        return true;
    }

    /// A file the cabinets page loaded (into this interface's core) goes to the plug-in's worker.
    void sendLoadedImpulses() {
        ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess();
        if (!impulses || impulses->cabinetImpulseGeneration() == seenGeneration) return;
        seenGeneration = impulses->cabinetImpulseGeneration();
        for (int side = 0; side < 2; ++side) {
            const CabinetImpulseView shown = impulses->cabinetImpulseView(side);
            if (!shown.loaded || shown.path.empty() || shown.path == sentPath[side]) continue;
            sentPath[side] = shown.path;
            std::uint8_t buffer[8192];
            LV2_Atom_Forge forge;
            lv2_atom_forge_init(&forge, map);
            lv2_atom_forge_set_buffer(&forge, buffer, sizeof buffer);
            LV2_Atom_Forge_Frame object;
            const std::string key = std::string(lv2ports::propertyPrefix) + lv2ports::userCabinetKeys[side];
            auto* atom = reinterpret_cast<LV2_Atom*>(
                lv2_atom_forge_object(&forge, &object, 0, map->map(map->handle, LV2_PATCH__Set)));
            lv2_atom_forge_key(&forge, map->map(map->handle, LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, map->map(map->handle, key.c_str()));
            lv2_atom_forge_key(&forge, map->map(map->handle, LV2_PATCH__value));
            lv2_atom_forge_path(&forge, shown.path.c_str(), static_cast<std::uint32_t>(shown.path.size() + 1));
            lv2_atom_forge_pop(&forge, &object);
            if (!atom) continue;
            write(writeController, lv2ports::events, lv2_atom_total_size(atom),
                  map->map(map->handle, LV2_ATOM__eventTransfer), atom);
        }
    }

    LV2UI_Write_Function write;
    LV2UI_Controller writeController;
    LV2_URID_Map* map;
    UIFrame frame;
    std::unique_ptr<PluginBase> core;
    UIController* controllerObject = nullptr;
    std::unique_ptr<Vst::Shell::GUIPluginConnector> editorConnector;
    std::unique_ptr<Vst::Shell::PluginHostConnector> hostConnector;
    IPlugView* view = nullptr;
    Display* display = nullptr;
    std::uint32_t seenGeneration = 0;
    std::string sentPath[2];
};

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char*, const char*, LV2UI_Write_Function write,
                         LV2UI_Controller controller, LV2UI_Widget* widget, const LV2_Feature* const* features) {
    try {
        return EditorUI::create(write, controller, widget, features);
    } catch (...) {
        return nullptr;
    }
}

void cleanup(LV2UI_Handle ui) { delete static_cast<EditorUI*>(ui); }

void portEvent(LV2UI_Handle ui, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    static_cast<EditorUI*>(ui)->portEvent(port, size, format, buffer);
}

int idle(LV2UI_Handle ui) { return static_cast<EditorUI*>(ui)->idle(); }

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    return nullptr;
}

const std::string uiURI = std::string(lv2ports::propertyPrefix) + "ui";
const LV2UI_Descriptor descriptor = {uiURI.c_str(), instantiate, cleanup, portEvent, extensionData};

}  // namespace

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &descriptor : nullptr;
}
