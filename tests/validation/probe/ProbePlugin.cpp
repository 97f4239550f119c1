// A tiny VST3 effect for testing the validation battery: a DC blocker with a gain and a bypass,
// a two-field state chunk and, in the builds with PROBE_WITH_VIEW, an X11 editor view (an XEmbed
// client) whose size follows "Scale GUI". Built several times over; each build except the clean
// one carries exactly one deliberate fault:
//   PROBE_FAULT_ALLOCATES     process() allocates a scratch buffer in every block
//   PROBE_FAULT_SHORT_READS   setState reads its fields without looking at how much was delivered
//   PROBE_FAULT_KEEPS_NAN     non-finite input reaches the filter state and stays there
//   PROBE_FAULT_NO_BUFFERS    process() reads the output bus without asking whether there is one
//   PROBE_FAULT_NO_XEMBED     the view's window does not carry _XEMBED_INFO
//   PROBE_FAULT_EARLY_SIZE    getSize answers a new size before the host called onSize
//   PROBE_FAULT_EARLY_WINDOW  the view resizes its window before asking the host
#include "vst3/PluginFactory.h"
#include "vst3/SingleComponentEffect.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "public.sdk/source/common/pluginview.h"
#include "public.sdk/source/vst/vstparameters.h"

#ifdef PROBE_WITH_VIEW
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

// Gives the module entry points below C linkage and default visibility, so the host can look them
// up by name in the shared library.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace probe {

using namespace Steinberg;
using namespace Steinberg::Vst;

// Gain and bypass reach process() through applyChanges and the state chunk; the scale parameter is
// read only by the view.
constexpr ParamID gainID = 0;
constexpr ParamID bypassID = 1;
constexpr ParamID scaleID = 2;
// Gain's plain range is 0 to maximumGain, so a normalised 0.5 is a gain of 1.0.
constexpr double maximumGain = 2.0;
// Sets the size of the per-channel filter state; output channels at or past it are written as
// silence.
constexpr int32 maximumChannels = 8;

/// Window size of each "Scale GUI" entry.
constexpr int32 scaleWidths[] = {300, 450, 600};
// Indexed by currentScale(), from 0 to 2, in step with scaleWidths.
constexpr int32 scaleHeights[] = {200, 300, 400};

class ProbePlugin;

#ifdef PROBE_WITH_VIEW
/// An X11 child window that takes the size its plug-in asks for.
class ProbeView : public CPluginView {
public:
    // Takes a reference on the owner and sets its initial rect from the size tables at the given
    // index.
    ProbeView(ProbePlugin* owner, int32 scale);
    ~ProbeView() override;
    tresult PLUGIN_API isPlatformTypeSupported(FIDString type) override {
        // Only X11 embedding is accepted; attached() refuses any type this answers false for.
        return std::string(type) == kPlatformTypeX11EmbedWindowID ? kResultTrue : kResultFalse;
    }
    tresult PLUGIN_API attached(void* parent, FIDString type) override;
    tresult PLUGIN_API removed() override;
    tresult PLUGIN_API onSize(ViewRect* newSize) override;
    /// The plug-in's "Scale GUI" moved: ask the host's frame for the new size.
    void scaleChanged(int32 scale);

private:
    ProbePlugin* plugin;
    // Opened in attached() and closed and reset in removed(). While it is null no window exists,
    // so onSize and scaleChanged skip all X calls.
    Display* display = nullptr;
    Window window = 0;
};
#endif

// Effect and controller in one object. Parameters live in the inherited container, while process()
// reads its own atomic gain and bypass, kept current by applyChanges and setComponentChunk.
class ProbePlugin : public Shell::SingleComponentEffect {
public:
    tresult PLUGIN_API initialize(FUnknown* context) override {
        const tresult result = SingleComponentEffect::initialize(context);
        if (result != kResultOk) return result;
        // These default stereo buses can be replaced through setBusArrangements.
        addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo);
        addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo);
        parameters.addParameter(new RangeParameter(STR16("Gain"), gainID, STR16("x"), 0.0, maximumGain, 1.0, 0,
                                                   ParameterInfo::kCanAutomate));
        auto* bypassSwitch =
            new StringListParameter(STR16("Bypass"), bypassID, nullptr,
                                    ParameterInfo::kCanAutomate | ParameterInfo::kIsList | ParameterInfo::kIsBypass);
        bypassSwitch->appendString(STR16("Off"));
        bypassSwitch->appendString(STR16("On"));
        parameters.addParameter(bypassSwitch);
