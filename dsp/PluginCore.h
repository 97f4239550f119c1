// The amplifier core: declares the parameters and the factory preset, and processes frames.
#pragma once

#include "parameters/AmpParameterTable.h"
#include "shell/PluginBase.h"

#include <cstdint>

/// The amplifier. Its bound parameter variables (m_dVolume, m_uToneL, ...) come from AmpControls.
class PluginCore : public PluginBase, public AmpControls {
public:
    PluginCore();
    ~PluginCore() override;

    /// Audio thread: one frame through the amplifier.
    bool processFrame(FrameRecord& frame) override;
    bool setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags) override;
    bool setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags) override;
    /// Audio thread: counts host blocks and refreshes the bound variables on every 4th.
    bool beginBuffer(BufferRecord& buffer) override;
    bool endBuffer(BufferRecord& buffer) override;
    /// Processing stopped: sets flush-to-zero and denormals-are-zero on the calling thread.
    bool initialize(const InitRecord& record) override;
    bool handleMessage(CoreMessage& message) override;
    bool handleMidiEvent(const MidiEventRecord& event) override;

    /// Declares the 103 parameters in their fixed order; false when already declared.
    bool declareParameters();
    /// Declares the factory preset.
    bool declarePresets();

    /// Host blocks seen since the last refresh.
    std::uint32_t getBlockCounter() const { return blockCounter; }

private:
    static constexpr std::uint32_t refreshEveryBlocks = 4;
    std::uint32_t blockCounter = 0;
};
