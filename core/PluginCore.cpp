#include "core/PluginCore.h"

#include "cabinet/ImpulseLibrary.h"
#include "dsp/VoicingDesigns.h"
#include "parameters/FactoryPreset.h"
#include "shell/PluginIdentity.h"

#include <xmmintrin.h>

#include <cmath>
#include <initializer_list>

using namespace Steinberg::Vst::Shell;

namespace {

constexpr int impulseLength = ImpulseLibrary::impulseLength;
constexpr int directTaps = 128;
constexpr int blockCoverage = 2048;
constexpr int blockSize = 64;
constexpr int constructionRate = 44100;

}  // namespace

PluginCore::PluginCore()
    : directConvolver(ImpulseLibrary::defaultModel, ImpulseLibrary::defaultModel, constructionRate, impulseLength,
                      directTaps, 0),
      blockConvolver(ImpulseLibrary::defaultModel, ImpulseLibrary::defaultModel, constructionRate, impulseLength,
                     blockCoverage, blockSize, 0),
      tailConvolver(ImpulseLibrary::defaultModel, ImpulseLibrary::defaultModel, constructionRate, impulseLength,
                    blockCoverage, blockSize, directTaps) {
    pluginTraits.pluginName = pluginName();
    pluginTraits.shortName = shortPluginName();
    pluginTraits.vendorName = vendorName();
    pluginTraits.typeCode = pluginTypeCode();
    pluginTraits.hasSideChain = true;
    pluginTraits.processesFrames = true;
    pluginTraits.latencySamples = 0;
    pluginTraits.tailTimeMs = 0.0;
    pluginTraits.infiniteTail = false;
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
    bindSideVariables();
    buildCookTable();
}

PluginCore::~PluginCore() = default;

bool PluginCore::declareParameters() { return declareAmpParameters(*this, *this); }

bool PluginCore::declarePresets() { return declareFactoryPreset(*this); }

void PluginCore::bindSideVariables() {
    variables[0] = {&m_dTrim,
                    &m_dLS1Push,
                    &m_dLS2Push,
                    &m_dPAPush,
                    &m_dVolume,
                    &m_dToneGainL,
                    &m_dDirtyKnob,
                    &m_dGain,
                    &m_dBass,
                    &m_dMids,
                    &m_dTreble,
                    &m_dSlopeShift,
                    &m_uLS1GCLPFPreOFFON,
                    &m_uLS2GCLPFPreOFFON,
                    &m_uOutFCutOffOn,
                    &m_dOutFLowFreq,
                    &m_dOutFHiFreq,
                    &m_dOutFCutFreq,
                    &m_dOutFCutQ,
                    &m_dOutFLowShelfFreq,
                    &m_dOutFLowShelfGaindB,
                    &m_dOutFHighShelfFreq,
                    &m_dOutFHighShelfGaindB,
                    {{&m_uLS1GCondOFFON, &m_dLS1GCTh, &m_dLS1CompConst, &m_dLS1TubeGain, &m_dLS1OffsetBoost,
                      &m_dLS1GridLPFc, &m_dLS1MakeupGain},
                     {&m_uLS2GCondOFFON, &m_dLS2GCTh, &m_dLS2CompConst, &m_dLS2TubeGain, &m_dLS2OffsetBoost,
                      &m_dLS2GridLPFc, &m_dLS2MakeupGain},
                     {&m_uPAGCondOFFON, &m_dPAGCTh, &m_dPACompConst, &m_dPATubeGain, &m_dPAOffsetBoost, &m_dPAGridLPFc,
                      &m_dPAMakeupGain}}};
    variables[1] = {&m_dTrimR,
                    &m_dLS1PushR,
                    &m_dLS2PushR,
                    &m_dPAPushR,
                    &m_dVolumeR,
                    &m_dToneGainR,
                    &m_dDirtyKnobR,
                    &m_dGainR,
                    &m_dBassR,
                    &m_dMidsR,
                    &m_dTrebleR,
                    &m_dSlopeShiftR,
                    &m_uLS1GCLPFPreOFFONR,
                    &m_uLS2GCLPFPreOFFONR,
                    &m_uOutFCutOffOnR,
                    &m_dOutFLowFreqR,
                    &m_dOutFHiFreqR,
                    &m_dOutFCutFreqR,
                    &m_dOutFCutQR,
                    &m_dOutFLowShelfFreqR,
                    &m_dOutFLowShelfGaindBR,
                    &m_dOutFHighShelfFreqR,
                    &m_dOutFHighShelfGaindBR,
                    {{&m_uLS1GCondOFFONR, &m_dLS1GCThR, &m_dLS1CompConstR, &m_dLS1TubeGainR, &m_dLS1OffsetBoostR,
                      &m_dLS1GridLPFcR, &m_dLS1MakeupGainR},
                     {&m_uLS2GCondOFFONR, &m_dLS2GCThR, &m_dLS2CompConstR, &m_dLS2TubeGainR, &m_dLS2OffsetBoostR,
                      &m_dLS2GridLPFcR, &m_dLS2MakeupGainR},
                     {&m_uPAGCondOFFONR, &m_dPAGCThR, &m_dPACompConstR, &m_dPATubeGainR, &m_dPAOffsetBoostR,
                      &m_dPAGridLPFcR, &m_dPAMakeupGainR}}};
}