#ifdef PROBE_WITH_VIEW
        auto* scale = new StringListParameter(STR16("Scale GUI"), scaleID, nullptr, ParameterInfo::kIsList);
        scale->appendString(STR16("Small"));
        scale->appendString(STR16("Normal"));
        scale->appendString(STR16("Large"));
        // With three entries the normalised steps are 0, 0.5 and 1, so 0.5 selects "Normal", index
        // 1, at 450 x 300.
        scale->setNormalized(0.5);
        parameters.addParameter(scale);
#endif
        return kResultOk;
    }

    // Accepts exactly one input and one output bus, each mono or stereo in any pairing, such as
    // mono in and stereo out. Anything else is refused and the current buses stay.
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                          int32 numOuts) override {
        auto simple = [](SpeakerArrangement a) { return a == SpeakerArr::kMono || a == SpeakerArr::kStereo; };
        if (numIns != 1 || numOuts != 1 || !simple(inputs[0]) || !simple(outputs[0])) return kResultFalse;
        removeAudioBusses();
        addAudioInput(STR16("In"), inputs[0]);
        addAudioOutput(STR16("Out"), outputs[0]);
        return kResultTrue;
    }

    // Zeroing the filter memory on activation starts each run without the tail of the previous
    // run.
    tresult PLUGIN_API setActive(TBool state) override {
        if (state) {
            std::fill(std::begin(lastInput), std::end(lastInput), 0.0);
            std::fill(std::begin(lastOutput), std::end(lastOutput), 0.0);
        }
        return kResultOk;
    }

    // For each block it applies the last queued value of each changed parameter. Then each output
    // channel either runs through a DC blocker scaled by gain or, when bypassed, copies its input.
    tresult PLUGIN_API process(ProcessData& data) override {
        applyChanges(data.inputParameterChanges);
#ifdef PROBE_FAULT_NO_BUFFERS
        if (data.outputs[0].numChannels == 0) return kResultOk;
#endif
        // With no output bus or an empty block there is nothing to write; parameter changes
        // applied above still take effect.
        if (!data.outputs || data.numOutputs < 1 || data.numSamples <= 0) return kResultOk;
        const int32 frames = data.numSamples;
        const AudioBusBuffers& out = data.outputs[0];
        const AudioBusBuffers* in = data.inputs && data.numInputs > 0 ? &data.inputs[0] : nullptr;
        const int32 inputs = in ? in->numChannels : 0;
        // Read once per block, so one block never mixes two gain or bypass values.
        const float amount = gain.load();
        const bool bypassed = bypass.load();
#ifdef PROBE_FAULT_ALLOCATES
        std::vector<float> scratch(static_cast<size_t>(frames));
#endif
        for (int32 c = 0; c < out.numChannels; ++c) {
            float* target = out.channelBuffers32[c];
            const float* source = c < inputs ? in->channelBuffers32[c] : nullptr;
            // Output channels with no matching input, or past the filter state's size, are
            // zero-filled rather than left with whatever the buffer held.
            if (!source || c >= maximumChannels) {
                std::fill_n(target, frames, 0.0f);
                continue;
            }
            for (int32 i = 0; i < frames; ++i) {
                double x = source[i];
                if (bypassed) {
                    target[i] = source[i];
                    continue;
                }
#ifndef PROBE_FAULT_KEEPS_NAN
                // Non-finite input is treated as zero before it is stored. Once in lastInput or
                // lastOutput, a NaN would feed back into every later sample.
                if (!std::isfinite(x)) x = 0.0;
#endif
                // Computes y[n] = x[n] - x[n-1] + 0.995 y[n-1]. A constant input of 1 gives 1,
                // then 0.995, then about 0.990, decaying toward zero, so DC is removed while
                // changes pass.
                const double y = x - lastInput[c] + 0.995 * lastOutput[c];
                lastInput[c] = x;
                lastOutput[c] = y;
                target[i] = static_cast<float>(y * amount);
#ifdef PROBE_FAULT_ALLOCATES
                scratch[static_cast<size_t>(i)] = target[i];
#endif
            }
        }
        return kResultOk;
    }

    tresult PLUGIN_API setParamNormalized(ParamID id, ParamValue value) override {
        const tresult result = SingleComponentEffect::setParamNormalized(id, value);
#ifdef PROBE_WITH_VIEW
        // The view is told after the value is stored, so currentScale() reads the new setting.
        if (id == scaleID && view) view->scaleChanged(currentScale());
#endif
        return result;
    }

    tresult PLUGIN_API getParameterInfo(int32 index, ParameterInfo& info) override {
        // The SDK's container would throw for an index it does not hold.
        if (index < 0 || index >= getParameterCount()) return kResultFalse;
        return SingleComponentEffect::getParameterInfo(index, info);
    }

    tresult PLUGIN_API getParamStringByValue(ParamID id, ParamValue value, String128 text) override {
        // The SDK's list parameter indexes its entries with the value unchecked.
        if (!std::isfinite(value)) value = 0.0;
        // NaN is first mapped to 0 and the value then clamped into 0 to 1, which keeps the list
        // index in range; 1.7 shows "On".
        return SingleComponentEffect::getParamStringByValue(id, std::clamp(value, 0.0, 1.0), text);
    }

    tresult PLUGIN_API getParamValueByString(ParamID id, TChar* text, ParamValue& value) override {
        // The SDK's range parameter reads "nan" as a number.
        ParamValue parsed = 0.0;
        // Text the SDK cannot read, or reads as NaN or infinity, is refused and value is left
        // untouched. A finite result outside 0 to 1 is clamped.
        if (!text || SingleComponentEffect::getParamValueByString(id, text, parsed) != kResultOk ||
            !std::isfinite(parsed))
            return kResultFalse;
        value = std::clamp(parsed, 0.0, 1.0);
        return kResultOk;
    }

    tresult PLUGIN_API getUnitInfo(int32 index, UnitInfo& info) override {
        // Applies the same bounds check as getParameterInfo, here for the unit list.
        if (index < 0 || index >= getUnitCount()) return kResultFalse;
        return SingleComponentEffect::getUnitInfo(index, info);
    }

    // Answers only the editor view type, and only in view builds. The plug-in keeps a plain
    // pointer to the new view so scale changes can reach it; viewClosed clears it.
    IPlugView* PLUGIN_API createView(FIDString name) override {
#ifdef PROBE_WITH_VIEW
        if (name && std::string(name) == ViewType::kEditor) {
            view = new ProbeView(this, currentScale());
            return view;
        }
#endif
        (void)name;
        return nullptr;
    }

    // Restores the controller from the chunk the processor writes. Gain is stored plain, so 1.0
    // becomes normalised 0.5. The base setParamNormalized is called, so no view notification
    // happens here.
    tresult PLUGIN_API setComponentState(IBStream* state) override {
        float savedGain = 1.0f;
        bool savedBypass = false;
        if (!readChunk(state, savedGain, savedBypass)) return kResultFalse;
        SingleComponentEffect::setParamNormalized(gainID, savedGain / maximumGain);
        SingleComponentEffect::setParamNormalized(bypassID, savedBypass ? 1.0 : 0.0);
        return kResultOk;
    }

