// The amplifier core: both amplifier sides, the cabinet engines, parameter cooking and the frame chain.
#pragma once

#include "cabinet/Cabinet.h"
#include "cabinet/SimdLevel.h"
#include "cabinet/user/UserCabinets.h"
#include "core/AmpSide.h"
#include "core/CaptureSides.h"
#include "core/GainRamps.h"
#include "core/PlayerTools.h"
#include "dsp/MeanDroopCorrection.h"
#include "dsp/Oversampler.h"
#include "parameters/AmpParameterTable.h"
#include "parameters/ExtensionParameterTable.h"
#include "shell/CabinetImpulseAccess.h"
#include "shell/CaptureAccess.h"
#include "shell/PluginBase.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

/// The amplifier. Its bound parameter variables (m_dVolume, m_uToneL, ...) come from AmpControls,
/// those of the extensions from ExtensionControls.
class PluginCore : public PluginBase,
                   public AmpControls,
                   public ExtensionControls,
                   public ICabinetImpulseAccess,
                   public ICaptureAccess {
public:
    PluginCore();
    ~PluginCore() override;

    /// Audio thread: one frame through both sides and the cabinet.
    bool processFrame(FrameRecord& frame) override;
    /// Audio thread: a whole host block through the same chain as processFrame, frame for frame the
    /// same results, with each stage run over many frames at a time (PluginCoreBlock.cpp); denormals
    /// are flushed during the block and the calling thread's floating-point mode restored after it.
    bool processBuffer(BufferRecord& buffer) override;
    /// Stores a plain value and cooks it at once.
    bool setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags) override;
    /// Stores a normalised value (through the taper when flag 5 is set) and cooks it at once.
    bool setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags) override;
    /// Audio thread (or processing stopped): re-designs what depends on one parameter, when it moved.
    bool parameterChanged(std::uint32_t id, double value, UpdateFlags flags) override;
    /// Audio thread: the gains aim at their variables; when values were stored or edited since the
    /// last block (noteStoredValues), the variables take them and what moved is cooked, before the
    /// block's first frame.
    bool beginBuffer(BufferRecord& buffer) override;
    /// Audio thread: end of a block.
    bool endBuffer(BufferRecord& buffer) override;
    /// Audio thread: a moving control's point: its variable and designs as the base gives them, then
    /// the ramped gains aim at their variables.
    void applyParameterPoint(const ParameterPoint& point) override;
    /// Processing stopped: binds every stored value and re-designs everything for the rate from them,
    /// the gains on their values: the first frame sounds as the stored settings say.
    bool reset(const ResetRecord& record) override;
    /// Processing stopped: sets flush-to-zero and denormals-are-zero on the calling thread.
    bool initialize(const InitRecord& record) override;
    /// User-interface thread: the editor moved a control; writes its variable at once (cooked at
    /// the next block).
    bool editorChangedParameter(std::uint32_t id, double plain) override;
    /// User-interface thread: a user cabinet panel attached to the editor gets the core's
    /// ICabinetImpulseAccess; the core answers no other editor notice.
    bool handleMessage(CoreMessage& message) override;
    /// MIDI is not used by the amplifier.
    bool handleMidiEvent(const MidiEventRecord& event) override;
    /// Any thread: the cabinet's latency for the stored ToneMode, CabsONOFF, CabinetL and CabinetR
    /// values and the loaded impulses at the current rate (that of the slower side), plus the
    /// resampling filters' for the stored Oversampling value.
    std::uint32_t latencySamples() const override;
    /// Any thread: the cabinet's tail for the same settings (the longer side's, with its delay), and
    /// the resampling filters' delay.
    std::uint32_t tailSamples() const override;

    // User cabinet impulses (core/PluginCoreUserCabinets.cpp)
    /// User-interface thread: records 2 and 3, each side's impulse (UserImpulseRecord.h).
    void saveExtensionRecords(std::vector<ExtensionRecord>& records) const override;
    /// User-interface thread: each side's impulse from records 2 and 3; a side without a record, or
    /// with a damaged one, plays the built-in cabinet (a damaged one leaves a message).
    void restoreExtensionRecords(const std::vector<ExtensionRecord>& records) override;
    ICabinetImpulseAccess* cabinetImpulseAccess() override { return this; }
    std::string loadCabinetImpulse(int side, const std::string& path) override;
    std::string stepCabinetImpulse(int side, int direction) override;
    CabinetImpulseView cabinetImpulseView(int side) const override;
    std::uint32_t cabinetImpulseGeneration() const override;

    // Captures in place of an amplifier side (core/PluginCoreCaptures.cpp)
    ICaptureAccess* captureAccess() override { return this; }
    std::string loadCapture(int side, const std::string& path) override;
    std::string stepCapture(int side, int direction) override;
    CaptureView captureView(int side) const override;
    std::uint32_t captureGeneration() const override;

    /// Declares the 103 parameters in their fixed order, then the extensions'; false when already declared.
    bool declareParameters();
    /// Declares the factory preset.
    bool declarePresets();

