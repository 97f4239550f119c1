/*
 * Builds the amplifier plugin and runs its per-frame path. The constructor sets the traits and the
 * three supported input/output layouts, declares parameters and presets, then binds the parameter
 * tables' rows to control slots, cook functions and editor variables, filling cookTable and
 * resetCooks for the setters and beginBuffer. processFrame takes one frame through input routing,
 * the gate and tuner, the sides (oversampled or not), captures, the cabinet, Volume, the tuner's
 * mute and the output ceiling. Latency and tail are worked out from stored parameter values. Each
 * block starts by aiming the gains and taking stored values, and ends by publishing the gate and
 * tuner outputs.
 */
#include "core/PluginCore.h"

#include "cabinet/ImpulseLibrary.h"
#include "dsp/VoicingDesigns.h"
#include "parameters/FactoryLibrary.h"
#include "parameters/FactoryPreset.h"
#include "shell/PluginIdentity.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

using namespace cobalt::shell;

namespace {

// The rate the built-in cabinet is constructed at in the constructor.
constexpr int constructionRate = 44100;
// Control ids storedCabinetMode looks up among the declared parameters, for the tone mode and the
// cabinet switch.
constexpr std::uint32_t toneModeID = 104;
constexpr std::uint32_t cabinetSwitchID = 105;

}  // namespace

PluginCore::PluginCore() : cabinet(ImpulseLibrary::defaultModel, ImpulseLibrary::defaultModel, constructionRate) {
    pluginTraits.pluginName = pluginName();
    pluginTraits.shortName = shortPluginName();
    pluginTraits.vendorName = vendorName();
    pluginTraits.typeCode = pluginTypeCode();
    pluginTraits.hasSideChain = true;
    pluginTraits.processesFrames = true;
    pluginTraits.latencySamples = 0;
    pluginTraits.tailTimeMs = 0.0;
    pluginTraits.infiniteTail = false;
    // processFrame handles exactly these three layouts and returns false for any other pair.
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
    // Fills the control slots, cookTable, resetCooks and the editor arrays from the parameter
    // tables.
    bindControls();
    bindGainRamps();
}

PluginCore::~PluginCore() = default;

bool PluginCore::declareParameters() {
    // The && stops early: when the amp parameters are not declared, the extensions are not
    // declared either.
    return declareAmpParameters(*this, static_cast<AmpControls&>(*this)) &&
           declareExtensionParameters(*this, static_cast<ExtensionControls&>(*this));
}

bool PluginCore::declarePresets() {
    // A failed factory preset returns false here. A library that fails to read still returns true,
    // and its error text is dropped.
    if (!declareFactoryPreset(*this)) return false;
    // A library that does not read leaves "Factory Preset" alone; its test names the faulty line.
    std::string error;
    declareFactoryLibrary(*this, factoryLibraryText(), error);
    return true;
}

namespace {

// The side enum's value is used directly as the first index of controls.
int sideIndex(AmpSideOf side) { return static_cast<int>(side); }
/// -1 for the side itself, 0..2 for stage 1, stage 2 and the power stage.
int stageIndex(StageOf stage) { return static_cast<int>(stage) - 1; }

}  // namespace

PluginCore::CookFunction PluginCore::cookFunctionOf(CookGroup group) noexcept {
    switch (group) {
        case CookGroup::toneStack:
            return &PluginCore::cookToneStack;
        case CookGroup::gainFilter:
            return &PluginCore::cookGainFilter;
        case CookGroup::guitarType:
            return &PluginCore::cookGuitarType;
        case CookGroup::stage:
            return &PluginCore::cookStage;
        case CookGroup::dirt:
            return &PluginCore::cookDirt;
        case CookGroup::powerPush:
            return &PluginCore::cookPowerPush;
        case CookGroup::outputFilters:
            return &PluginCore::cookOutputFilters;
        case CookGroup::cabinet:
            return &PluginCore::cookCabinet;
        case CookGroup::cabinetLevel:
            // cabinetLevel gets cookNothing, a non-null function, so its controls still receive
            // cook entries; none and page get null and no entry.
            return &PluginCore::cookNothing;
        case CookGroup::none:
        case CookGroup::page:
            break;
    }
    return nullptr;
}

