// The LV2 user interface: the same editor as the VST3 build's, in the host's X11 window, talking to
// the plug-in only through its ports and atoms (a host may run it in another process).
//
// The editor works on a controller and a core of its own here: the core (never processing audio)
// holds the parameter table and the user cabinets the editor shows, the controller the parameter
// objects. A control the editor moves goes to the plug-in as the port's plain value; a port value
// the host reports comes back to the controller, and to the core for the read-only outputs. An
// impulse or capture file the cabinets or captures page loads is sent to the plug-in as a patch:Set
// of its path, which the plug-in loads on its worker; the files the plug-in holds come back the same
// way on its notify port and are loaded here too, so the pages and the saved presets show them. The
// meter ports feed the preset bar's meters and clip light. A preset the bar chooses (factory or the
// player's) is applied to this core and written to the plug-in port by port. The host's idle calls
// run the editor's timers and window events.
#include "lv2/LV2Ports.h"
#include "parameters/ControlIds.h"
#include "parameters/HostParameters.h"
#include "parameters/PluginParameter.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/CaptureAccess.h"
#include "shell/CoreFactory.h"
#include "shell/LevelMeters.h"
#include "shell/PluginBase.h"
#include "shell/ProjectState.h"
#include "vst3/EditorFactory.h"
#include "vst3/GUIPluginConnector.h"
#include "vst3/HostStream.h"
#include "vst3/PluginHostConnector.h"

#include "base/source/updatehandler.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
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

/// The plug-in's settings as the preset bar saves and loads them: the project state of the interface's
/// core (which mirrors the plug-in's ports and files); loading one writes every port it changes.
class UIComponent final : public Vst::IComponent {
public:
    using Apply = std::function<void()>;
    UIComponent(PluginBase& uiCore, Apply afterLoad) : core(uiCore), applied(std::move(afterLoad)) {}

    tresult PLUGIN_API getState(IBStream* state) override {
        if (!state) return kResultFalse;
        Vst::Shell::HostStream stream(state);
        return cobalt::shell::writeProjectState(&stream, core, false) ? kResultOk : kResultFalse;
    }
    tresult PLUGIN_API setState(IBStream* state) override {
        if (!state) return kInvalidArgument;
        bool bypassed = false;
        const auto store = [](PluginParameter& parameter, double value) { parameter.setPlainValue(value); };
        Vst::Shell::HostStream stream(state);
        const cobalt::shell::ChunkRead read = cobalt::shell::readProjectState(&stream, core, store, bypassed);
        // The caller loads the state it had back when this one is refused.
        if (read == cobalt::shell::ChunkRead::missingHeader || read == cobalt::shell::ChunkRead::truncatedValues)
            return kResultFalse;
        applied();
        return kResultOk;
    }

    tresult PLUGIN_API initialize(FUnknown*) override { return kResultOk; }
    tresult PLUGIN_API terminate() override { return kResultOk; }
    tresult PLUGIN_API getControllerClassId(TUID) override { return kNotImplemented; }
    tresult PLUGIN_API setIoMode(Vst::IoMode) override { return kNotImplemented; }
    int32 PLUGIN_API getBusCount(Vst::MediaType, Vst::BusDirection) override { return 0; }
    tresult PLUGIN_API getBusInfo(Vst::MediaType, Vst::BusDirection, int32, Vst::BusInfo&) override {
        return kInvalidArgument;
    }
    tresult PLUGIN_API getRoutingInfo(Vst::RoutingInfo&, Vst::RoutingInfo&) override { return kNotImplemented; }
    tresult PLUGIN_API activateBus(Vst::MediaType, Vst::BusDirection, int32, TBool) override { return kNotImplemented; }
    tresult PLUGIN_API setActive(TBool) override { return kResultOk; }

