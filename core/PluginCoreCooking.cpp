// Turning parameter values into filter designs, stage settings, scales and impulse selections.
#include "core/PluginCore.h"

#include "dsp/VoicingDesigns.h"

#include <cmath>
#include <limits>

namespace {

constexpr double inputNetworkK = 100.0;

/// Whether a value differs from the one a design was made from (a NaN never counts as a change).
bool moved(double value, double cached) { return value < cached || value > cached; }

/// Takes a moved value into its cache; true when it moved.
bool follow(double value, double& cached) {
    if (!moved(value, cached)) return false;
    cached = value;
    return true;
}

/// A plain value as a list index: truncated toward zero, NaN as 0, saturated to the int range.
std::int32_t toIndex(double value) {
    if (!(value == value)) return 0;
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

void PluginCore::designInputFilter(BiQuad& filter, double k, double rate) {
    filter.designAnalog(inputFilterPrototype(k, m_uGuitarType), rate);
}

void PluginCore::designGainFilter(BiQuad& filter, double gain, double rate) {
    filter.designAnalog(gainFilterPrototype(gain, m_uGuitarType), rate);
}

void PluginCore::designMidBassFilter(BiQuad& filter, double mids, double bass, double slope, double rate) {
    filter.designAnalog(midBassPrototype(mids, bass, slope, m_uGuitarType), rate);
}

void PluginCore::designTrebleFilter(BiQuad& filter, double treble, double slope, double rate) {
    filter.designAnalog(treblePrototype(treble, slope, m_uGuitarType), rate);
}

GridConductionStage& PluginCore::stageOf(int side, int stage) noexcept {
    AmpSide& amp = sides[side];
    if (stage == 0) return amp.stage1;
    if (stage == 1) return amp.stage2;
    return amp.powerStage;
}

bool PluginCore::reset(const ResetRecord& record) {
    sampleRate = record.sampleRate;
    bitDepth = record.bitDepth;
    designRate = static_cast<double>(static_cast<std::int32_t>(sampleRate));

    // Hosts activate before every render: nothing heard before may sound into it, so each render
    // of the same input comes out the same.
    sides[0].clear();
    sides[1].clear();
    directConvolver.clear();
    blockConvolver.clear();
    tailConvolver.clear();

    for (int side = 0; side < 2; ++side) {
        const SideVariables& v = variables[side];
        SideCaches& cache = caches[side];
        AmpSide& amp = sides[side];

        for (int stage = 0; stage < 3; ++stage) {
            const StageVariables& s = v.stages[stage];
            GridConductionStage& tube = stageOf(side, stage);
            tube.setGridConduction(*s.gridConduction == 1);
            tube.setTubeGain(*s.tubeGain);
            tube.setThreshold(*s.threshold);
            tube.setMinGainRatio(1.0 / *s.compression);
            tube.setCompressionRate(AmpSide::compressionRate);
            tube.setMakeupGain(*s.makeupGain);
            tube.setOffsetBoost(*s.offsetBoost);
            // The stages and their 3750 Hz pre-filters follow the host rate, so the amplifier sounds
            // the same at every rate.
            tube.setSampleRate(designRate);
        }
        amp.stage1PreFilter.setup(AmpSide::preFilterHz, designRate);
        amp.stage2PreFilter.setup(AmpSide::preFilterHz, designRate);

        amp.powerOutputScale = 1.0 / std::sqrt(*v.powerPush);
        amp.negativeScale = 1.0 - 0.9 * *v.dirt;
        amp.outputScale = 1.0 + *v.dirt;

        designInputFilter(amp.inputFilter, inputNetworkK, designRate);
        designMidBassFilter(amp.midBassFilter, *v.mids, *v.bass, *v.slope, designRate);
        designTrebleFilter(amp.trebleFilter, *v.treble, *v.slope, designRate);
        designGainFilter(amp.gainFilter, *v.gain, designRate);

        amp.lowCutFilter.setup(*v.lowCut, designRate);
        amp.highCutFilter1.setup(*v.highCut, designRate);
        amp.highCutFilter2.setup(*v.highCut, designRate);
        amp.notchFilter.setup(*v.notchFrequency, designRate, *v.notchQ);
        amp.lowShelf.designLowShelf(*v.lowShelfFrequency, *v.lowShelfGain, designRate);
        amp.highShelf.designHighShelf(*v.highShelfFrequency, *v.highShelfGain, designRate);

        cache.gain = *v.gain;
        cache.bass = *v.bass;
        cache.mids = *v.mids;
        cache.treble = *v.treble;
        cache.slope = *v.slope;
        cache.powerPush = *v.powerPush;
        cache.dirt = *v.dirt;
        cache.lowCut = *v.lowCut;
        cache.highCut = *v.highCut;
        cache.notchFrequency = *v.notchFrequency;
        cache.notchQ = *v.notchQ;
        cache.lowShelfFrequency = *v.lowShelfFrequency;
        cache.lowShelfGain = *v.lowShelfGain;
        cache.highShelfFrequency = *v.highShelfFrequency;
        cache.highShelfGain = *v.highShelfGain;
        // The grid-cutoff caches keep their values: cutoffs reach the stages through cooking only.
    }
    guitarTypeCache = m_uGuitarType;

    const auto rate = static_cast<int>(designRate);
    directConvolver.reset(m_uToneL, m_uToneR, rate);
    blockConvolver.reset(m_uToneL, m_uToneR, rate);
    tailConvolver.reset(m_uToneL, m_uToneR, rate);
    toneLeftCache = m_uToneL;
    toneRightCache = m_uToneR;

    return PluginBase::reset(record);
}

bool PluginCore::parameterChanged(std::uint32_t id, double, UpdateFlags) {
    if (id > highestCookedID || !cookTable[id].cook) return false;
    const CookEntry& entry = cookTable[id];
    (this->*entry.cook)(entry.side, entry.stage);
    return true;
}

void PluginCore::cookToneStack(int side, int) {
    const SideVariables& v = variables[side];
    SideCaches& cache = caches[side];
    AmpSide& amp = sides[side];
    const double bass = *v.bass, mids = *v.mids, treble = *v.treble, slope = *v.slope;
    const bool slopeMoved = follow(slope, cache.slope);
    const bool bassMoved = follow(bass, cache.bass);
    const bool midsMoved = follow(mids, cache.mids);
    if (bassMoved || midsMoved || slopeMoved) designMidBassFilter(amp.midBassFilter, mids, bass, slope, designRate);
    if (follow(treble, cache.treble) || slopeMoved) designTrebleFilter(amp.trebleFilter, treble, slope, designRate);
}

void PluginCore::cookGainFilter(int side, int) {
    const double gain = *variables[side].gain;
    if (follow(gain, caches[side].gain)) designGainFilter(sides[side].gainFilter, gain, designRate);
}

void PluginCore::designVoicing(int side) {
    const SideVariables& v = variables[side];
    AmpSide& amp = sides[side];
    designInputFilter(amp.inputFilter, inputNetworkK, designRate);
    designGainFilter(amp.gainFilter, *v.gain, designRate);
    designMidBassFilter(amp.midBassFilter, *v.mids, *v.bass, *v.slope, designRate);
    designTrebleFilter(amp.trebleFilter, *v.treble, *v.slope, designRate);
}

void PluginCore::cookGuitarType(int, int) {
    const std::int32_t guitarType = m_uGuitarType;
    if (guitarType == guitarTypeCache) return;
    designVoicing(0);
    designVoicing(1);
    guitarTypeCache = guitarType;
}

void PluginCore::cookStage(int side, int stage) {
    const StageVariables& s = variables[side].stages[stage];
    GridConductionStage& tube = stageOf(side, stage);
    tube.setGridConduction(*s.gridConduction == 1);
    tube.setThreshold(*s.threshold);
    tube.setMinGainRatio(1.0 / *s.compression);
    tube.setTubeGain(*s.tubeGain);
    tube.setOffsetBoost(*s.offsetBoost);
    tube.setMakeupGain(*s.makeupGain);
    const double cutoff = *s.gridCutoff;
    if (follow(cutoff, caches[side].gridCutoff[stage])) tube.setGridCutoff(cutoff);
}

void PluginCore::cookDirt(int side, int) {
    const double dirt = *variables[side].dirt;
    if (!follow(dirt, caches[side].dirt)) return;
    sides[side].negativeScale = 1.0 - 0.9 * dirt;
    sides[side].outputScale = 1.0 + dirt;
}

void PluginCore::cookPowerPush(int side, int) {
    const double push = *variables[side].powerPush;
    if (follow(push, caches[side].powerPush)) sides[side].powerOutputScale = 1.0 / std::sqrt(push);
}

void PluginCore::cookOutputFilters(int side, int) {
    const SideVariables& v = variables[side];
    SideCaches& cache = caches[side];
    AmpSide& amp = sides[side];

    const double lowCut = *v.lowCut;
    if (follow(lowCut, cache.lowCut)) amp.lowCutFilter.retune(lowCut, designRate);

    const double highCut = *v.highCut;
    if (follow(highCut, cache.highCut)) {
        amp.highCutFilter1.retune(highCut, designRate);
        amp.highCutFilter2.retune(highCut, designRate);
    }

    const double notchFrequency = *v.notchFrequency, notchQ = *v.notchQ;
    const bool notchFrequencyMoved = follow(notchFrequency, cache.notchFrequency);
    if (follow(notchQ, cache.notchQ) || notchFrequencyMoved) amp.notchFilter.retune(notchFrequency, designRate, notchQ);

    const double lowShelfFrequency = *v.lowShelfFrequency, lowShelfGain = *v.lowShelfGain;
    const bool lowShelfFrequencyMoved = follow(lowShelfFrequency, cache.lowShelfFrequency);
    if (follow(lowShelfGain, cache.lowShelfGain) || lowShelfFrequencyMoved)
        amp.lowShelf.designLowShelf(lowShelfFrequency, lowShelfGain, designRate);

    const double highShelfFrequency = *v.highShelfFrequency, highShelfGain = *v.highShelfGain;
    const bool highShelfFrequencyMoved = follow(highShelfFrequency, cache.highShelfFrequency);
    if (follow(highShelfGain, cache.highShelfGain) || highShelfFrequencyMoved)
        amp.highShelf.designHighShelf(highShelfFrequency, highShelfGain, designRate);
}

void PluginCore::cookCabinet(int, int) {
    const std::int32_t left = m_uToneL;
    const std::int32_t right = m_uToneR;
    if (left == toneLeftCache && right == toneRightCache) return;
    const auto rate = static_cast<int>(designRate);
    directConvolver.selectImpulses(left, right, rate);
    blockConvolver.selectImpulses(left, right, rate);
    tailConvolver.selectImpulses(left, right, rate);
    toneLeftCache = left;
    toneRightCache = right;
}

void PluginCore::cookNothing(int, int) {}

bool PluginCore::editorChangedParameter(std::uint32_t id, double plain) {
    if (id > highestCookedID) return false;
    if (DoubleVariable* continuous = editorDoubles[id]) continuous->store(plain, std::memory_order_relaxed);
    else if (IntVariable* list = editorInts[id]) list->store(toIndex(plain), std::memory_order_relaxed);
    else return false;

    // Gain and the cabinet levels are echoed to the controller at once.
    const bool echoed = id == 4 || id == 54 || id == 100 || id == 102;
    if (echoed && hostConnector) {
        HostMessage message;
        message.echoes.push_back({id, plain, {0, 0}});
        hostConnector->relayToController(message);
    }
    return true;
}