#ifdef PROBE_WITH_VIEW
    int32 currentScale() const {
        // Normalised 0, 0.5 and 1 times 2 round to 0, 1 and 2; an in-between value such as 0.3
        // rounds to 1.
        return static_cast<int32>(std::lround(parameters.getParameter(scaleID)->getNormalized() * 2.0));
    }
    void viewClosed(ProbeView* closed) {
        // Clears the pointer only if it still names the closing view, so closing an older view
        // after a newer one was created keeps the newer pointer.
        if (view == closed) view = nullptr;
    }
#endif

protected:
    // Processor side of the state: fills the atomics that process() reads.
    tresult setComponentChunk(IBStream* state) override {
        float savedGain = 1.0f;
        bool savedBypass = false;
        if (!readChunk(state, savedGain, savedBypass)) return kResultFalse;
        gain = savedGain;
        bypass = savedBypass;
        return kResultOk;
    }

    tresult getComponentChunk(IBStream* state) override {
        // Writes 6 bytes, a little-endian float32 gain then an int16 bypass flag, in the layout
        // readChunk expects.
        IBStreamer streamer(state, kLittleEndian);
        return streamer.writeFloat(gain.load()) && streamer.writeInt16(bypass.load() ? 1 : 0) ? kResultOk
                                                                                              : kResultFalse;
    }

