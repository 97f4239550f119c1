// Turning parameter values into filter designs, stage settings, scales and impulse selections.
#include "core/PluginCore.h"

#include "dsp/VoicingDesigns.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double inputNetworkK = 100.0;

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
    // A rate no design can serve is refused before anything changes.
    if (!(record.sampleRate >= Cabinet::lowestRate && record.sampleRate < Cabinet::highestRate + 1.0)) return false;
    sampleRate = record.sampleRate;
    bitDepth = record.bitDepth;
    hostRate = static_cast<double>(static_cast<std::int32_t>(sampleRate));
    // Every stored value (a restored state, values set on the controller) is bound before anything
    // is designed from the variables; what was noted for the refresh is in them now.
    takeStoredValues();
    bindStoredValues();
    // The sides run at the oversampling factor's multiple of the host rate, from silence.
    startOversampling(1 << std::clamp(m_uOversampling.load(std::memory_order_relaxed), 0, 3));
    designRate = hostRate * oversampler.factor();
    switchGain = 1.0;
    switchStep = 1.0 / (switchFadeSeconds * hostRate);

    // Hosts activate before every render: nothing heard before may sound into it, so each render
    // of the same input comes out the same.
    sides[0].clear();
    sides[1].clear();
    cabinet.clear();
    for (CaptureFilters& filters : captureFilters) {
        for (StateVariableFilter* filter : {&filters.lowCut, &filters.highCut1, &filters.highCut2, &filters.notch})
            filter->reset();
        filters.lowShelf.reset();
        filters.highShelf.reset();
    }

    // The stages and their 3750 Hz pre-filters follow the host rate, so the amplifier sounds the
    // same at every rate.
    for (int side = 0; side < 2; ++side) {
        for (int stage = 0; stage < 3; ++stage) stageOf(side, stage).setSampleRate(designRate);
        sides[side].stage1PreFilter.setup(AmpSide::preFilterHz, designRate);
        sides[side].stage2PreFilter.setup(AmpSide::preFilterHz, designRate);
    }

    // The cabinet prepares its geometry and tables for the rate; the forced cooks below bind the models.
    cabinet.reset(m_uToneL, m_uToneR, static_cast<int>(hostRate));
    builtInIdle = false;
    // The user impulses are made again for the rate (when it changed) and play from the first block,
    // with each side's choice as stored (a project's state, an impulse loaded before processing).
    userCabinets.prepareForRate(static_cast<int>(hostRate));
    // The captures' players are made again for the rate, likewise.
    captureSides.prepareForRate(static_cast<int>(hostRate));

    // The tuner is sized for the rate (processing is stopped: it may allocate here).
    tools.prepare(hostRate);

    // Everything the controls design is designed again by the cook functions, forced.
    for (const CookEntry& entry : resetCooks) (this->*entry.cook)(entry.side, entry.stage, true);
    // The gains start on their values; what the first block's points set takes at once.
    rampFrames = std::max(1, static_cast<int>(std::lround(GainRamp::rampSeconds * hostRate)));  // a step per host frame
    aimGains(true);
    freshAfterReset = true;

    return PluginBase::reset(record);
}

bool PluginCore::parameterChanged(std::uint32_t id, double, UpdateFlags flags) {
    // A value the refresh brings (a host's setting without points) takes at once, as before gains
    // had ramps; a point's value glides (applyParameterPoint).
    if (flags.flag[3] != 0) settleGain(id);
    if (id > highestHandledID || !cookTable[id].cook) return false;
    const CookEntry& entry = cookTable[id];
    (this->*entry.cook)(entry.side, entry.stage, false);
    return true;
}

void PluginCore::cookToneStack(int side, int, bool force) {
    AmpSide& amp = sides[side];
    double bass = 0.0, mids = 0.0, treble = 0.0, slope = 0.0;
    const bool slopeMoved = control(side, AmpRole::slope).follow(slope, force);
    const bool bassMoved = control(side, AmpRole::bass).follow(bass, force);
    const bool midsMoved = control(side, AmpRole::mids).follow(mids, force);
    const bool trebleMoved = control(side, AmpRole::treble).follow(treble, force);
    if (bassMoved || midsMoved || slopeMoved) designMidBassFilter(amp.midBassFilter, mids, bass, slope, designRate);
    if (trebleMoved || slopeMoved) designTrebleFilter(amp.trebleFilter, treble, slope, designRate);
}

void PluginCore::cookGainFilter(int side, int, bool force) {
    double gain = 0.0;
    if (control(side, AmpRole::gain).follow(gain, force)) designGainFilter(sides[side].gainFilter, gain, designRate);
}

void PluginCore::designVoicing(int side) {
    AmpSide& amp = sides[side];
    const double slope = control(side, AmpRole::slope).read();
    designInputFilter(amp.inputFilter, inputNetworkK, designRate);
    designGainFilter(amp.gainFilter, control(side, AmpRole::gain).read(), designRate);
    designMidBassFilter(amp.midBassFilter, control(side, AmpRole::mids).read(), control(side, AmpRole::bass).read(),
                        slope, designRate);
    designTrebleFilter(amp.trebleFilter, control(side, AmpRole::treble).read(), slope, designRate);
}

