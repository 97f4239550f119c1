// The format-independent plug-in base: identity, parameter registry and the frame driver.
#pragma once

#include "parameters/ParameterRegistry.h"
#include "shell/Connectors.h"
#include "shell/LevelMeters.h"
#include "shell/PluginRecords.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class ICabinetImpulseAccess;
class ICaptureAccess;

/// Block-mode record; the amplifier runs in frame mode and never uses it.
struct BlockRecord {};

/// Turns host blocks into single sample frames for a derived core. Owns parameters and presets.
class PluginBase : public ParameterRegistry {
public:
    static constexpr std::uint32_t maxFrameChannels = 128;  ///< channels per bus in frame mode

    PluginBase();
    virtual ~PluginBase();  // slot 0
    PluginBase(const PluginBase&) = delete;
    PluginBase& operator=(const PluginBase&) = delete;

    /// Audio thread: processes one frame (the core's amplifier).
    virtual bool processFrame(FrameRecord& frame) = 0;  // slot 1
    /// Stores a plain value and cooks it at once.
    virtual bool setParameterPlain(std::uint32_t id, double plain, UpdateFlags flags);  // slot 2
    /// Stores a normalised value (taper applied when flag 5 is set) and cooks it at once.
    virtual bool setParameterNormalized(std::uint32_t id, double normalized, UpdateFlags flags);  // slot 3
    /// Audio thread: re-designs what depends on one parameter.
    virtual bool parameterChanged(std::uint32_t id, double value, UpdateFlags flags);  // slot 4
    /// Audio thread: start of a host block.
    virtual bool beginBuffer(BufferRecord& buffer);  // slot 5
    /// Audio thread: end of a host block.
    virtual bool endBuffer(BufferRecord& buffer);  // slot 6
    /// Processing stopped: new sample rate; the base has nothing to prepare.
    virtual bool reset(const ResetRecord& record);  // slot 7
    /// Processing stopped: stores the plug-in folder.
    virtual bool initialize(const InitRecord& record);  // slot 8
    /// Audio thread: the frame driver.
    virtual bool processBuffer(BufferRecord& buffer);  // slot 9
    /// Block mode only; never called.
    virtual bool beginBlock(IMidiEventQueue* queue);  // slot 10
    /// Block mode only; never called.
    virtual bool processBlock(BlockRecord& block);  // slot 11
    /// User-interface thread: the editor moved a control.
    virtual bool editorChangedParameter(std::uint32_t id, double plain);  // slot 12
    /// User-interface thread: a notice from the editor connector.
    virtual bool handleMessage(CoreMessage& message);  // slot 13
    /// Audio thread: one MIDI event.
    virtual bool handleMidiEvent(const MidiEventRecord& event);  // slot 14
    /// Any thread: samples the output lags the input with the current settings (the traits' value here).
    virtual std::uint32_t latencySamples() const;  // slot 15
    /// Any thread: samples the output goes on after the input stops with the current settings; the
    /// traits' tail time at the current rate here (infinite tails are the shell's to report).
    virtual std::uint32_t tailSamples() const;  // slot 16
    /// User-interface thread: appends the records (ids 2 and up) the extensions keep in the saved
    /// state, each within maxExtensionRecordBytes; the base keeps none.
    virtual void saveExtensionRecords(std::vector<ExtensionRecord>& records) const;  // slot 17
    /// User-interface thread: the whole records (ids 2 and up) of a restored extension block, in the
    /// order saved; empty when the state had none (each extension then drops what it held). An
    /// extension checks its payload here and hands the audio thread only finished data, lock-free.
    virtual void restoreExtensionRecords(const std::vector<ExtensionRecord>& records);  // slot 18
    /// The core's user cabinet impulses, for the editor and the host's messages; none in the base.
    virtual ICabinetImpulseAccess* cabinetImpulseAccess();  // slot 19
    /// Audio thread: a moving control's point takes effect: writes its bound variable (without
    /// storing the value) and reports it to parameterChanged.
    virtual void applyParameterPoint(const ParameterPoint& point);  // slot 20
    /// The core's captures (amplifier sides played by a model), for the editor and the host's
    /// messages; none in the base.
    virtual ICaptureAccess* captureAccess();  // slot 21

    /// Audio thread: writes every bound variable (the outputs' excepted: the core writes those) and
    /// reports each parameter to parameterChanged.
    void syncBoundVariables();
    /// Processing stopped: writes every bound variable (the outputs' excepted) from its stored value.
    void bindStoredValues() noexcept;
    /// Any thread: stored values changed other than by the points of a block (the controller, a
    /// restored state, a preset), or the editor wrote a variable; the next block takes them in.
    void noteStoredValues() noexcept { storedGeneration.fetch_add(1, std::memory_order_release); }
    /// Audio thread (or processing stopped): true when noteStoredValues was called since the last
    /// call; each note is answered once.
    bool takeStoredValues() noexcept;
    /// Audio thread: copies the variables of the meters and read-only outputs into their parameters.
    bool collectMeters();
    /// Whether any main I/O pair has this input format.
    bool hasSupportedInputFormat(ChannelFormat format) const;
    /// Whether any main I/O pair has this output format.
    bool hasSupportedOutputFormat(ChannelFormat format) const;
    /// Not the audio thread: the main buses' formats the host chose (stereo to stereo until it says).
    void setMainFormats(ChannelFormat input, ChannelFormat output) noexcept;
    /// Any thread: whether the host chose a mono input and a mono output (the left side alone plays).
    bool monoToMono() const noexcept { return mainMonoToMono.load(std::memory_order_relaxed); }

    /// The main input's and output's peaks and the clip flag, published for the editor's meters
    /// (written by the audio thread in processBuffer, read by any thread).
    LevelMeters& levelMeters() noexcept { return meters; }

    const PluginTraits& traits() const { return pluginTraits; }
    double getSampleRate() const { return sampleRate; }
    std::int32_t getBitDepth() const { return bitDepth; }
    const std::string& getPluginFolder() const { return pluginFolder; }
    /// Sets the connector the core uses to echo values to the controller (not owned).
    void setHostConnector(IPluginHostConnector* connector) { hostConnector = connector; }
    IPluginHostConnector* getHostConnector() const { return hostConnector; }

protected:
    /// Appends one supported main I/O pair.
    void addMainIOPair(ChannelFormat input, ChannelFormat output);
    /// Appends one supported side-chain pair.
    void addSideChainPair(ChannelFormat input, ChannelFormat output);

    PluginTraits pluginTraits;
    double sampleRate = 44100.0;
    std::int32_t bitDepth = 16;
    std::string pluginFolder;

    // Frame arrays: one sample of every channel of each bus.
    float inputFrame[maxFrameChannels] = {};
    float outputFrame[maxFrameChannels] = {};
    float sideChainInputFrame[maxFrameChannels] = {};
    float sideChainOutputFrame[maxFrameChannels] = {};

    IPluginHostConnector* hostConnector = nullptr;

private:
    LevelMeters meters;
    std::atomic<std::uint32_t> storedGeneration{0};
    std::uint32_t storedGenerationTaken = 0;
    std::atomic<bool> mainMonoToMono{false};
};
