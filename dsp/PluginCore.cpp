/*
 * Implements the amplifier core on the plugin shell. The constructor fills the traits the host
 * reads, offers three main layouts and two side-chain inputs, then declares the parameters and the
 * factory preset. Audio runs frame by frame: processFrame delivers the frame's queued MIDI and
 * copies input channels to outputs. Both parameter setters store the value and then pass its plain
 * value to parameterChanged, and beginBuffer refreshes the bound variables every fourth host
 * block.
 */
#include "dsp/PluginCore.h"

#include "parameters/FactoryPreset.h"
#include "shell/PluginIdentity.h"

#include <xmmintrin.h>

using namespace Steinberg::Vst::Shell;

PluginCore::PluginCore() {
    pluginTraits.pluginName = pluginName();
    pluginTraits.shortName = shortPluginName();
    pluginTraits.vendorName = vendorName();
    pluginTraits.typeCode = pluginTypeCode();
    pluginTraits.hasSideChain = true;
    pluginTraits.processesFrames = true;
    pluginTraits.latencySamples = 0;
    pluginTraits.tailTimeMs = 0.0;
    pluginTraits.infiniteTail = false;
    // With mono in and stereo out, processFrame fills the second output with zero, because only
    // one input channel exists.
    addMainIOPair(channelFormat::mono, channelFormat::mono);
    addMainIOPair(channelFormat::mono, channelFormat::stereo);
    addMainIOPair(channelFormat::stereo, channelFormat::stereo);
    addSideChainPair(channelFormat::mono, channelFormat::none);
    addSideChainPair(channelFormat::stereo, channelFormat::none);
    pluginTraits.classIdText = classIdText();
    pluginTraits.sampleAccurateAutomation = false;
    pluginTraits.sampleAccurateGranularity = 1;
    pluginTraits.vendorCode = vendorCode();
    pluginTraits.productCode = productCode();

    declareParameters();
    declarePresets();
}

PluginCore::~PluginCore() = default;

bool PluginCore::declareParameters() { return declareAmpParameters(*this, *this); }

bool PluginCore::declarePresets() { return declareFactoryPreset(*this); }

bool PluginCore::processFrame(FrameRecord& frame) {
    if (frame.midiQueue) frame.midiQueue->deliverEvents(frame.frameIndex);
    // Output k takes input k, and outputs past the last input are zeroed; for example, 1 input and
    // 2 outputs give input 0, then 0.0.
    for (std::uint32_t k = 0; k < frame.outputChannelCount; ++k)
        frame.outputFrame[k] = k < frame.inputChannelCount ? frame.inputFrame[k] : 0.0f;
    return true;
}

bool PluginCore::setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags) {
    storePlainValue(id, plain);
    parameterChanged(id, plain, flags);
    return true;
}

bool PluginCore::setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags) {
    // Stores the normalised value and gets back its plain value, so parameterChanged sees the same
    // plain units as it does from setParameterPlain.
    const double plain = storeNormalizedValue(id, normalized, flags.flag[5] != 0);
    parameterChanged(id, plain, flags);
    return true;
}

bool PluginCore::beginBuffer(BufferRecord&) {
    // The counter resets on reaching 4, so the sync runs on blocks 4, 8, 12 and so on after
    // construction.
    if (++blockCounter >= refreshEveryBlocks) {
        blockCounter = 0;
        syncBoundVariables();
    }
    return true;
}

bool PluginCore::endBuffer(BufferRecord&) { return collectMeters(); }

bool PluginCore::initialize(const InitRecord&) {
    // Flush denormal results to zero and treat denormal inputs as zero (MXCSR bits 0x8040).
    _mm_setcsr(_mm_getcsr() | 0x8040);
    return true;
}

bool PluginCore::handleMessage(CoreMessage&) { return false; }

bool PluginCore::handleMidiEvent(const MidiEventRecord&) { return true; }