void PluginCore::buildCookTable() {
    auto cookAs = [this](std::initializer_list<std::uint32_t> ids, CookFunction cook, int side, int stage) {
        for (std::uint32_t id : ids) cookTable[id] = {cook, side, stage};
    };
    cookAs({1, 2, 3, 6}, &PluginCore::cookToneStack, 0, 0);
    cookAs({51, 52, 53, 56}, &PluginCore::cookToneStack, 1, 0);
    cookAs({4}, &PluginCore::cookGainFilter, 0, 0);
    cookAs({54}, &PluginCore::cookGainFilter, 1, 0);
    cookAs({7}, &PluginCore::cookGuitarType, 0, 0);
    cookAs({10, 11, 12, 13, 14, 15, 16}, &PluginCore::cookStage, 0, 0);
    cookAs({60, 61, 62, 63, 64, 65, 66}, &PluginCore::cookStage, 1, 0);
    cookAs({20, 21, 22, 23, 24, 25, 26}, &PluginCore::cookStage, 0, 1);
    cookAs({70, 71, 72, 73, 74, 75, 76}, &PluginCore::cookStage, 1, 1);
    cookAs({40, 41, 42, 43, 44, 45, 46}, &PluginCore::cookStage, 0, 2);
    cookAs({80, 81, 82, 83, 84, 85, 86}, &PluginCore::cookStage, 1, 2);
    cookAs({19}, &PluginCore::cookDirt, 0, 0);
    cookAs({69}, &PluginCore::cookDirt, 1, 0);
    cookAs({30, 31, 32, 33, 35, 36, 37, 38}, &PluginCore::cookOutputFilters, 0, 0);
    cookAs({90, 91, 92, 93, 95, 96, 97, 98}, &PluginCore::cookOutputFilters, 1, 0);
    cookAs({47}, &PluginCore::cookPowerPush, 0, 0);
    cookAs({87}, &PluginCore::cookPowerPush, 1, 0);
    cookAs({100, 102}, &PluginCore::cookNothing, 0, 0);
    cookAs({101, 103}, &PluginCore::cookCabinet, 0, 0);

    // The editor writes the variables of exactly the cooked controls, and of the page selector.
    for (const AmpParameterRow& row : ampParameterRows) {
        const bool editorWrites = row.controlID <= highestCookedID &&
                                  (cookTable[row.controlID].cook != nullptr || row.controlID == controlID::m_uVIEW);
        if (!editorWrites) continue;
        if (row.doubleMember) editorDoubles[row.controlID] = &(this->*row.doubleMember);
        if (row.intMember) editorInts[row.controlID] = &(this->*row.intMember);
    }
}