private:
    /// The chunk: float32 gain, int16 bypass flag.
    static bool readChunk(IBStream* state, float& savedGain, bool& savedBypass) {
        if (!state) return false;
#ifdef PROBE_FAULT_SHORT_READS
        // The fault: both fields are taken as read, however many bytes the host delivered.
        int16 flag = 0;
        state->read(&savedGain, sizeof savedGain, nullptr);
        state->read(&flag, sizeof flag, nullptr);
        savedBypass = flag != 0;
#else
        // Each read fails unless the whole field arrives, so a chunk under 6 bytes is refused.
        IBStreamer streamer(state, kLittleEndian);
        int16 flag = 0;
        if (!streamer.readFloat(savedGain) || !streamer.readInt16(flag)) return false;
        savedBypass = flag != 0;
#endif
        // Values from a damaged chunk are repaired either way.
        if (!std::isfinite(savedGain)) savedGain = 1.0f;
        // A stored gain of 5 becomes 2.0, and -1 becomes 0.
        savedGain = std::clamp(savedGain, 0.0f, static_cast<float>(maximumGain));
        return true;
    }

    // Only the last point of each queue is used, so a block gets one value per parameter rather
    // than following a ramp. Non-finite points are dropped and the rest clamped to 0 to 1.
    void applyChanges(IParameterChanges* changes) {
        if (!changes) return;
        for (int32 q = 0; q < changes->getParameterCount(); ++q) {
            IParamValueQueue* queue = changes->getParameterData(q);
            int32 offset = 0;
            ParamValue value = 0.0;
            if (!queue || queue->getPointCount() <= 0 ||
                queue->getPoint(queue->getPointCount() - 1, offset, value) != kResultTrue || !std::isfinite(value))
                continue;
            value = std::clamp(value, 0.0, 1.0);
            // Normalised 0.5 gives gain 1.0; bypass turns on only above 0.5.
            if (queue->getParameterId() == gainID) gain = static_cast<float>(value * maximumGain);
            else if (queue->getParameterId() == bypassID) bypass = value > 0.5;
        }
    }

    // Atomic because they are written by setState and applyChanges and read in process(), which
    // may run on different threads.
    std::atomic<float> gain{1.0f};
    std::atomic<bool> bypass{false};
    // Previous input and output per channel for the DC blocker, zeroed by setActive(true).
    double lastInput[maximumChannels] = {};
    double lastOutput[maximumChannels] = {};
#ifdef PROBE_WITH_VIEW
    ProbeView* view = nullptr;
#endif
};

#ifdef PROBE_WITH_VIEW
// The rect is set before attachment, so getSize has an answer before attached() opens a window.
ProbeView::ProbeView(ProbePlugin* owner, int32 scale) : plugin(owner) {
    ViewRect size(0, 0, scaleWidths[scale], scaleHeights[scale]);
    setRect(size);
    // Paired with the release in the destructor.
    plugin->addRef();
}

ProbeView::~ProbeView() {
    // The plug-in drops its pointer before the reference is released, since the plug-in may
    // outlive this view.
    plugin->viewClosed(this);
    plugin->release();
}

