// Plain records passed between the VST3 binding and the format-independent plug-in base.
// The producer owns each record; it lives for the duration of the call it is passed to.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

/// A channel configuration code (0 none or unknown, 1 mono, 2 stereo, 3 LRC, ... 26 for 24 channels).
using ChannelFormat = std::uint32_t;

namespace channelFormat {
constexpr ChannelFormat none = 0;
constexpr ChannelFormat mono = 1;
constexpr ChannelFormat stereo = 2;
}  // namespace channelFormat

/// One supported combination of main (or side-chain) input and output formats.
struct ChannelIOPair {
    ChannelFormat input = channelFormat::stereo;
    ChannelFormat output = channelFormat::stereo;
};

/// The kinds of plug-in `PluginTraits::typeCode` names.
namespace pluginType {
constexpr std::uint32_t audioEffect = 0;  ///< has a main audio input
constexpr std::uint32_t instrument = 1;   ///< has no main audio input
}  // namespace pluginType

/// Identity and capabilities of a plug-in; defaults are the base's, the core sets the real ones.
struct PluginTraits {
    std::string pluginName = "Long Plugin Name";
    std::string shortName = "ShortPIName";
    std::string vendorName = "Plugin Developer";
    std::uint32_t typeCode = pluginType::audioEffect;  ///< one of pluginType
    bool hasSideChain = false;
    bool processesFrames = true;
    std::uint32_t latencySamples = 0;
    double tailTimeMs = 0.0;
    bool infiniteTail = false;
    std::vector<ChannelIOPair> mainIOPairs;
    std::vector<ChannelIOPair> sideChainPairs;
    std::string classIdText;
    bool sampleAccurateAutomation = false;
    std::uint32_t sampleAccurateGranularity = 1;
    std::uint32_t vendorCode = 0;
    std::uint32_t productCode = 0;
};

/// Host transport for the current frame; advanced by the frame driver.
struct TransportInfo {
    std::uint64_t samplePosition = 0;  ///< low 32 bits of the host's project time in samples, plus frames done
    double timeSeconds = 0.0;
    double tempoBpm = 0.0;
    float timeSigNumerator = 0.0f;
    std::uint32_t timeSigDenominator = 0;
    double reserved[4] = {0.0, 0.0, 0.0, 0.0};
};

class IMidiEventQueue;

/// One point of a control the host sets or moves: its plain value from sample `offset` of the block on.
struct ParameterPoint {
    std::uint32_t id = 0;      ///< the control id
    std::uint32_t offset = 0;  ///< the frame of the block the value takes effect at
    double plain = 0.0;        ///< the plain value (a list's index as a whole number)
};

/// One host block of audio.
struct BufferRecord {
    float** inputs = nullptr;
    float** outputs = nullptr;
    float** sideChainInputs = nullptr;   ///< null when no side-chain is delivered
    float** sideChainOutputs = nullptr;  ///< always null
    std::uint32_t inputChannelCount = 0;
    std::uint32_t outputChannelCount = 0;
    std::uint32_t sideChainInputChannelCount = 0;
    std::uint32_t sideChainOutputChannelCount = 0;
    std::uint32_t frameCount = 0;
    ChannelFormat inputFormat = channelFormat::none;
    ChannelFormat outputFormat = channelFormat::none;
    ChannelFormat sideChainInputFormat = channelFormat::none;
    ChannelFormat sideChainOutputFormat = channelFormat::none;
    std::uint64_t reserved[3] = {0, 0, 0};
    TransportInfo* transport = nullptr;
    IMidiEventQueue* midiQueue = nullptr;
    /// The points of the controls the host sets or moves during the block, in ascending offset
    /// order; every driver applies each one before the frame at its offset.
    const ParameterPoint* points = nullptr;
    std::uint32_t pointCount = 0;
};

