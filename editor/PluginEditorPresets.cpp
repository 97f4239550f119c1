// The plug view's side of the preset bar: the factory presets and the whole state through the VST3
// interfaces of the plug-in object, the meters of its core (user-interface thread).
#include "editor/PluginEditor.h"

#include "editor/UserPresets.h"
#include "parameters/ControlIds.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/PluginBase.h"
#include "shell/PluginIdentity.h"
#include "vst3/GUIPluginConnector.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

#include <cmath>
#include <cstdio>

namespace VSTGUI {

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

/// The parameters whose values belong to the editor or the host, not to the sound.
bool shapesTheSound(const ParameterInfo& info) {
    // Read-only outputs, the program selector and bypass are left out by their flags.
    if (info.flags & (ParameterInfo::kIsReadOnly | ParameterInfo::kIsProgramChange | ParameterInfo::kIsBypass))
        return false;
    // The page selector, the zoom and reserved ids are left out by id, whatever their flags.
    return info.id != controlID::m_uVIEW && info.id != controlID::SCALE_GUI_SIZE && !controlID::isReservedID(info.id);
}

/// What a stateful object's getState writes; empty when it writes nothing or fails.
template <class Stateful>
std::vector<std::uint8_t> stateOf(Stateful* object) {
    std::vector<std::uint8_t> bytes;
    if (object == nullptr) return bytes;
    // MemoryStream starts with one reference, which the release below gives back on every path.
    auto* stream = new MemoryStream();
    // A failing getState and a successful one that writes nothing both yield an empty vector.
    if (object->getState(stream) == kResultOk && stream->getSize() > 0) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(stream->getData());
        bytes.assign(data, data + stream->getSize());
    }
    stream->release();
    return bytes;
}

/// `object->setState` over the bytes.
template <class Stateful>
tresult setStateOf(Stateful* object, const std::vector<std::uint8_t>& bytes) {
    auto* stream = new MemoryStream();
    int32 written = 0;
    // Writing leaves the position at the end of the bytes.
    stream->write(const_cast<std::uint8_t*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // The stream is rewound so that setState reads from the first byte instead of finding the
    // stream already at its end.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    const tresult result = object->setState(stream);
    stream->release();
    return result;
}

/// The plug-in object's component interface (the object is processor and controller at once).
IPtr<IComponent> componentOf(EditController* controller) {
    void* component = nullptr;
    // queryInterface adds a reference. A null controller or one without IComponent gives a null
    // pointer.
    if (controller == nullptr || controller->queryInterface(IComponent::iid, &component) != kResultOk) return nullptr;
    // owned adopts the reference from queryInterface without adding another, so the IPtr releases
    // it exactly once.
    return Steinberg::owned(static_cast<IComponent*>(component));
}

}  // namespace

// The plain value is converted through the parameter's own mapping. The host then sees a complete
// begin, change and end gesture for the single edit.
void PluginEditor::editParameter(ParamID id, double plain) {
    Parameter* parameter = controller ? controller->getParameterObject(id) : nullptr;
    if (parameter == nullptr || editorConnector == nullptr) return;
    editorConnector->beginParameterEdit(id);
    editorConnector->editorParameterChanged(id, plain, parameter->toNormalized(plain));
    editorConnector->endParameterEdit(id);
}

std::vector<FactoryPresetEntry> PluginEditor::factoryPresets() const {
    std::vector<FactoryPresetEntry> presets;
    // Indices for which getPreset returns null are skipped, so list positions can differ from
    // preset indices.
    for (uint32 i = 0; core && i < core->getPresetCount(); ++i)
        if (const PresetInfo* preset = core->getPreset(i))
            presets.push_back({preset->name, preset->category, preset->description});
    return presets;
}

int PluginEditor::currentFactoryPreset() const {
    Parameter* program = controller ? controller->getParameterObject(controlID::PROGRAM_CHANGE) : nullptr;
    // The program's plain value is rounded to the nearest index. The result is -1 when there is no
    // controller or no program parameter.
    return program ? static_cast<int>(std::lround(program->toPlain(program->getNormalized()))) : -1;
}

void PluginEditor::selectFactoryPreset(int index) {
    if (index < 0 || controller == nullptr) return;
    // Choosing a program puts the page selector on its first page; the bar's player stays where he is.
    Parameter* page = controller->getParameterObject(controlID::m_uVIEW);
    // The page is read before the program change, because applying a program may move the page
    // selector.
    const double pageShown = page ? page->toPlain(page->getNormalized()) : 0.0;
    editParameter(controlID::PROGRAM_CHANGE, index);
    // The page is edited back only when it actually moved, so an unchanged page sends the host no
    // extra gesture.
    if (page && page->toPlain(page->getNormalized()) != pageShown) editParameter(controlID::m_uVIEW, pageShown);
}

