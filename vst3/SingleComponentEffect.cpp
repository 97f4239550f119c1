/*
 * Implements one object that is at once the component, the audio processor and the edit
 * controller. Busses are kept in four lists, one per media type and direction, reached through
 * getBusList. Every bus query and activation goes through getBusList and checks its index there.
 * Derived classes fill the lists with the add methods. Processing does nothing at this level:
 * setupProcessing only stores an accepted set-up. queryInterface hands out the component and
 * processor interfaces, passes other ids to the edit controller, and uses its single reference
 * count.
 */
#include "vst3/SingleComponentEffect.h"

namespace Steinberg::Vst::Shell {

SingleComponentEffect::SingleComponentEffect() = default;

// Busses are released on destruction as well as in terminate, so an object destroyed without
// terminate still drops its bus references.
SingleComponentEffect::~SingleComponentEffect() { removeAllBusses(); }

tresult PLUGIN_API SingleComponentEffect::initialize(FUnknown* context) {
    return EditControllerEx1::initialize(context);
}

tresult PLUGIN_API SingleComponentEffect::terminate() {
    // The bus lists are emptied before the controller terminates, so a later initialize starts
    // with no busses.
    removeAllBusses();
    return EditControllerEx1::terminate();
}

// No separate controller class exists; the controller is this same object, reached through
// queryInterface.
tresult PLUGIN_API SingleComponentEffect::getControllerClassId(TUID) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::setIoMode(IoMode) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::getRoutingInfo(RoutingInfo&, RoutingInfo&) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::setActive(TBool) { return kResultOk; }

// Unknown media types have no list and count as zero busses.
int32 PLUGIN_API SingleComponentEffect::getBusCount(MediaType type, BusDirection dir) {
    BusList* list = getBusList(type, dir);
    return list ? static_cast<int32>(list->size()) : 0;
}

tresult PLUGIN_API SingleComponentEffect::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info) {
    BusList* list = getBusList(type, dir);
    // The index is checked against the list size before at(). With 2 busses, index 2 or -1 gives
    // kInvalidArgument.
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
    Bus* bus = list->at(static_cast<size_t>(index));
    info.mediaType = type;
    info.direction = dir;
    // Media type and direction are set from the arguments first; getInfo fills the rest and
    // decides the result.
    return bus->getInfo(info) ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::activateBus(MediaType type, BusDirection dir, int32 index, TBool state) {
    BusList* list = getBusList(type, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
    list->at(static_cast<size_t>(index))->setActive(state);
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::setBusArrangements(SpeakerArrangement*, int32, SpeakerArrangement*, int32) {
    return kResultFalse;
}

tresult PLUGIN_API SingleComponentEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) {
    // Only audio lists carry arrangements. A bus that is not an AudioBus gives kResultFalse.
    BusList* list = getBusList(kAudio, dir);
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kInvalidArgument;
    auto* bus = FCast<AudioBus>(list->at(static_cast<size_t>(index)).get());
    if (!bus) return kResultFalse;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API SingleComponentEffect::canProcessSampleSize(int32 symbolicSampleSize) {
    // Only 32-bit float samples are supported; kSample64 is refused.
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 PLUGIN_API SingleComponentEffect::getLatencySamples() { return 0; }

tresult PLUGIN_API SingleComponentEffect::setupProcessing(ProcessSetup& setup) {
    // A set-up with an unsupported sample size is refused, and the stored processSetup stays as it
    // was.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API SingleComponentEffect::setProcessing(TBool) { return kNotImplemented; }
tresult PLUGIN_API SingleComponentEffect::process(ProcessData&) { return kResultOk; }
uint32 PLUGIN_API SingleComponentEffect::getTailSamples() { return kNoTail; }

tresult PLUGIN_API SingleComponentEffect::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    // Interfaces added by this class are cast here so the pointer lands on the right base. All
    // other ids go to the edit controller.
    if (FUnknownPrivate::iidEqual(iid, IComponent::iid)) {
        *obj = static_cast<IComponent*>(this);
    } else if (FUnknownPrivate::iidEqual(iid, IAudioProcessor::iid)) {
        *obj = static_cast<IAudioProcessor*>(this);
    } else {
        return EditControllerEx1::queryInterface(iid, obj);
    }
    // The reference is taken for the interface handed out, on the count shared with the
    // controller.
    addRef();
    return kResultOk;
}

AudioBus* SingleComponentEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType type,
                                               int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arrangement);
    // IPtr is built with addRef false, so it adopts the reference the new bus starts with. The
    // returned raw pointer stays valid while the list holds it.
    audioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* SingleComponentEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType type,
                                                int32 flags) {
    auto* bus = new AudioBus(name, type, flags, arrangement);
    audioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* SingleComponentEffect::addEventInput(const TChar* name, int32 channels, BusType type, int32 flags) {
    auto* bus = new EventBus(name, type, flags, channels);
    eventInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

tresult SingleComponentEffect::removeAudioBusses() {
    audioInputs.clear();
    audioOutputs.clear();
    return kResultOk;
}

void SingleComponentEffect::removeAllBusses() {
    removeAudioBusses();
    eventInputs.clear();
    eventOutputs.clear();
}

BusList* SingleComponentEffect::getBusList(MediaType type, BusDirection dir) {
    // Any direction other than kInput selects the output list.
    if (type == kAudio) return dir == kInput ? &audioInputs : &audioOutputs;
    if (type == kEvent) return dir == kInput ? &eventInputs : &eventOutputs;
    return nullptr;
}

}  // namespace Steinberg::Vst::Shell