    tresult PLUGIN_API queryInterface(const TUID interfaceId, void** object) override {
        if (!object) return kInvalidArgument;
        if (FUnknownPrivate::iidEqual(interfaceId, Vst::IComponent::iid) ||
            FUnknownPrivate::iidEqual(interfaceId, FUnknown::iid)) {
            *object = static_cast<Vst::IComponent*>(this);
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // Owned by the controller, which outlives every reference the editor takes.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    PluginBase& core;
    Apply applied;
};

/// The editor's controller: the parameter objects of the table, edits sent to the plug-in's ports.
class UIController final : public Vst::EditController, public Vst::IComponentHandler {
public:
    UIController(PluginBase& uiCore, LV2UI_Write_Function hostWrite, LV2UI_Controller hostController)
        : core(uiCore),
          write(hostWrite),
          writeController(hostController),
          component(uiCore, [this] { writeCoreValues(); }) {
        for (const lv2ports::ControlPort& port : lv2ports::controlPorts(core)) {
            parameters.addParameter(Vst::createHostParameter(*port.parameter));
            portOfId[port.parameter->getControlID()] = port.index;
        }
        // The preset bar chooses factory presets through the program change, as in the VST3 build.
        if (Vst::Parameter* presets = Vst::createPresetChangeParameter(core)) parameters.addParameter(presets);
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
        if (id == controlID::PROGRAM_CHANGE) return choosePreset(normalized);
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
        if (FUnknownPrivate::iidEqual(iid, Vst::IComponent::iid)) return component.queryInterface(iid, object);
        return Vst::EditController::queryInterface(iid, object);
    }
    uint32 PLUGIN_API addRef() override { return Vst::EditController::addRef(); }
    uint32 PLUGIN_API release() override { return Vst::EditController::release(); }

private:
    /// A factory preset: its values into this core, the controls and the plug-in's ports.
    tresult choosePreset(Vst::ParamValue normalized) {
        Vst::Parameter* presets = getParameterObject(controlID::PROGRAM_CHANGE);
        const PresetInfo* preset =
            presets ? core.getPreset(static_cast<std::uint32_t>(presets->toPlain(normalized))) : nullptr;
        if (!preset) return kResultFalse;
        for (const PresetValue& value : preset->presetParameters) core.storePlainValue(value.controlID, value.value);
        writeCoreValues();
        return kResultOk;
    }

public:
    /// The plug-in's state, as it sent it: into this core and the editor's controls (the ports hold
    /// its values already, so nothing is written to them).
    void showState(cobalt::shell::ByteStream* state) {
        bool bypassed = false;
        const auto store = [](PluginParameter& parameter, double value) { parameter.setPlainValue(value); };
        cobalt::shell::readProjectState(state, core, store, bypassed);
        for (const auto& [id, index] : portOfId) {
            Vst::Parameter* parameter = getParameterObject(id);
            PluginParameter* coreParameter = core.findParameter(id);
            if (parameter && coreParameter && !coreParameter->isOutput())
                Vst::EditController::setParamNormalized(id, parameter->toNormalized(coreParameter->getPlainValue()));
        }
    }

private:
    /// Every control of this core to the editor's controls and, where it differs from what was last
    /// written or reported, to the plug-in's port.
    void writeCoreValues() {
        for (const auto& [id, index] : portOfId) {
            Vst::Parameter* parameter = getParameterObject(id);
            PluginParameter* coreParameter = core.findParameter(id);
            if (!parameter || !coreParameter || coreParameter->isOutput()) continue;
            const double plain = coreParameter->getPlainValue();
            const double normalized = parameter->toNormalized(plain);
            if (normalized == parameter->getNormalized()) continue;
            Vst::EditController::setParamNormalized(id, normalized);
            const float value = static_cast<float>(plain);
            write(writeController, index, sizeof value, 0, &value);
        }
    }

    PluginBase& core;
    LV2UI_Write_Function write;
    LV2UI_Controller writeController;
    std::map<Vst::ParamID, std::uint32_t> portOfId;
    UIComponent component;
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
        if (!buffer) return;
        if (portIndex >= firstTailPort && portIndex < firstTailPort + lv2ports::tailPortCount) {
            const std::uint32_t offset = portIndex - firstTailPort;
            if (offset == lv2ports::notifyOffset && format == eventTransfer && size >= sizeof(LV2_Atom))
                fileReported(static_cast<const LV2_Atom*>(buffer));
            else if (offset != lv2ports::notifyOffset && format == 0 && size == sizeof(float))
                levelReported(offset, *static_cast<const float*>(buffer));
            return;
        }
        if (format == 0 && size == sizeof(float))
            controllerObject->portChanged(portIndex, *static_cast<const float*>(buffer));
    }

    int idle() {
        frame.serve();
        sendLoadedFiles();
        return 0;
    }

private:
    EditorUI(LV2UI_Write_Function hostWrite, LV2UI_Controller hostController, LV2_URID_Map* uridMap,
             const LV2UI_Resize* resize)
        : write(hostWrite), writeController(hostController), map(uridMap), frame(resize) {
        core = createPluginCore();
        if (!core) return;
        firstTailPort = lv2ports::firstTailPort(*core);
        eventTransfer = map->map(map->handle, LV2_ATOM__eventTransfer);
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
        for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) sentPath[slot] = shownPath(slot);
        seenGeneration = generation();
        // The plug-in answers with the files it holds.
        sendMessage(LV2_PATCH__Get, -1, {});
        return true;
    }

