// An edit controller that is also the audio processor: one object for IComponent, IAudioProcessor
// and IEditController, with its own bus lists and processing set-up.
#pragma once

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "public.sdk/source/vst/vstbus.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace Steinberg::Vst::Shell {

/// Gives IComponent's state calls their own names, so the controller's state calls (inherited from
/// the edit controller, same signatures) can answer differently.
class ComponentStateCalls : public IComponent {
public:
    tresult PLUGIN_API setState(IBStream* state) final { return setComponentChunk(state); }
    tresult PLUGIN_API getState(IBStream* state) final { return getComponentChunk(state); }

protected:
    /// IComponent::setState.
    virtual tresult setComponentChunk(IBStream* state) = 0;
    /// IComponent::getState.
    virtual tresult getComponentChunk(IBStream* state) = 0;
};

/// Processor and controller in one object. Derived classes add buses, parameters and processing.
class SingleComponentEffect : public EditControllerEx1, public ComponentStateCalls, public IAudioProcessor {
public:
    SingleComponentEffect();
    ~SingleComponentEffect() override;

    // IPluginBase (one implementation for the component and the controller)
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent
    tresult PLUGIN_API getControllerClassId(TUID classId) override;
    tresult PLUGIN_API setIoMode(IoMode mode) override;
    int32 PLUGIN_API getBusCount(MediaType type, BusDirection dir) override;
    tresult PLUGIN_API getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& bus) override;
    tresult PLUGIN_API getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) override;
    tresult PLUGIN_API activateBus(MediaType type, BusDirection dir, int32 index, TBool state) override;
    tresult PLUGIN_API setActive(TBool state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr) override;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) override;
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    tresult PLUGIN_API setProcessing(TBool state) override;
    tresult PLUGIN_API process(ProcessData& data) override;
    uint32 PLUGIN_API getTailSamples() override;

    // FUnknown: every interface of the object, one reference count.
    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return EditControllerEx1::addRef(); }
    uint32 PLUGIN_API release() override { return EditControllerEx1::release(); }

    /// The processing set-up last accepted by setupProcessing.
    const ProcessSetup& getProcessSetup() const { return processSetup; }

protected:
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType type = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType type = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    EventBus* addEventInput(const TChar* name, int32 channels = 16, BusType type = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    /// Removes every audio bus, both directions.
    tresult removeAudioBusses();
    /// Removes every bus.
    void removeAllBusses();
    /// The list of a type and direction, or null.
    BusList* getBusList(MediaType type, BusDirection dir);

    ProcessSetup processSetup{kRealtime, kSample32, 1024, 44100.0};
    BusList audioInputs{kAudio, kInput};
    BusList audioOutputs{kAudio, kOutput};
    BusList eventInputs{kEvent, kInput};
    BusList eventOutputs{kEvent, kOutput};
};

}  // namespace Steinberg::Vst::Shell