tresult PLUGIN_API ProbeView::attached(void* parent, FIDString type) {
    if (isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
    // A connection refused for a moment (EAGAIN under a busy server) is tried again.
    for (int attempt = 0; attempt < 10 && !display; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        display = XOpenDisplay(nullptr);
    }
    if (!display) return kResultFalse;
    const ViewRect& size = getRect();
    // Creates the window as a child of the host's parent window, at the size the view currently
    // holds.
    window =
        XCreateSimpleWindow(display, reinterpret_cast<Window>(parent), 0, 0, static_cast<unsigned>(size.getWidth()),
                            static_cast<unsigned>(size.getHeight()), 0, 0, 0x336699);
#ifndef PROBE_FAULT_NO_XEMBED
    // XEmbed version 0, mapped.
    const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
    const long xembedInfo[2] = {0, 1};
    XChangeProperty(display, window, info, info, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(xembedInfo), 2);
#endif
    // Mapping and flushing make the window visible before the base class records the attachment.
    XMapWindow(display, window);
    XFlush(display);
    return CPluginView::attached(parent, type);
}

tresult PLUGIN_API ProbeView::removed() {
    // The guard means removed() after a failed attach makes no X calls.
    if (display) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        display = nullptr;
    }
    return CPluginView::removed();
}

// Handles the host's resize. It stores the new rect first, so getSize reports it, then resizes the
// X window if one is open.
tresult PLUGIN_API ProbeView::onSize(ViewRect* newSize) {
    if (!newSize) return kInvalidArgument;
    setRect(*newSize);
    if (display) {
        XResizeWindow(display, window, static_cast<unsigned>(newSize->getWidth()),
                      static_cast<unsigned>(newSize->getHeight()));
        XFlush(display);
    }
    return kResultTrue;
}

void ProbeView::scaleChanged(int32 scale) {
    ViewRect size(0, 0, scaleWidths[scale], scaleHeights[scale]);
#ifdef PROBE_FAULT_EARLY_SIZE
    setRect(size);
#endif
#ifdef PROBE_FAULT_EARLY_WINDOW
    if (display) {
        XResizeWindow(display, window, static_cast<unsigned>(size.getWidth()), static_cast<unsigned>(size.getHeight()));
        XSync(display, False);
    }
#endif
    // Asks the host through the frame, and the host is expected to answer with onSize, which
    // stores the size and resizes the window. Without a frame the rect is stored directly.
    if (plugFrame) plugFrame->resizeView(this, &size);
    else setRect(size);
}
#endif

// The factory calls this for each new instance and hands the object out through its
// IAudioProcessor interface.
FUnknown* createProbe(void*) { return static_cast<IAudioProcessor*>(new ProbePlugin()); }

IPluginFactory* makeFactory() {
    PFactoryInfo info{};
    Shell::copyTextField(info.vendor, "Cobaltine tests", PFactoryInfo::kNameSize);
    info.flags = PFactoryInfo::kUnicode;
    auto* factory = new Shell::PluginFactory(info);
    PClassInfo2 entry{};
    // The last word comes from PROBE_VARIANT, so each build variant registers its own class ID.
    FUID uid(0x50726F62, 0x65566C64, 0x43686B31, static_cast<uint32>(PROBE_VARIANT));
    uid.toTUID(entry.cid);
    entry.cardinality = PClassInfo::kManyInstances;
    Shell::copyTextField(entry.category, kVstAudioEffectClass, PClassInfo::kCategorySize);
    Shell::copyTextField(entry.name, PROBE_NAME, PClassInfo::kNameSize);
    Shell::copyTextField(entry.subCategories, "Fx", PClassInfo2::kSubCategoriesSize);
    Shell::copyTextField(entry.version, "1.0.0", PClassInfo2::kVersionSize);
    Shell::copyTextField(entry.sdkVersion, "VST 3.7.2", PClassInfo2::kVersionSize);
    factory->registerClass(entry, &createProbe);
    return factory;
}

}  // namespace probe

namespace {
/// The module's own reference to its factory, from the first GetPluginFactory to ModuleExit.
Steinberg::IPluginFactory* moduleFactory = nullptr;
}  // namespace

// Creates the factory on the first call and adds a reference for every caller. The module's own
// reference then keeps it alive until ModuleExit.
PROBE_EXPORT Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory() {
    if (!moduleFactory) moduleFactory = probe::makeFactory();
    moduleFactory->addRef();
    return moduleFactory;
}
PROBE_EXPORT bool ModuleEntry(void*) { return true; }
PROBE_EXPORT bool ModuleExit() {
    // Drops only the module's own reference; each reference handed out by GetPluginFactory is its
    // caller's to release.
    if (moduleFactory) moduleFactory->release();
    moduleFactory = nullptr;
    return true;
}