void PluginCore::bindControls() {
    for (const AmpParameterRow& row : ampParameterRows) {
        // Rows not bound to a variable take no part in cooking or editing.
        if (!row.isBound()) continue;
        const AmpCoreColumns& columns = row.core;
        const int side = sideIndex(columns.side);
        const int stage = stageIndex(columns.stage);
        // Member pointers applied to this object give the addresses of its own bound variables;
        // either may be null.
        DoubleVariable* doubleVariable = row.doubleMember ? &(this->*row.doubleMember) : nullptr;
        IntVariable* intVariable = row.intMember ? &(this->*row.intMember) : nullptr;

        if (columns.role != AmpRole::none) {
            // Stage -1 (the side itself) lands in slot 0, because control() adds 1.
            BoundControl& bound = control(side, columns.role, stage);
            bound.value = doubleVariable;
            bound.index = intVariable;
            // Without a table start value the cache stays at 0.0, so the first non-forced cook
            // re-designs whenever the variable differs from that.
            if (columns.cacheStart) bound.cache = *columns.cacheStart;
        }

        // Rows of group none get neither editor variables nor a cook. Page rows get editor
        // variables but no cook, since cookFunctionOf gives them null.
        if (columns.group == CookGroup::none) continue;
        // The editor writes the variables of the cooked controls and of the page selector.
        editorDoubles[row.controlID] = doubleVariable;
        editorInts[row.controlID] = intVariable;
        echoed[row.controlID] = columns.echo == AmpEcho::echo;

        const CookFunction cook = cookFunctionOf(columns.group);
        // A side-wide control (stage -1) is cooked with stage 0.
        if (cook != nullptr) addCook(row.controlID, CookEntry{cook, side, stage < 0 ? 0 : stage});
    }
    bindExtensionControls();
}

void PluginCore::addCook(std::uint32_t id, const CookEntry& entry) {
    // A later row with the same id replaces the earlier entry.
    cookTable[id] = entry;
    // resetCooks holds each (function, side, stage) once. Several tone-stack controls of the left
    // side give a single entry, so refreshStoredValues cooks that group once for that side.
    const bool listed = std::any_of(resetCooks.begin(), resetCooks.end(), [&entry](const CookEntry& other) {
        return other.cook == entry.cook && other.side == entry.side && other.stage == entry.stage;
    });
    if (!listed) resetCooks.push_back(entry);
}

PluginCore::CookFunction PluginCore::cookFunctionOf(ExtensionGroup group) noexcept {
    switch (group) {
        case ExtensionGroup::gate:
            return &PluginCore::cookGate;
        case ExtensionGroup::tuner:
            return &PluginCore::cookTuner;
        case ExtensionGroup::oversampling:
            return &PluginCore::cookOversampling;
        case ExtensionGroup::none:
            break;
    }
    return nullptr;
}

void PluginCore::bindExtensionControls() {
    for (const ExtensionParameterRow& row : extensionParameterRows()) {
        const CookFunction cook = cookFunctionOf(row.group);
        // Rows whose group has no cook function are skipped entirely, editor variables included.
        if (cook == nullptr) continue;
        // The editor writes the variables of the cooked extension controls; the core cooks them.
        editorDoubles[row.controlID] = row.doubleMember ? &(this->*row.doubleMember) : nullptr;
        editorInts[row.controlID] = row.intMember ? &(this->*row.intMember) : nullptr;
        // Every extension cook runs with side 0 and stage 0, so each extension group enters
        // resetCooks once.
        addCook(row.controlID, CookEntry{cook, 0, 0});
    }
}