    /// A slot's file as this interface's core holds it (empty when none).
    std::string shownPath(int slot) const {
        if (slot < lv2ports::captureLeftSlot) {
            ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess();
            const CabinetImpulseView shown = impulses ? impulses->cabinetImpulseView(slot) : CabinetImpulseView{};
            return shown.loaded ? shown.path : std::string();
        }
        ICaptureAccess* captures = core->captureAccess();
        const CaptureView shown = captures ? captures->captureView(slot - lv2ports::captureLeftSlot) : CaptureView{};
        return shown.loaded ? shown.path : std::string();
    }

    /// Changes with every file or message of either page.
    std::uint64_t generation() const {
        ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess();
        ICaptureAccess* captures = core->captureAccess();
        return (std::uint64_t{impulses ? impulses->cabinetImpulseGeneration() : 0u} << 32) |
               (captures ? captures->captureGeneration() : 0u);
    }

    /// A file the cabinets or captures page loaded (into this interface's core) goes to the plug-in's worker.
    void sendLoadedFiles() {
        if (generation() == seenGeneration) return;
        seenGeneration = generation();
        for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) {
            const std::string shown = shownPath(slot);
            if (shown.empty() || shown == sentPath[slot]) continue;
            sentPath[slot] = shown;
            sendMessage(LV2_PATCH__Set, slot, shown);
        }
    }

    /// A patch:Set of a slot's path (slot >= 0), or a patch:Get (slot < 0), to the plug-in's events port.
    void sendMessage(const char* kind, int slot, const std::string& path) {
        std::vector<std::uint8_t> buffer(path.size() + 512);
        LV2_Atom_Forge forge;
        lv2_atom_forge_init(&forge, map);
        lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame object;
        auto* atom =
            reinterpret_cast<LV2_Atom*>(lv2_atom_forge_object(&forge, &object, 0, map->map(map->handle, kind)));
        if (slot >= 0) {
            const std::string key = std::string(lv2ports::propertyPrefix) + lv2ports::fileSlotKey(slot);
            lv2_atom_forge_key(&forge, map->map(map->handle, LV2_PATCH__property));
            lv2_atom_forge_urid(&forge, map->map(map->handle, key.c_str()));
            lv2_atom_forge_key(&forge, map->map(map->handle, LV2_PATCH__value));
            lv2_atom_forge_path(&forge, path.c_str(), static_cast<std::uint32_t>(path.size() + 1));
        }
        lv2_atom_forge_pop(&forge, &object);
        if (atom) write(writeController, lv2ports::events, lv2_atom_total_size(atom), eventTransfer, atom);
    }

    /// A file the plug-in reports it holds: loaded into this core too when it shows another, so the
    /// pages show what plays and a saved preset embeds it. A file it reports refused is read here as
    /// well, so the page shows the reason (naming the file).
    void fileReported(const LV2_Atom* atom) {
        if (atom->type != map->map(map->handle, LV2_ATOM__Object)) return;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(atom);
        if (object->body.otype == ownURID(lv2ports::statePieceType)) {
            statePieceReported(object);
            return;
        }
        const bool refused = object->body.otype == map->map(map->handle, LV2_PATCH__Error);
        if (!refused && object->body.otype != map->map(map->handle, LV2_PATCH__Set)) return;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, map->map(map->handle, LV2_PATCH__property), &property,
                            map->map(map->handle, LV2_PATCH__value), &value, 0);
        if (!property || property->type != map->map(map->handle, LV2_ATOM__URID) || !value ||
            value->type != map->map(map->handle, LV2_ATOM__Path) || value->size == 0)
            return;
        const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
        const char* text = reinterpret_cast<const char*>(value + 1);
        const std::string path(text, strnlen(text, value->size));
        for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) {
            const std::string uri = std::string(lv2ports::propertyPrefix) + lv2ports::fileSlotKey(slot);
            if (key != map->map(map->handle, uri.c_str()) || path.empty()) continue;
            // A file the plug-in refused is read here too: the page gives the reason, the side stays.
            if (!refused && path == shownPath(slot)) continue;
            if (!refused) sentPath[slot] = path;  // it came from the plug-in: nothing to send back
            if (slot < lv2ports::captureLeftSlot) {
                if (ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess())
                    impulses->loadCabinetImpulse(slot, path);
            } else if (ICaptureAccess* captures = core->captureAccess()) {
                captures->loadCapture(slot - lv2ports::captureLeftSlot, path);
            }
        }
        seenGeneration = generation();
    }

    LV2_URID ownURID(const char* name) const {
        return map->map(map->handle, (std::string(lv2ports::propertyPrefix) + name).c_str());
    }

    /// A piece of the plug-in's state (it sends the whole after the patch:Get of opening): once all
    /// is there, this core takes it, so the pages show what plays (the files the state embeds too,
    /// when their files are gone) and a preset saved here holds all of it.
    void statePieceReported(const LV2_Atom_Object* object) {
        const LV2_Atom* offsetAtom = nullptr;
        const LV2_Atom* totalAtom = nullptr;
        const LV2_Atom* bytes = nullptr;
        lv2_atom_object_get(object, ownURID(lv2ports::statePieceOffset), &offsetAtom,
                            ownURID(lv2ports::statePieceTotal), &totalAtom, ownURID(lv2ports::statePieceBytes), &bytes,
                            0);
        const LV2_URID longType = map->map(map->handle, LV2_ATOM__Long);
        if (!offsetAtom || !totalAtom || !bytes || offsetAtom->type != longType || totalAtom->type != longType) return;
        const auto offset = static_cast<std::size_t>(reinterpret_cast<const LV2_Atom_Long*>(offsetAtom)->body);
        const auto total = static_cast<std::size_t>(reinterpret_cast<const LV2_Atom_Long*>(totalAtom)->body);
        // A state starts at offset 0; a piece out of turn (a lost one) drops what came so far.
        if (offset == 0) incomingState.clear();
        if (offset != incomingState.size() || offset + bytes->size > total || total > maxStateBytes) {
            incomingState.clear();
            return;
        }
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes + 1);
        incomingState.insert(incomingState.end(), data, data + bytes->size);
        if (incomingState.size() < total) return;
        cobalt::shell::MemoryByteStream stream(incomingState.data(), incomingState.size());
        controllerObject->showState(&stream);
        incomingState.clear();
        for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) sentPath[slot] = shownPath(slot);
        seenGeneration = generation();
    }

    /// A meter port's value into this core's levels, which the preset bar's meters read.
    void levelReported(std::uint32_t offset, float value) {
        if (!std::isfinite(value) || value < 0.0f) return;
        LevelMeters& meters = core->levelMeters();
        if (offset == lv2ports::clipOffset) {
            // A sample that is no number lights the clip light and moves no meter.
            if (value < 0.5f) return;
            const float over[2] = {std::numeric_limits<float>::infinity(), 0.0f};
            const float* channels[2] = {&over[0], &over[1]};
            meters.measureOutput(channels, 2, 1);
            return;
        }
        const std::uint32_t channel = offset - lv2ports::inputLevelLeftOffset;  // 0..3
        const float pair[2] = {channel % 2 == 0 ? value : 0.0f, channel % 2 == 1 ? value : 0.0f};
        const float* channels[2] = {&pair[0], &pair[1]};
        if (channel < 2) meters.measureInput(channels, 2, 1);
        else meters.measureOutput(channels, 2, 1);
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
    std::uint64_t seenGeneration = 0;
    std::vector<std::uint8_t> incomingState;  ///< the pieces of the plug-in's state so far
    static constexpr std::size_t maxStateBytes = 64u << 20;
    std::string sentPath[lv2ports::fileSlotCount];
    std::uint32_t firstTailPort = 0;
    LV2_URID eventTransfer = 0;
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