/// One sample frame, built by the frame driver from a BufferRecord.
struct FrameRecord {
    float* inputFrame = nullptr;
    float* outputFrame = nullptr;
    float* sideChainInputFrame = nullptr;
    float* sideChainOutputFrame = nullptr;
    std::uint32_t inputChannelCount = 0;
    std::uint32_t outputChannelCount = 0;
    std::uint32_t sideChainInputChannelCount = 0;
    std::uint32_t sideChainOutputChannelCount = 0;
    ChannelFormat inputFormat = channelFormat::stereo;
    ChannelFormat outputFormat = channelFormat::stereo;
    ChannelFormat sideChainInputFormat = channelFormat::stereo;
    ChannelFormat sideChainOutputFormat = channelFormat::stereo;
    std::uint32_t frameIndex = 0;  ///< position of this frame inside the host block
    std::uint64_t reserved[3] = {0, 0, 0};
    TransportInfo* transport = nullptr;
    IMidiEventQueue* midiQueue = nullptr;
};

/// New processing set-up handed to reset.
struct ResetRecord {
    double sampleRate = 44100.0;
    std::int32_t bitDepth = 0;  ///< the host's symbolic sample size (0 for 32-bit)
};

/// Set-up handed to initialize.
struct InitRecord {
    const char* pluginFolder = nullptr;  ///< folder that holds the bundle, 8-bit text
};

/// Six one-byte flags that accompany a parameter update; the amplifier core reads none of them.
struct UpdateFlags {
    std::uint8_t flag[6] = {0, 0, 0, 0, 0, 0};

    /// The flags of a bound-variable refresh: 3, 4 and 5 set, 0, 1 and 2 clear.
    static UpdateFlags refresh() {
        UpdateFlags flags;
        flags.flag[3] = flags.flag[4] = flags.flag[5] = 1;
        return flags;
    }
};

/// One MIDI event for the core (80 bytes; the fields behind the sample offset stay zero).
struct MidiEventRecord {
    std::uint32_t status = 0;  ///< 0x80 note off, 0x90 note on, 0xA0 poly pressure, 0xB0 controller, 0xD0, 0xE0
    std::uint32_t channel = 0;
    std::uint32_t data1 = 0;
    std::uint32_t data2 = 0;
    std::uint32_t sampleOffset = 0;
    std::uint32_t reserved[15] = {};
};
static_assert(sizeof(MidiEventRecord) == 80, "MidiEventRecord is an 80-byte record");

/// Kinds of CoreMessage sent by the editor connector.
enum CoreMessageKind : std::uint32_t {
    messageEditorOpened = 0,
    messageEditorClosing = 1,
    messageEditorTimerTick = 2,
    messageAttachCustomView = 3,
    messageDetachCustomView = 4,
    messageAttachSubController = 5,
    messageDetachSubController = 6,
};

/// A notice from the editor connector to the core.
struct CoreMessage {
    std::uint32_t kind = messageEditorOpened;
    void* inputData = nullptr;  ///< the CustomViewController for kinds 3 to 6
    void* outputData = nullptr;
    std::string inputText;  ///< the registered name for kinds 3 and 5
    std::string outputText;
};

/// One plain parameter value that the core echoes back to the controller.
struct ParameterEcho {
    std::uint32_t controlID = 0;
    double plainValue = 0.0;
    std::uint64_t reserved[2] = {0, 0};
};

/// A message from the core to the host connector; only kind 0 (parameter echo) is acted on.
struct HostMessage {
    static constexpr std::uint32_t kindParameterEcho = 0;
    std::uint32_t kind = kindParameterEcho;
    void* reservedPointers[4] = {nullptr, nullptr, nullptr, nullptr};
    std::int32_t reservedInt = -1;
    std::vector<ParameterEcho> echoes;
    std::uint64_t reservedWord = 0;
    bool reservedFlag = false;
    std::string text;
};

/// One record of the extension block that follows the original state chunk, kept by an extension
/// (ids 2 and up; record 1, the extension controls' values, is the shell's). The extension that
/// owns an id documents its payload beside its code.
struct ExtensionRecord {
    std::uint32_t id = 0;               ///< 2 and up
    std::vector<std::uint8_t> payload;  ///< at most maxExtensionRecordBytes
};

/// Largest payload of one extension record, in bytes (a longer record is skipped when read and
/// never written): 32 MiB, room for a stereo impulse of ten seconds at 192 kHz as float32.
inline constexpr std::uint32_t maxExtensionRecordBytes = 32u << 20;
/// Largest extension block, in bytes, header included (a longer one is not read, nor written).
inline constexpr std::uint32_t maxExtensionBlockBytes = 64u << 20;