SideFrameSettings PluginCore::frameSettings(int side) const noexcept {
    // Reads through index, so each role asked for here must be bound to an int variable; only 1
    // means on.
    auto on = [this, side](AmpRole role, int stage) { return control(side, role, stage).index->load() == 1; };
    constexpr int stage1 = 0, stage2 = 1;
    const std::int32_t voicing = m_uVintMod;
    SideFrameSettings settings;
    // the gains on ramps: their variables' values once settled
    const SideGainRamps& gains = gainRamps[side];
    settings.trim = gains[trimGain].current();
    settings.stage1Push = gains[stage1PushGain].current();
    settings.stage2Push = gains[stage2PushGain].current();
    settings.powerPush = gains[powerPushGain].current();
    settings.stage1GridConduction = on(AmpRole::gridConduction, stage1);
    settings.stage1FilterFirst = on(AmpRole::filterFirst, stage1);
    settings.stage2GridConduction = on(AmpRole::gridConduction, stage2);
    settings.stage2FilterFirst = on(AmpRole::filterFirst, stage2);
    // "VintMod" voices the left side vintage and the right side modern, "ModVint" the reverse.
    settings.modernOrder = side == 0 ? (voicing == 2 || voicing == 3) : (voicing == 1 || voicing == 3);
    // The left switches drive the power stage and output filters of both sides.
    settings.powerStageOn = m_uPAOFFON != 0;
    settings.outputFiltersOn = m_uOutFOFFON != 0;
    // The notch is the one switch read per side; any non-zero index counts as on.
    settings.notchOn = control(side, AmpRole::notchOn).index->load() != 0;
    return settings;
}

bool PluginCore::processFrame(FrameRecord& frame) {
    if (frame.midiQueue) frame.midiQueue->deliverEvents(frame.frameIndex);
    // Gains advance one sample per frame, before any of them is read for this frame.
    if (gainsMoving()) stepGains();
    // Read after the step, so this frame plays the stepped Volume.
    const double leftVolume = gainRamps[0][volumeGain].current();

    const ChannelFormat input = frame.inputFormat;
    const ChannelFormat output = frame.outputFormat;
    // Mono to mono runs the left side only, feeds its result to both cabinet inputs and writes one
    // output channel.
    if (input == channelFormat::mono && output == channelFormat::mono) {
        double left = frameInput(0, frame.inputFrame[0]);
        // The post-gate input is kept for the capture, which replaces the side's output from it.
        const double leftInput = left;
        if (oversampler.factor() > 1) {
            runLeftSideOversampled(&left, 1);
        } else {
            left = sides[0].process(left, frameSettings(0));
            fadeInAfterSwitch(&left, nullptr, 1);
        }
        if (captureSides.active()) runCaptures(&leftInput, nullptr, &left, nullptr, 1);
        // Copied so the cabinet's stereo call has a right input; its right result is dropped.
        double right = left;
        runCabinet(left, right);
        frame.outputFrame[0] = static_cast<float>(leftVolume * sides[0].outputScale * left);
        muteOutput(frame);
        limitOutput(frame);
        return true;
    }

    // Mono to stereo feeds channel 0 to both sides; only stereo to stereo reroutes below.
    float leftInput = frame.inputFrame[0];
    float rightInput = frame.inputFrame[0];
    if (input == channelFormat::stereo && output == channelFormat::stereo) {
        const std::int32_t routing = m_uInputChannel;  // Stereo, Left, Right, Swap
        // Traced: routing 1 gives both sides channel 0, routing 2 gives both channel 1, and
        // routing 3 swaps them (left from 1, right from 0).
        leftInput = frame.inputFrame[routing == 0 || routing == 1 ? 0 : 1];
        rightInput = frame.inputFrame[routing == 0 || routing == 2 ? 1 : 0];
    } else if (!(input == channelFormat::mono && output == channelFormat::stereo)) {
        return false;
    }

    double left = frameInput(0, leftInput);
    double right = frameInput(1, rightInput);
    const double sideInputs[2] = {left, right};
    if (oversampler.factor() > 1) {
        runSidesOversampled(&left, &right, 1);
    } else {
        left = sides[0].process(left, frameSettings(0));
        right = sides[1].process(right, frameSettings(1));
        fadeInAfterSwitch(&left, &right, 1);
    }
    if (captureSides.active()) runCaptures(&sideInputs[0], &sideInputs[1], &left, &right, 1);
    runCabinet(left, right);
    frame.outputFrame[0] = static_cast<float>(leftVolume * sides[0].outputScale * left);
    // Output channel 0 gives the right its own Volume and scale. Any other value copies the left
    // output, which the mute and ceiling then treat like the left.
    frame.outputFrame[1] = m_uOutputChannel == 0
                               ? static_cast<float>(gainRamps[1][volumeGain].current() * sides[1].outputScale * right)
                               : frame.outputFrame[0];
    // The mute comes before the ceiling, which stays the chain's last step.
    muteOutput(frame);
    limitOutput(frame);
    return true;
}

