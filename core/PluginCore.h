// The amplifier core: both amplifier sides, the cabinet engines, parameter cooking and the frame chain.
#pragma once

#include "cabinet/BlockConvolver.h"
#include "cabinet/DirectConvolver.h"
#include "core/AmpSide.h"
#include "parameters/AmpParameterTable.h"
#include "shell/PluginBase.h"

#include <array>
#include <atomic>
#include <cstdint>

/// The amplifier. Its bound parameter variables (m_dVolume, m_uToneL, ...) come from AmpControls.
class PluginCore : public PluginBase, public AmpControls {
public:
    PluginCore();
    ~PluginCore() override;

    /// Audio thread: one frame through both sides and the cabinet.
    bool processFrame(FrameRecord& frame) override;
    /// Stores a plain value and cooks it at once.
    bool setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags) override;
    /// Stores a normalised value (through the taper when flag 5 is set) and cooks it at once.
    bool setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags) override;
    /// Audio thread (or processing stopped): re-designs what depends on one parameter, when it moved.
    bool parameterChanged(std::uint32_t id, double value, UpdateFlags flags) override;
    /// Audio thread: counts host blocks and refreshes the bound variables on every 4th.
    bool beginBuffer(BufferRecord& buffer) override;
    /// Audio thread: end of a block.
    bool endBuffer(BufferRecord& buffer) override;
    /// Processing stopped: re-designs everything for a new sample rate from the current values.
    bool reset(const ResetRecord& record) override;
    /// Processing stopped: sets flush-to-zero and denormals-are-zero on the calling thread.
    bool initialize(const InitRecord& record) override;
    /// User-interface thread: the editor moved a control; writes its variable at once.
    bool editorChangedParameter(std::uint32_t id, double plain) override;
    /// The core answers no editor notice.
    bool handleMessage(CoreMessage& message) override;
    /// MIDI is not used by the amplifier.
    bool handleMidiEvent(const MidiEventRecord& event) override;

    /// Declares the 103 parameters in their fixed order; false when already declared.
    bool declareParameters();
    /// Declares the factory preset.
    bool declarePresets();

private:
    using DoubleVariable = std::atomic<double>;
    using IntVariable = std::atomic<std::int32_t>;

    /// The variables of one tube stage.
    struct StageVariables {
        IntVariable* gridConduction;
        DoubleVariable* threshold;
        DoubleVariable* compression;
        DoubleVariable* tubeGain;
        DoubleVariable* offsetBoost;
        DoubleVariable* gridCutoff;
        DoubleVariable* makeupGain;
    };

    /// The variables one side reads; the right side's point at the R-named parameters.
    struct SideVariables {
        DoubleVariable *trim, *stage1Push, *stage2Push, *powerPush, *volume, *toneGain, *dirt;
        DoubleVariable *gain, *bass, *mids, *treble, *slope;
        IntVariable *stage1FilterFirst, *stage2FilterFirst, *notchOn;
        DoubleVariable *lowCut, *highCut, *notchFrequency, *notchQ;
        DoubleVariable *lowShelfFrequency, *lowShelfGain, *highShelfFrequency, *highShelfGain;
        StageVariables stages[3];  ///< stage 1, stage 2, power stage
    };

    /// Values the current designs of one side were made from.
    struct SideCaches {
        double gain = 0.1, bass = 0.1, mids = 0.1, treble = 0.1, slope = 1.0;
        double powerPush = 1.0, dirt = 1.0;
        double lowCut = 85.0, highCut = 4300.0, notchFrequency = 533.0, notchQ = 1.38;
        double lowShelfFrequency = 210.0, highShelfFrequency = 410.0, lowShelfGain = 0.0, highShelfGain = 0.0;
        double gridCutoff[3] = {5.0, 5.0, 5.0};
    };

    using CookFunction = void (PluginCore::*)(int side, int stage);
    struct CookEntry {
        CookFunction cook = nullptr;
        int side = 0;
        int stage = 0;
    };

    static constexpr std::uint32_t refreshEveryBlocks = 4;
    static constexpr std::uint32_t highestCookedID = 105;

    void bindSideVariables();
    void buildCookTable();
    SideFrameSettings frameSettings(int side) const noexcept;
    /// Both sides' results through the cabinet mode in use (mono: left only).
    void runCabinet(double& left, double& right) noexcept;
    GridConductionStage& stageOf(int side, int stage) noexcept;

    // Designs of the voicing filters; they read GuitarType.
    void designInputFilter(BiQuad& filter, double k, double rate);
    void designGainFilter(BiQuad& filter, double gain, double rate);
    void designMidBassFilter(BiQuad& filter, double mids, double bass, double slope, double rate);
    void designTrebleFilter(BiQuad& filter, double treble, double slope, double rate);

    // Cooking, one function per group of controls.
    void cookToneStack(int side, int stage);
    void cookGainFilter(int side, int stage);
    void cookGuitarType(int side, int stage);
    void cookStage(int side, int stage);
    void cookDirt(int side, int stage);
    void cookPowerPush(int side, int stage);
    void cookOutputFilters(int side, int stage);
    void cookCabinet(int side, int stage);
    void cookNothing(int side, int stage);
    void designVoicing(int side);

    // DSP objects
    AmpSide sides[2];
    DirectConvolver directConvolver;
    BlockConvolver blockConvolver;
    BlockConvolver tailConvolver;

    // derived values and caches
    double designRate = 44100.0;
    SideCaches caches[2];
    std::int32_t guitarTypeCache = 0;
    std::int32_t toneLeftCache = 0;
    std::int32_t toneRightCache = 0;

    // parameter plumbing
    SideVariables variables[2] = {};
    std::array<CookEntry, highestCookedID + 1> cookTable{};
    std::array<DoubleVariable*, highestCookedID + 1> editorDoubles{};
    std::array<IntVariable*, highestCookedID + 1> editorInts{};
    std::uint32_t blockCounter = 0;
};