std::vector<std::pair<std::uint32_t, double>> PluginEditor::factoryPresetValues(int index) const {
    std::vector<std::pair<std::uint32_t, double>> values;
    // A negative index, a missing core or an unknown preset yields an empty list.
    const PresetInfo* preset = core && index >= 0 ? core->getPreset(static_cast<uint32>(index)) : nullptr;
    if (preset)
        for (const PresetValue& value : preset->presetParameters) values.emplace_back(value.controlID, value.value);
    return values;
}

double PluginEditor::normalizedOf(std::uint32_t id, double plain) const {
    Parameter* parameter = controller ? controller->getParameterObject(id) : nullptr;
    // An unknown id maps to 0.0.
    return parameter ? parameter->toNormalized(plain) : 0.0;
}

SoundValues PluginEditor::soundValues() const {
    SoundValues values;
    if (controller == nullptr) return values;
    for (int32 i = 0; i < controller->getParameterCount(); ++i) {
        ParameterInfo info{};
        // Parameters whose info cannot be read are skipped along with those that do not shape the
        // sound.
        if (controller->getParameterInfo(i, info) != kResultOk || !shapesTheSound(info)) continue;
        values.emplace_back(info.id, controller->getParamNormalized(info.id));
    }
    if (core)
        if (ICabinetImpulseAccess* impulses = core->cabinetImpulseAccess())
            values.emplace_back(0xFFFFFFFFu, static_cast<double>(impulses->cabinetImpulseGeneration()));
    return values;
}

std::vector<std::uint8_t> PluginEditor::componentState() const {
    const IPtr<IComponent> component = componentOf(controller);
    return stateOf(component.get());
}

std::vector<std::uint8_t> PluginEditor::controllerState() const { return stateOf(controller); }

std::string PluginEditor::restoreState(const std::vector<std::uint8_t>& component,
                                       const std::vector<std::uint8_t>& controllerBytes) {
    const IPtr<IComponent> target = componentOf(controller);
    // Without an IComponent there is nothing to restore, and the controller is left untouched.
    if (!target) return "the plug-in takes no state";
    // What the editor and the host own stays: the page, the zoom and bypass.
    const ParamID kept[] = {controlID::m_uVIEW, controlID::SCALE_GUI_SIZE, controlID::BYPASS};
    double keptPlain[std::size(kept)] = {};
    for (size_t i = 0; i < std::size(kept); ++i)
        if (Parameter* parameter = controller->getParameterObject(kept[i]))
            keptPlain[i] = parameter->toPlain(parameter->getNormalized());

    // A snapshot is taken first so that rejected bytes can be undone by setting the old state
    // back.
    const std::vector<std::uint8_t> before = stateOf(target.get());
    if (setStateOf(target.get(), component) != kResultOk) {
        setStateOf(target.get(), before);
        // On failure the controller bytes are not applied and the kept values are not touched.
        return "its settings are damaged";
    }
    // The controller part is optional; empty bytes leave the controller's own state as it is.
    if (!controllerBytes.empty()) setStateOf(controller, controllerBytes);
    for (size_t i = 0; i < std::size(kept); ++i) {
        Parameter* parameter = controller->getParameterObject(kept[i]);
        // Only values that the restore actually changed are edited back, each as a host gesture.
        if (parameter && parameter->toPlain(parameter->getNormalized()) != keptPlain[i])
            editParameter(kept[i], keptPlain[i]);
    }
    // The host is told that parameter values changed so that it rereads them after the restore.
    if (IComponentHandler* handler = controller->getComponentHandler()) handler->restartComponent(kParamValuesChanged);
    return {};
}

std::string PluginEditor::presetClassId() const {
    FUID uid;
    uid.fromRegistryString(cobalt::shell::classIdText());
    TUID bytes;
    uid.toTUID(bytes);
    char text[33];
    // Each byte becomes two uppercase hex digits, for example 0x0A becomes "0A". Size 3 leaves
    // room for the terminator, which the next pair overwrites. The last terminator lands in
    // text[32], and the string takes only the 32 digits.
    for (size_t i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", static_cast<unsigned char>(bytes[i]));
    return std::string(text, 32);
}

std::string PluginEditor::userPresetFolder() const {
    return VSTGUI::userPresetFolder(cobalt::shell::vendorName(), cobalt::shell::bundleName());
}

LevelMeters* PluginEditor::levelMeters() const { return core ? &core->levelMeters() : nullptr; }

PresetBarSession& PluginEditor::presetBarSession() {
    if (editorConnector) {
        std::shared_ptr<void>& memory = editorConnector->editorMemory();
        // The session lives in the connector's editor memory, not in this object, and is created
        // on first use.
        if (!memory) memory = std::make_shared<PresetBarSession>();
        // The cast assumes only a PresetBarSession is ever stored in that memory.
        return *std::static_pointer_cast<PresetBarSession>(memory);
    }
    // Without a connector, the editor keeps a session of its own.
    if (!ownPresetBarSession) ownPresetBarSession = std::make_shared<PresetBarSession>();
    return *ownPresetBarSession;
}

}  // namespace VSTGUI