SideFrameSettings PluginCore::frameSettings(int side) const noexcept {
    const SideVariables& v = variables[side];
    const std::int32_t voicing = m_uVintMod;
    SideFrameSettings settings;
    settings.trim = *v.trim;
    settings.stage1Push = *v.stage1Push;
    settings.stage2Push = *v.stage2Push;
    settings.powerPush = *v.powerPush;
    settings.stage1GridConduction = *v.stages[0].gridConduction == 1;
    settings.stage1FilterFirst = *v.stage1FilterFirst == 1;
    settings.stage2GridConduction = *v.stages[1].gridConduction == 1;
    settings.stage2FilterFirst = *v.stage2FilterFirst == 1;
    // "VintMod" voices the left side vintage and the right side modern, "ModVint" the reverse.
    settings.modernOrder = side == 0 ? (voicing == 2 || voicing == 3) : (voicing == 1 || voicing == 3);
    // The left switches drive the power stage and output filters of both sides.
    settings.powerStageOn = m_uPAOFFON != 0;
    settings.outputFiltersOn = m_uOutFOFFON != 0;
    settings.notchOn = *v.notchOn != 0;
    return settings;
}

bool PluginCore::processFrame(FrameRecord& frame) {
    if (frame.midiQueue) frame.midiQueue->deliverEvents(frame.frameIndex);

    const ChannelFormat input = frame.inputFormat;
    const ChannelFormat output = frame.outputFormat;
    if (input == channelFormat::mono && output == channelFormat::mono) {
        double left = sides[0].process(frame.inputFrame[0], frameSettings(0));
        double right = left;
        runCabinet(left, right);
        frame.outputFrame[0] = static_cast<float>(m_dVolume * sides[0].outputScale * left);
        return true;
    }

    float leftInput = frame.inputFrame[0];
    float rightInput = frame.inputFrame[0];
    if (input == channelFormat::stereo && output == channelFormat::stereo) {
        const std::int32_t routing = m_uInputChannel;  // Stereo, Left, Right, Swap
        leftInput = frame.inputFrame[routing == 0 || routing == 1 ? 0 : 1];
        rightInput = frame.inputFrame[routing == 0 || routing == 2 ? 1 : 0];
    } else if (!(input == channelFormat::mono && output == channelFormat::stereo)) {
        return false;
    }

    double left = sides[0].process(leftInput, frameSettings(0));
    double right = sides[1].process(rightInput, frameSettings(1));
    runCabinet(left, right);
    frame.outputFrame[0] = static_cast<float>(m_dVolume * sides[0].outputScale * left);
    frame.outputFrame[1] =
        m_uOutputChannel == 0 ? static_cast<float>(m_dVolumeR * sides[1].outputScale * right) : frame.outputFrame[0];
    return true;
}

void PluginCore::runCabinet(double& left, double& right) noexcept {
    if (m_uCabsONOFF == 0) return;
    const double leftGain = m_dToneGainL;
    const double rightGain = m_dToneGainR;
    switch (m_uToneMode) {
        case 0:  // ZLCrude: the first 128 impulse samples, no latency
            directConvolver.process(left, right);
            left = directConvolver.leftOutput() * leftGain;
            right = directConvolver.rightOutput() * rightGain;
            break;
        case 1:  // Norm: 2048 impulse samples in FFT blocks
            blockConvolver.process(left, right);
            left = blockConvolver.leftOutput() * leftGain;
            right = blockConvolver.rightOutput() * rightGain;
            break;
        case 2:  // ZLNorm: the direct head plus the block engine on the rest of the impulse
            directConvolver.process(left, right);
            tailConvolver.process(left, right);
            left = (tailConvolver.leftOutput() + directConvolver.leftOutput()) * leftGain;
            right = (tailConvolver.rightOutput() + directConvolver.rightOutput()) * rightGain;
            break;
        default:
            break;
    }
}

// Cooking reads the bound variables, so the two immediate setters write the variable before cooking.
bool PluginCore::setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags) {
    storePlainValue(id, plain);
    if (PluginParameter* parameter = findParameter(id)) parameter->writeBoundVariable();
    parameterChanged(id, plain, flags);
    return true;
}

bool PluginCore::setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags) {
    const double plain = storeNormalizedValue(id, normalized, flags.flag[5] != 0);
    if (PluginParameter* parameter = findParameter(id)) parameter->writeBoundVariable();
    parameterChanged(id, plain, flags);
    return true;
}

bool PluginCore::beginBuffer(BufferRecord&) {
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
