// The one object a host creates: audio processor and edit controller of the amplifier.
#pragma once

#include "shell/AutomationPoints.h"
#include "shell/BypassPath.h"
#include "vst3/SingleComponentEffect.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

class PluginBase;
struct BufferRecord;
struct TransportInfo;

namespace Steinberg::Vst::Shell {

class GUIPluginConnector;
class PluginHostConnector;
class VSTMIDIEventQueue;

/// Translates every VST3 call into the core's PluginBase interface.
class VST3Plugin : public SingleComponentEffect, public IMidiMapping, public IProcessContextRequirements {
public:
    VST3Plugin();
    ~VST3Plugin() override;

    // IPluginBase; user-interface thread
    tresult PLUGIN_API initialize(FUnknown* context) override;
    tresult PLUGIN_API terminate() override;

    // IComponent; user-interface thread, processing stopped
    tresult PLUGIN_API setActive(TBool state) override;

    // IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override;
    /// Any thread: the core's latency with the stored settings at the current rate; the host is told
    /// of a change with restartComponent(kLatencyChanged) from the user-interface thread.
    uint32 PLUGIN_API getLatencySamples() override;
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) override;
    /// Audio thread.
    tresult PLUGIN_API process(ProcessData& data) override;
    /// The core's tail with the stored settings at the current rate (kInfiniteTail when the traits say so).
    uint32 PLUGIN_API getTailSamples() override;

    // IEditController; user-interface thread
    tresult PLUGIN_API setComponentState(IBStream* state) override;
    tresult PLUGIN_API getParameterInfo(int32 paramIndex, ParameterInfo& info) override;
    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override;
    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue valueNormalized, String128 string) override;
    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    IPlugView* PLUGIN_API createView(FIDString name) override;

    // IUnitInfo
    tresult PLUGIN_API getProgramName(ProgramListID listId, int32 programIndex, String128 name) override;
    tresult PLUGIN_API getUnitInfo(int32 unitIndex, UnitInfo& info) override;

    // IMidiMapping
    tresult PLUGIN_API getMidiControllerAssignment(int32 busIndex, int16 channel, CtrlNumber midiControllerNumber,
                                                   ParamID& id) override;

    // IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() override;

    // IConnectionPoint; user-interface thread (VST3PluginMessages.cpp)
    /// "LoadCabinetImpulse" (int "side": 0 left, 1 right; binary "path": UTF-8): loads an impulse file
    /// for a side as the editor's "Load..." does, the side then playing it; on failure the message is
    /// left in the binary attribute "error" and the answer is kResultFalse. "LoadCapture" likewise loads a
    /// capture file for a side. Other messages go to the SDK.
    tresult PLUGIN_API notify(IMessage* message) override;

    tresult PLUGIN_API queryInterface(const TUID iid, void** obj) override;
    uint32 PLUGIN_API addRef() override { return SingleComponentEffect::addRef(); }
    uint32 PLUGIN_API release() override { return SingleComponentEffect::release(); }

    /// The core, or null outside initialize..terminate.
    PluginBase* getCore() const { return core.get(); }
    /// Processor-side bypass state.
    bool isBypassed() const { return bypass.load(std::memory_order_relaxed); }
    /// User-interface thread: tells the host's component handler when the latency differs from the
    /// one it was last told (or asked). Runs after every controller parameter change, state load and
    /// editor timer tick, so a latency change made on the audio thread (automation of the cabinet
    /// mode) reaches the host at the next of these; the audio thread never calls the host itself.
    void deliverLatencyNotice();
    /// User-interface thread: the side's CabinetL/CabinetR becomes "User", in the core at once and
    /// for the controller and the host as an edit (after an impulse was loaded for it).
    void chooseUserCabinet(int side);
    /// User-interface thread: the list `id` takes its entry 1 ("User", "Capture") as chooseUserCabinet does.
    void chooseEntry(ParamID id);
    /// User-interface thread: the "LoadCapture" message (attributes as for "LoadCabinetImpulse"): loads
    /// a capture file for a side, which then plays it (AmpL/AmpR "Capture"); on failure "error" says why.
    tresult loadCapture(IAttributeList* attributes);

protected:
    // IComponent state (the project chunk)
    tresult setComponentChunk(IBStream* state) override;
    tresult getComponentChunk(IBStream* state) override;

private:
    /// Audio thread: applies the block's parameter changes; true when any change was applied.
    bool controlUpdate(ProcessData& data);
    /// Audio thread: writes the meters' values, and the read-only outputs' values that changed, to
    /// the host's output changes (while bypassed: meters 0, outputs their defaults).
    void updateMeters(ProcessData& data, bool switchOff);
    /// User-interface thread (editor timer): the controller's read-only outputs take the processor's
    /// values, so the editor shows them whether or not the host forwards the output changes.
    void showOutputs();
    /// Audio thread: fills the channel part of a buffer record from bus 0 of each direction.
    void fillChannels(ProcessData& data, BufferRecord& buffer);
    /// Audio thread: the rest of the record the core needs: side-chain, MIDI queue and transport.
    void fillCoreFields(ProcessData& data, BufferRecord& buffer, TransportInfo& transport, uint32 frameCount);
    /// Audio thread: a block while bypassed or fading: in steps, the amplifier (while it is heard)
    /// blended with the input delayed by the latency.
    void processThroughBypass(ProcessData& data, BufferRecord& buffer, uint32 frameCount);
    /// Processing stopped: the core's reset for a rate; false when the core refuses the rate.
    bool resetCore(double sampleRate, int32 sampleSize);
    void createHostParameters();
    void createShellParameters();
    void createPresetList();
    /// Sets a controller parameter from a plain value through its own conversion.
    tresult setControllerPlainValue(ParamID id, double plain);

    std::unique_ptr<PluginBase> core;
    std::unique_ptr<GUIPluginConnector> editorConnector;
    std::unique_ptr<PluginHostConnector> hostConnector;
    std::unique_ptr<VSTMIDIEventQueue> midiQueue;
    /// Processor-side bypass. Written by the audio thread (the "Bypass" parameter in process) and
    /// the user-interface thread (setState, setComponentState); read by process and getState. One
    /// lock-free byte, loaded and stored whole; nothing else is published through it, so relaxed
    /// ordering is enough: each read sees the flag before or after a switch, never anything else.
    std::atomic<bool> bypass{false};
    /// The points of the controls the host sets or moves in a block (audio thread; sized in initialize).
    AutomationPoints automation;
    /// The dry side of bypass (audio thread; prepared while processing is stopped).
    BypassPath bypassPath;
    /// The latency the host was last told of or asked for (user-interface thread, read by any).
    std::atomic<uint32> reportedLatency{0};
    /// The normalised value last sent to the host for each of the core's meterParameters()
    /// (unsentOutput before the first); sized in initialize, written by the audio thread only.
    std::vector<double> outputsSent;
    static constexpr double unsentOutput = -1.0;
    bool sideChainEnabled = false;
    uint32 latency = 0;
    uint32 sampleAccurateGranularity = 1;
    bool sampleAccurateAutomation = false;
};

}  // namespace Steinberg::Vst::Shell