private:
    using DoubleVariable = std::atomic<double>;
    using IntVariable = std::atomic<std::int32_t>;

    /// A bound control as the core reads it: its variable and the value its design was made from.
    struct BoundControl {
        const DoubleVariable* value = nullptr;  ///< a continuous control's variable
        const IntVariable* index = nullptr;     ///< a list's variable
        double cache = 0.0;                     ///< the value the current design was made from

        /// Audio thread: the variable, read once (a list's index widened).
        double read() const noexcept {
            return value ? value->load(std::memory_order_relaxed)
                         : static_cast<double>(index->load(std::memory_order_relaxed));
        }
        /// Audio thread: reads the variable into `now`; true, the cache taking it, when it moved
        /// from the cache (a NaN never counts as a move) or when `force` is set.
        bool follow(double& now, bool force) noexcept {
            now = read();
            if (!force && !(now < cache || now > cache)) return false;
            cache = now;
            return true;
        }
    };

    /// The bound controls of one side (or of the whole amplifier), by stage (StageOf) and role.
    using SideControls = std::array<std::array<BoundControl, ampRoleCount>, 4>;

    using CookFunction = void (PluginCore::*)(int side, int stage, bool force);
    /// How one control is cooked: its group's function, for its side and stage.
    struct CookEntry {
        CookFunction cook = nullptr;
        int side = 0;
        int stage = 0;
    };

    /// The largest id the core cooks or lets the editor write.
    static constexpr std::uint32_t highestHandledID = [] {
        std::uint32_t highest = 0;
        for (const AmpParameterRow& row : ampParameterRows)
            if (row.core.group != CookGroup::none && row.controlID > highest) highest = row.controlID;
        for (const ExtensionParameterRow& row : extensionParameterRows())
            if (row.group != ExtensionGroup::none && row.controlID > highest) highest = row.controlID;
        return highest;
    }();

    /// Audio thread: the variables that differ from their stored values take them (gains at once),
    /// then every cook group re-designs what moved.
    void refreshStoredValues() noexcept;
    /// Binds the controls, fills the cook table, the editor's variables, the echo set and the
    /// caches from the parameter table.
    void bindControls();
    /// Fills the cook table and the editor's variables for the extension rows.
    void bindExtensionControls();
    /// Enters one cook entry for a control id, and into the reset cooks when new.
    void addCook(std::uint32_t id, const CookEntry& entry);
    BoundControl& control(int side, AmpRole role, int stage = -1) noexcept {
        return controls[side][static_cast<std::size_t>(stage + 1)][static_cast<std::size_t>(role)];
    }
    const BoundControl& control(int side, AmpRole role, int stage = -1) const noexcept {
        return controls[side][static_cast<std::size_t>(stage + 1)][static_cast<std::size_t>(role)];
    }
    SideFrameSettings frameSettings(int side) const noexcept;
    /// Both sides' results through the cabinet mode in use (mono: left only).
    void runCabinet(double& left, double& right) noexcept;

    // The block driver (PluginCoreBlock.cpp): routing, the sides, the cabinet and the output over
    // up to chunkFrames frames at a time, in double precision work space.
    static constexpr int chunkFrames = 256;
    /// Audio thread: frames `first` ... `first + count - 1` of the buffer, in the stereo-output cases.
    void processStereoChunk(const BufferRecord& buffer, std::uint32_t first, int count) noexcept;
    /// Audio thread: the same for (mono, mono): the left side only.
    void processMonoChunk(const BufferRecord& buffer, std::uint32_t first, int count) noexcept;
    /// Audio thread: both sides over `count` frames in place (left side from `left`, right from `right`).
    void runSides(double* left, double* right, int count) noexcept;
    /// Audio thread: the cabinet over `count` frames in place, tone gains applied (off: unchanged).
    void runCabinet(double* left, double* right, int count) noexcept;
    GridConductionStage& stageOf(int side, int stage) noexcept;

    // Gains on per-sample ramps (PluginCoreGains.cpp). A gain whose variable moves while audio runs
    // glides to it over GainRamp::rampSeconds; a settled ramp holds exactly the variable's value, so
    // the chain reads the ramps in place of the variables and static settings sound as before.
    /// Binds each side's ramped gains to their variables.
    void bindGainRamps();
    /// Audio thread: every ramp aims at its variable: at once when `snap` is set, along a ramp otherwise.
    void aimGains(bool snap) noexcept;
    /// Audio thread: a refresh wrote a ramped gain's variable: the gain takes a new value at once.
    void settleGain(std::uint32_t id) noexcept;
    /// Audio thread: whether any gain is on a ramp.
    bool gainsMoving() const noexcept;
    /// Audio thread: the ramps one sample on, with the scales derived from DirtyKnob and PAPush.
    void stepGains() noexcept;
    /// Audio thread: whether a gain inside the sides (Trim, a push, DirtyKnob) is on a ramp.
    bool sideGainsMoving() const noexcept;
    /// Audio thread: the ramps `count` frames on from frame `first`, each frame's Volume, tone gains and
    /// output scales kept in outputGains for the block driver's cabinet and output steps, and the gains
    /// inside the sides in sideGainTracks when `sidesMove` is set. The `pointCount` points of ramped
    /// gains at `points` (within the frames, in order) are applied at their frames on the way.
    void trackGains(std::uint32_t first, int count, bool sidesMove, const ParameterPoint* points,
                    std::uint32_t pointCount) noexcept;
    /// Side * rampedGainCount + RampedGain of a ramped gain's control id; -1 for any other id.
    int rampedGainAt(std::uint32_t id) const noexcept { return id <= highestHandledID ? rampedGainOf[id] : -1; }
    /// Whether a ramped gain (as rampedGainAt gives it) acts inside a side (Trim, a push, DirtyKnob).
    static bool insideSides(int gain) noexcept {
        const auto kind = static_cast<std::size_t>(gain) % rampedGainCount;
        return kind != volumeGain && kind != toneGain;
    }
    /// Audio thread: a chunk frame by frame through processFrame, as the frame driver runs it, while
    /// gains ramp (each sample has its own gains).
    void processMovingChunk(const BufferRecord& buffer, std::uint32_t first, int count) noexcept;

    // Designs of the voicing filters; they read GuitarType.
    void designInputFilter(BiQuad& filter, double k, double rate);
    void designGainFilter(BiQuad& filter, double gain, double rate);
    void designMidBassFilter(BiQuad& filter, double mids, double bass, double slope, double rate);
    void designTrebleFilter(BiQuad& filter, double treble, double slope, double rate);

    // Cooking, one function per group of controls. Each re-designs what moved since its last call
    // (everything, and takes every value into its cache, when `force` is set).
    void cookToneStack(int side, int stage, bool force);
    void cookGainFilter(int side, int stage, bool force);
    void cookGuitarType(int side, int stage, bool force);
    void cookStage(int side, int stage, bool force);
    void cookDirt(int side, int stage, bool force);
    void cookPowerPush(int side, int stage, bool force);
    void cookOutputFilters(int side, int stage, bool force);
    void cookCabinet(int side, int stage, bool force);
    void cookNothing(int side, int stage, bool force);
    void cookGate(int side, int stage, bool force);
    void cookTuner(int side, int stage, bool force);
    void cookOversampling(int side, int stage, bool force);

    // Oversampling (PluginCoreOversampling.cpp): at 2x, 4x and 8x the sides run between the
    // oversampler's up- and downsampling at that multiple of the host rate; the routing, the gate, the
    // tuner and the cabinet stay at the host rate.
    /// The factor the stored Oversampling value asks for (1, 2, 4 or 8).
    int storedOversamplingFactor() const noexcept;
    /// Audio thread: both sides over `count` (≤ chunkFrames) host frames in place, oversampled; the
    /// frame driver calls it with one frame, so both drivers give the same samples.
    void runSidesOversampled(double* left, double* right, int count) noexcept;
    /// Audio thread: the same for the left side alone, (mono, mono).
    void runLeftSideOversampled(double* left, int count) noexcept;
    /// Audio thread or processing stopped: the sides' designs made again for designRate.
    void designSidesForRate() noexcept;
    /// Audio thread or processing stopped: the oversampler at `factor`, the sides' curves taking the
    /// mean over each step above 1x, every history of the sides and the resampling cleared.
    void startOversampling(int factor) noexcept;
    /// The delay the resampling adds at a factor, in host samples (the curves' and the droop
    /// correction's included).
    static int oversamplingLatency(int factor) noexcept;
    /// Audio thread: the fade-in after a change of factor over `count` frames of the sides' output.
    void fadeInAfterSwitch(double* left, double* right, int count) noexcept;

    // The gate and the tuner around the frame chain (PlayerTools.cpp); each does nothing while its
    // switch is off, so the default sound is the amplifier's alone.
    /// Audio thread: the tuner hears a side's input (the left one), the side's gate passes it on.
    double playerInput(int side, double x) noexcept;
    /// Audio thread: playerInput on `count` samples of both sides in place, the switches read once.
    void playerInputs(double* left, double* right, int count) noexcept;
    /// Audio thread: the tuner's mute on the output frame.
    void muteOutput(FrameRecord& frame) noexcept;
    /// Audio thread: whether the gate or the tuner is on (playerInput changes or hears something).
    bool playerToolsOn() const noexcept;
    /// Audio thread: the tuner's mute on `count` frames of the written output channels from `first`.
    void muteOutput(const BufferRecord& buffer, std::uint32_t written, std::uint32_t first, int count) noexcept;
    /// Audio thread, end of a block: the gate's state and the tuner's reading into their outputs.
    void publishPlayerOutputs() noexcept;
    // The output's soft ceiling, the last step of the chain (PluginCoreOutputLimit.cpp).
    /// Audio thread: the ceiling on the output frame.
    void limitOutput(FrameRecord& frame) noexcept;
    /// Audio thread: the ceiling on `count` frames of the written output channels from `first`.
    void limitOutput(const BufferRecord& buffer, std::uint32_t written, std::uint32_t first, int count) noexcept;
    void designVoicing(int side);
    static CookFunction cookFunctionOf(CookGroup group) noexcept;
    /// The cook function of an extension group; null for none.
    static CookFunction cookFunctionOf(ExtensionGroup group) noexcept;

    /// The stored (parameter) values of ToneMode and CabsONOFF: the cabinet mode in use, or -1 when off.
    int storedCabinetMode() const noexcept;
    /// The cabinet's part of latencySamples: that of the slower side, 0 when the cabinet is off.
    std::uint32_t storedCabinetLatency() const noexcept;
    /// Whether a side plays its user impulse by the stored CabinetL/CabinetR value and what is loaded.
    bool storedUserSide(int side) const noexcept;

    // Captures (core/PluginCoreCaptures.cpp): a side on "Capture" plays its model from the gated input
    // in place of the amplifier's chain up to the power stage; then the output filters (its own set,
    // designed at the host rate with the side's), Volume and the cabinet as for the amplifier.
    /// Whether a side plays its capture by the stored AmpL/AmpR value and what is loaded.
    bool storedCaptureSide(int side) const noexcept;
    /// The sides' latency for the stored settings: the larger of the captures' in use and the
    /// resampling filters' of the stored Oversampling value.
    std::uint32_t storedSidesLatency() const noexcept;
    /// Records 4 and 5: each side's capture (LoadedCapture.h).
    void saveCaptureRecords(std::vector<ExtensionRecord>& records) const;
    void restoreCaptureRecords(const std::vector<ExtensionRecord>& records);
    /// Audio thread: the sides' outputs in `left`/`right` (right may be null: mono) become each side's
    /// capture where it plays one, from the sides' inputs `leftInput`/`rightInput`.
    void runCaptures(const double* leftInput, const double* rightInput, double* left, double* right,
                     int count) noexcept;
    /// Audio thread: the output filter section of a side on the capture's signal, in place.
    void captureOutputFilters(int side, double* x, int count) noexcept;
    /// Audio thread, before a chunk runs frame by frame (processMovingChunk): the sides' inputs through
    /// the gate and the tuner, and the captures over the whole chunk at once (a capture played one
    /// sample at a time costs many times more); the frames then take both from here.
    void prefetchCaptures(const BufferRecord& buffer, std::uint32_t first, int count) noexcept;
    /// Audio thread: a side's input for the frame driver: the prefetched one inside a prefetched chunk,
    /// else `x` through playerInput.
    double frameInput(int side, double x) noexcept;

    // DSP objects
    AmpSide sides[2];
    Cabinet cabinet;
    UserCabinets userCabinets;
    bool builtInIdle = false;  ///< the built-in cabinet was skipped (both sides on user impulses)
    /// The editor's user cabinet panels (through their connector entries), refreshed on its timer.
    std::array<ICustomView*, 2> cabinetPanels{};
    CaptureSides captureSides;
    /// The output filter section run on each side's capture, designed at the host rate.
    struct CaptureFilters {
        StateVariableFilter lowCut{85.0, AmpSide::constructionRate};
        StateVariableFilter highCut1{4300.0, AmpSide::constructionRate};
        StateVariableFilter highCut2{4300.0, AmpSide::constructionRate};
        StateVariableFilter notch{400.0, AmpSide::constructionRate, 2.0};
        BiQuad lowShelf;
        BiQuad highShelf;
    };
    std::array<CaptureFilters, 2> captureFilters;
    std::array<ICustomView*, 2> capturePanels{};
    /// Block driver work space: each side's input (after the gate) while captures play, and a capture's output.
    std::array<std::array<double, chunkFrames>, 2> captureInputs{};
    std::array<double, chunkFrames> captureSignal{};
    /// Each side's capture over a chunk run frame by frame, and the frame of it the frame driver is at
    /// (-1 outside such a chunk).
    std::array<std::array<double, chunkFrames>, 2> prefetchedCaptures{};
    int prefetchedFrame = -1;
    // block driver work space: each side's signal
    std::array<std::array<double, chunkFrames>, 2> sideSignals{};
    PlayerTools tools;
    SideGainRamps gainRamps[2];
    /// Per frame of a chunk while gains ramp: left and right Volume, left and right tone gain, left and
    /// right output scale (outputGainsTracked set).
    std::array<std::array<double, chunkFrames>, 6> outputGains{};
    bool outputGainsTracked = false;
    /// Per frame of a chunk while a gain inside the sides ramps: each side's six gains of
    /// SideGainTracks (sideGainsTracked set, sideTracks pointing into them).
    std::array<std::array<std::array<double, chunkFrames>, 6>, 2> sideGainTracks{};
    SideGainTracks sideTracks[2];
    bool sideGainsTracked = false;
    /// By control id: side * rampedGainCount + RampedGain of a ramped gain, -1 for other controls.
    std::array<int, highestHandledID + 1> rampedGainOf{};
    std::array<std::array<const DoubleVariable*, rampedGainCount>, 2> gainVariables{};
    int rampFrames = 960;         ///< GainRamp::rampSeconds at the current rate
    bool freshAfterReset = true;  ///< nothing sounded since the last reset: points take at once

    // oversampling: the resampling filters, the sides' high-rate signals, the fade after a switch
    static constexpr double switchFadeSeconds = 0.01;
    Oversampler oversampler{chunkFrames, detectedSimdLevel() == SimdLevel::avx2};
    /// Each side's high-rate signal after its curves (oversampled only).
    std::array<MeanDroopCorrection, 2> droopCorrections{};
    std::array<std::array<double, chunkFrames * Oversampler::maxFactor>, 2> highRateSignals{};
    double switchGain = 1.0;  ///< below 1 while the sides fade in after a change of factor
    double switchStep = 1.0;

    // derived values
    double hostRate = 44100.0;    ///< the host's rate (whole Hz): the cabinet, the gate and the tuner
    double designRate = 44100.0;  ///< the sides' rate: the host's times the oversampling factor

    // parameter plumbing, built from the parameter table
    SideControls controls[3] = {};  ///< left, right, the whole amplifier
    std::array<CookEntry, highestHandledID + 1> cookTable{};
    std::vector<CookEntry> resetCooks;  ///< every group once per side and stage, for reset
    std::array<DoubleVariable*, highestHandledID + 1> editorDoubles{};
    std::array<IntVariable*, highestHandledID + 1> editorInts{};
    std::array<bool, highestHandledID + 1> echoed{};
};
