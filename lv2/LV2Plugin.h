// The LV2 binding: one instance of the amplifier as an LV2 host sees it.
#pragma once

#include "lv2/LV2Ports.h"
#include "shell/BypassPath.h"
#include "shell/Connectors.h"
#include "shell/PluginRecords.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class PluginBase;
class PluginParameter;

/// Translates the LV2 calls into the core's PluginBase interface.
///
/// Threads: `instantiate`, `activate`, `deactivate`, `restore` and the destructor run while `run`
/// does not (the host's instantiation class); `run` and `workResponse` on the audio thread; `work`
/// on the host's worker thread; `save` on a thread other than the audio thread.
class LV2Plugin {
public:
    /// Null when the core cannot be built.
    static std::unique_ptr<LV2Plugin> create(double sampleRate, const char* bundlePath,
                                             const LV2_Feature* const* features);
    ~LV2Plugin();
    LV2Plugin(const LV2Plugin&) = delete;
    LV2Plugin& operator=(const LV2Plugin&) = delete;

    /// Any time: the host's buffer for a port (null disconnects it).
    void connectPort(std::uint32_t port, void* data) noexcept;
    /// Processing stopped: takes the ports' values as stored values and prepares the core for the rate
    /// (a rate the core refuses leaves the instance silent).
    void activate();
    /// Audio thread: one block of `frames` frames.
    void run(std::uint32_t frames) noexcept;

    /// The state extension (LV2State.cpp).
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle, const LV2_Feature* const* features);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features);
    /// The worker extension (LV2State.cpp): loads an impulse or capture file off the audio thread.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, std::uint32_t size,
                           const void* data);
    /// Audio thread: the answer of `work`.
    LV2_Worker_Status workResponse(std::uint32_t size, const void* data) noexcept;

    /// The core (for tests that look at what reached it).
    PluginBase& getCore() { return *core; }

    /// Frames the block is cut into at most (the silent buffers of unconnected ports have this size).
    static constexpr std::uint32_t sliceFrames = 4096;