void PluginCore::runCabinet(double& left, double& right) noexcept {
    // With the cabinets off the signal passes unchanged and the tone gains are not applied.
    if (m_uCabsONOFF == 0) return;
    // Both tone gains are read at their current ramp values for this frame.
    const double leftGain = gainRamps[0][toneGain].current();
    const double rightGain = gainRamps[1][toneGain].current();
    UserCabinetStage& userStage = userCabinets.stage();
    if (!userStage.active()) {
        // Both sides on the built-in cabinet, nothing changing: the built-in cabinet alone.
        if (!cabinet.process(m_uToneMode, left, right)) return;
    } else {
        // The built-in cabinet works on copies, and the user stage receives both the sides'
        // signals and the built-in results.
        double builtInLeft = left, builtInRight = right;
        if (userStage.needsBuiltIn()) {
            if (builtInIdle) cabinet.clear();  // what it heard before it was skipped is stale
            // builtInIdle marks frames the built-in cabinet skipped, so its state is cleared once
            // when it is needed again.
            builtInIdle = false;
            cabinet.process(m_uToneMode, builtInLeft, builtInRight);
        } else {
            builtInIdle = true;
        }
        userStage.process(left, right, builtInLeft, builtInRight);
    }
    left *= leftGain;
    right *= rightGain;
}

int PluginCore::storedCabinetMode() const noexcept {
    const PluginParameter* cabinetSwitch = findParameter(cabinetSwitchID);
    const PluginParameter* toneMode = findParameter(toneModeID);
    // A missing parameter and a switch at 0 both read as cabinet off (-1).
    if (!cabinetSwitch || !toneMode || static_cast<std::int32_t>(cabinetSwitch->getPlainValue()) == 0) return -1;
    return static_cast<int>(toneMode->getPlainValue());
}

// The cabinet's and the sides' latencies add, since the sides run before the cabinet.
std::uint32_t PluginCore::latencySamples() const { return storedCabinetLatency() + storedSidesLatency(); }

std::uint32_t PluginCore::storedCabinetLatency() const noexcept {
    const int mode = storedCabinetMode();
    if (mode < 0) return 0u;
    // The slower side's latency; the faster side is delayed to match (UserCabinetStage).
    int latency = 0;
    // A user-impulse side contributes 0 and a built-in side the mode's latency. With the left on a
    // user impulse and the right built-in, the result is the built-in latency.
    for (int side = 0; side < 2; ++side) latency = std::max(latency, storedUserSide(side) ? 0 : cabinet.latency(mode));
    return static_cast<std::uint32_t>(latency);
}