void PluginCore::cookGuitarType(int side, int, bool force) {
    double guitarType = 0.0;
    if (!control(side, AmpRole::guitarType).follow(guitarType, force)) return;
    designVoicing(0);
    designVoicing(1);
}

void PluginCore::cookStage(int side, int stage, bool force) {
    GridConductionStage& tube = stageOf(side, stage);
    auto value = [this, side, stage](AmpRole role) { return control(side, role, stage).read(); };
    tube.setGridConduction(value(AmpRole::gridConduction) == 1.0);
    tube.setThreshold(value(AmpRole::threshold));
    tube.setMinGainRatio(1.0 / value(AmpRole::compression));
    tube.setTubeGain(value(AmpRole::tubeGain));
    tube.setOffsetBoost(value(AmpRole::offsetBoost));
    tube.setMakeupGain(value(AmpRole::makeupGain));
    double cutoff = 0.0;
    if (control(side, AmpRole::gridCutoff, stage).follow(cutoff, force)) tube.setGridCutoff(cutoff);
}

void PluginCore::cookDirt(int side, int, bool force) {
    double dirt = 0.0;
    if (!control(side, AmpRole::dirt).follow(dirt, force)) return;
    sides[side].setDirt(dirt);
}

void PluginCore::cookPowerPush(int side, int stage, bool force) {
    double push = 0.0;
    if (control(side, AmpRole::push, stage).follow(push, force)) sides[side].setPowerPush(push);
}

void PluginCore::cookOutputFilters(int side, int, bool force) {
    AmpSide& amp = sides[side];
    // A capture's output filters run at the host rate, the amplifier's at the sides' rate.
    CaptureFilters& captured = captureFilters[static_cast<std::size_t>(side)];
    auto follow = [this, side, force](AmpRole role, double& now) { return control(side, role).follow(now, force); };

    double lowCut = 0.0;
    if (follow(AmpRole::lowCut, lowCut)) {
        amp.lowCutFilter.retune(lowCut, designRate);
        captured.lowCut.retune(lowCut, hostRate);
    }

    double highCut = 0.0;
    if (follow(AmpRole::highCut, highCut)) {
        amp.highCutFilter1.retune(highCut, designRate);
        amp.highCutFilter2.retune(highCut, designRate);
        captured.highCut1.retune(highCut, hostRate);
        captured.highCut2.retune(highCut, hostRate);
    }

    double notchFrequency = 0.0, notchQ = 0.0;
    const bool notchFrequencyMoved = follow(AmpRole::notchFrequency, notchFrequency);
    if (follow(AmpRole::notchQ, notchQ) || notchFrequencyMoved) {
        amp.notchFilter.retune(notchFrequency, designRate, notchQ);
        captured.notch.retune(notchFrequency, hostRate, notchQ);
    }

    double lowShelfFrequency = 0.0, lowShelfGain = 0.0;
    const bool lowShelfFrequencyMoved = follow(AmpRole::lowShelfFrequency, lowShelfFrequency);
    if (follow(AmpRole::lowShelfGain, lowShelfGain) || lowShelfFrequencyMoved) {
        amp.lowShelf.designLowShelf(lowShelfFrequency, lowShelfGain, designRate);
        captured.lowShelf.designLowShelf(lowShelfFrequency, lowShelfGain, hostRate);
    }

    double highShelfFrequency = 0.0, highShelfGain = 0.0;
    const bool highShelfFrequencyMoved = follow(AmpRole::highShelfFrequency, highShelfFrequency);
    if (follow(AmpRole::highShelfGain, highShelfGain) || highShelfFrequencyMoved) {
        amp.highShelf.designHighShelf(highShelfFrequency, highShelfGain, designRate);
        captured.highShelf.designHighShelf(highShelfFrequency, highShelfGain, hostRate);
    }
}

void PluginCore::cookCabinet(int, int, bool force) {
    double left = 0.0, right = 0.0;
    const bool leftMoved = control(0, AmpRole::cabinetModel).follow(left, force);
    const bool rightMoved = control(1, AmpRole::cabinetModel).follow(right, force);
    if (!leftMoved && !rightMoved) return;
    cabinet.selectImpulses(static_cast<int>(left), static_cast<int>(right));
}

void PluginCore::cookNothing(int, int, bool) {}

bool PluginCore::editorChangedParameter(std::uint32_t id, double plain) {
    if (id > highestHandledID) return false;
    if (DoubleVariable* continuous = editorDoubles[id]) continuous->store(plain, std::memory_order_relaxed);
    else if (IntVariable* list = editorInts[id]) list->store(toIndex(plain), std::memory_order_relaxed);
    else return false;
    noteStoredValues();  // the next block cooks it

    if (echoed[id] && hostConnector) {
        HostMessage message;
        message.echoes.push_back({id, plain, {0, 0}});
        hostConnector->relayToController(message);
    }
    return true;
}