private:
    LV2Plugin() = default;

    /// One control input port and the parameter it drives.
    struct ControlInput {
        PluginParameter* parameter = nullptr;
        const float* port = nullptr;
        float lastSeen = 0.0f;  ///< the port value last taken in (NaN before the first)
    };
    /// One control output port and what it shows.
    struct ControlOutput {
        const PluginParameter* parameter = nullptr;
        float* port = nullptr;
    };

    /// The value a port's raw number stands for: finite, inside the parameter's range, lists and
    /// integers on whole numbers; false for a value that is no number (the port is then ignored).
    static bool portPlainValue(const PluginParameter& parameter, float raw, double& plain) noexcept;
    /// Audio thread (or processing stopped): takes every connected control input whose value changed;
    /// `asStored` stores them (they sound from the first frame without a glide), otherwise each becomes
    /// a point at frame 0 of the block, stored after it.
    void takeControlInputs(bool asStored) noexcept;
    /// Audio thread: the block's MIDI events into the queue, patch:Set messages to the worker.
    void readEvents() noexcept;
    /// Audio thread: one slice of at most sliceFrames frames through the core or the bypass path;
    /// true when the core took the block's points (they come with the first slice).
    bool runSlice(std::uint32_t first, std::uint32_t frames, bool bypassed) noexcept;
    /// Audio thread: latency and read-only outputs to their ports.
    void writeOutputs(bool bypassed) noexcept;
    /// Audio thread: the block's levels into the meter ports (held for a report period, so a user
    /// interface that reads the ports at its own rate sees every peak), and the files the plug-in
    /// holds as patch:Set messages on the notify port when they changed or were asked for, and a file
    /// a slot refused as a patch:Error of the same property and path.
    void writeReports(std::uint32_t frames) noexcept;
    /// Audio thread: a patch:Set of a file slot's path to the worker.
    void scheduleLoad(int slot, const LV2_Atom* value) noexcept;
    /// Not on the audio thread: takes the files the core holds now as the reported ones.
    void noteHeldFiles();

    // The MIDI events of a block, handed to the core at their frames.
    class EventQueue : public IMidiEventQueue {
    public:
        static constexpr std::size_t capacity = 512;
        explicit EventQueue(PluginBase* owner) : core(owner) {}
        void clear() noexcept { count = position = 0; }
        void add(const MidiEventRecord& event) noexcept {
            if (count < events.size()) events[count++] = event;
        }
        /// The slice that starts at frame `first` of the block runs next (its frames count from 0).
        void startSlice(std::uint32_t first) noexcept { sliceStart = first; }
        int eventCount() override { return static_cast<int>(count - position); }
        bool deliverEvents(std::uint32_t frameIndex) override;

    private:
        PluginBase* core;
        std::array<MidiEventRecord, capacity> events{};
        std::size_t count = 0;
        std::size_t position = 0;
        std::uint32_t sliceStart = 0;
    };

    std::unique_ptr<PluginBase> core;
    std::unique_ptr<EventQueue> midiQueue;
    double sampleRate = 48000.0;
    bool ready = false;  ///< activated at a rate the core serves
    std::string bundlePath;

    // host features
    LV2_URID_Map* map = nullptr;
    LV2_Worker_Schedule* schedule = nullptr;
    struct Urids {
        LV2_URID atomPath = 0, atomChunk = 0, atomURID = 0, atomObject = 0, atomBlank = 0, midiEvent = 0;
        LV2_URID patchSet = 0, patchGet = 0, patchError = 0, patchProperty = 0, patchValue = 0, atomSequence = 0;
        LV2_URID chunk = 0, fileSlot[lv2ports::fileSlotCount] = {};
        LV2_URID atomLong = 0, statePiece = 0, pieceOffset = 0, pieceTotal = 0, pieceBytes = 0;
    } urids;

    // ports
    std::array<const float*, 4> audioInputs{};
    std::array<float*, 2> audioOutputs{};
    const LV2_Atom_Sequence* eventPort = nullptr;
    float* latencyPort = nullptr;
    const float* enabledPort = nullptr;
    LV2_Atom_Sequence* notifyPort = nullptr;
    LV2_Atom_Forge forge{};  ///< set up with the map at creation (which maps its types then, not in run)
    std::array<float*, lv2ports::tailPortCount> levelPorts{};  ///< by tail offset (the notify entry unused)
    std::vector<ControlInput> inputs;                          ///< by port index - firstControlPort, inputs only
    std::vector<ControlOutput> outputs;
    std::vector<std::int32_t> inputOfPort;   ///< port index - firstControlPort -> inputs index, or -1
    std::vector<std::int32_t> outputOfPort;  ///< port index - firstControlPort -> outputs index, or -1

    // value delivery
    std::vector<ParameterPoint> points;  ///< the block's points (one per control input at most)
    std::uint32_t pointCount = 0;
    bool fresh = true;                     ///< no block since activation: port values are stored values
    std::atomic<bool> resyncPorts{false};  ///< a restored state holds the values: ports are only read

    // buffers for unconnected audio ports and the bypass path
    std::vector<float> silence;
    std::vector<float> discard;
    BypassPath bypassPath;
    std::array<float*, 2> sliceOutputs{};

    // reports to the user interface
    std::array<float, lv2ports::tailPortCount> heldLevels{};  ///< by tail offset: the period's peaks, clip
    std::uint32_t reportFrames = 0;                           ///< frames of the period so far
    std::uint32_t reportPeriod = 1600;                        ///< frames per report (about 30 a second)
    /// Each slot's file as the plug-in last loaded it (empty: none); written off the audio thread only
    /// while run does not run (restore), else by workResponse on the audio thread.
    std::array<std::array<char, 4096>, lv2ports::fileSlotCount> heldFiles{};
    std::array<bool, lv2ports::fileSlotCount> fileToReport{};
    /// Each slot's file the worker last refused (the slot kept what it had), to report once.
    std::array<std::array<char, 4096>, lv2ports::fileSlotCount> refusedFiles{};
    std::array<bool, lv2ports::fileSlotCount> refusalToReport{};
    /// The state the worker wrote for the user interface, sent in pieces by run (owned; released on
    /// the worker), and how much of it went out.
    std::vector<std::uint8_t>* outgoingState = nullptr;
    /// The worker's messages besides the file slots (their first int32): write the state, release one.
    static constexpr std::int32_t stateRequest = -1;
    static constexpr std::int32_t stateRelease = -2;
    std::size_t outgoingOffset = 0;
    std::array<std::vector<std::uint8_t>*, 4> unreleasedStates{};  ///< those the worker's queue had no room for
    /// Audio thread: asks the worker to release a state sent (or replaced); one its queue has no room
    /// for waits in unreleasedStates, tried again each block by retryReleases.
    void releaseState(std::vector<std::uint8_t>* state) noexcept;
    void retryReleases() noexcept;
    bool scheduleRelease(std::vector<std::uint8_t>* state) noexcept;
    TransportInfo transport;
};