std::uint32_t PluginCore::tailSamples() const {
    // The resampling filters (of oversampling or of a capture's rate) delay everything, the
    // cabinet's tail included.
    const std::uint32_t oversamplingDelay = storedSidesLatency();
    const int mode = storedCabinetMode();
    if (mode < 0) return oversamplingDelay;
    const int latency = static_cast<int>(storedCabinetLatency());
    int tail = 0;
    for (int side = 0; side < 2; ++side) {
        // Each side's tail counts from the reported latency. A user side adds its impulse length.
        // A built-in side adds its tail beyond its own latency, which gives cabinet.tail(mode)
        // when the built-in side is the slower one.
        const int sideTail = storedUserSide(side) ? userCabinets.preparedLength(side) + latency
                                                  : cabinet.tail(mode) + latency - cabinet.latency(mode);
        tail = std::max(tail, sideTail);
    }
    // The resampling delay adds to the longer side's tail.
    return static_cast<std::uint32_t>(tail) + oversamplingDelay;
}

// Cooking reads the bound variables, so the two immediate setters write the variable before cooking.
bool PluginCore::setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags) {
    // Stored first, so the bound variable written next has the new value before parameterChanged
    // cooks from it.
    storePlainValue(id, plain);
    if (PluginParameter* parameter = findParameter(id)) parameter->writeBoundVariable();
    parameterChanged(id, plain, flags);
    // Reports success whether or not the id names a parameter.
    return true;
}

bool PluginCore::setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags) {
    // Flag 5 asks for the taper; the plain value it yields is what parameterChanged gets.
    const double plain = storeNormalizedValue(id, normalized, flags.flag[5] != 0);
    if (PluginParameter* parameter = findParameter(id)) parameter->writeBoundVariable();
    parameterChanged(id, plain, flags);
    return true;
}

bool PluginCore::beginBuffer(BufferRecord& buffer) {
    // Gains the editor moved glide; those the refresh moves (values stored on the controller or by a
    // state while processing) take at once, as every control did before gains had ramps.
    aimGains(false);
    // Variables and designs are refreshed only when takeStoredValues reports stored or edited
    // values since the last block.
    if (takeStoredValues()) refreshStoredValues();
    const std::int32_t mode = m_uToneMode;
    // A side uses its user impulse when its switch reads 1; the built-in latency for the current
    // tone mode goes with it.
    userCabinets.stage().beginBlock({m_uCabinetL == 1, m_uCabinetR == 1}, cabinet.latency(mode));
    // Mono to mono runs the left side alone: a capture on the right is not played (nor waited for).
    const bool rightHeard = !(buffer.inputFormat == channelFormat::mono && buffer.outputFormat == channelFormat::mono);
    captureSides.beginBlock({m_uAmpL == 1, m_uAmpR == 1 && rightHeard}, oversamplingLatency(oversampler.factor()));
    return true;
}

void PluginCore::refreshStoredValues() noexcept {
    for (PluginParameter* parameter : allParameters()) {
        // Output parameters and variables that already match their stored value are left alone.
        if (parameter->isOutput() || !parameter->boundVariableDiffers()) continue;
        parameter->writeBoundVariable();
        // A ramped gain written here jumps to its new value instead of gliding.
        settleGain(parameter->getControlID());
    }
    // Non-forced cooks: each group re-designs only what its caches show has moved.
    for (const CookEntry& entry : resetCooks) (this->*entry.cook)(entry.side, entry.stage, false);
}

bool PluginCore::endBuffer(BufferRecord&) {
    // After the first block since a reset, parameter points no longer take effect at once.
    freshAfterReset = false;
    publishPlayerOutputs();
    // Returns what collectMeters reports.
    return collectMeters();
}

bool PluginCore::initialize(const InitRecord&) {
    // Flush denormal results to zero and treat denormal inputs as zero (MXCSR bits 0x8040).
    _mm_setcsr(_mm_getcsr() | 0x8040);
    return true;
}

// Every MIDI event is accepted and ignored.
bool PluginCore::handleMidiEvent(const MidiEventRecord&) { return true; }
