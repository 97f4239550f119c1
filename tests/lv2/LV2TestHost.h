// A small LV2 host for the tests: loads the built bundle through lilv and drives one instance as a
// host does (URID map, a worker run in step with the blocks, the state interface with a key store).
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lv2test {

/// What a plug-in stored under one key.
struct StoredValue {
    std::vector<std::uint8_t> bytes;
    std::uint32_t type = 0;
    std::uint32_t flags = 0;
};
using StateStore = std::map<std::string, StoredValue>;  ///< by key URI

/// The world with the bundle loaded, and the URID map every instance shares.
class World {
public:
    World();
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const LilvPlugin* plugin() const { return found; }
    LilvWorld* world() const { return lilvWorld; }
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID urid) const;
    LV2_URID_Map* mapFeature() { return &mapData; }
    LV2_URID_Unmap* unmapFeature() { return &unmapData; }
    /// The port index of a symbol, or -1.
    int portIndex(const std::string& symbol) const;

private:
    LilvWorld* lilvWorld = nullptr;
    const LilvPlugin* found = nullptr;
    std::vector<std::string> uris;  ///< URID n is uris[n - 1]
    LV2_URID_Map mapData{};
    LV2_URID_Unmap unmapData{};
};

/// One instance with every port connected to buffers of its own (a port can be left unconnected).
class Instance {
public:
    /// `withWorker` offers the worker feature; `connectAll` connects every port.
    Instance(World& world, double rate, bool withWorker = true, bool connectAll = true);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    bool valid() const { return instance != nullptr; }
    /// Sets a control input by symbol (fails the test for an unknown symbol).
    void set(const std::string& symbol, float value);
    /// Sets a control input by port index.
    void setIndex(std::uint32_t port, float value) {
        if (port < controls.size()) controls[port] = value;
    }
    /// A control port's value by symbol.
    float get(const std::string& symbol) const;
    void activate();
    /// Runs one block of `frames` frames over the stereo input (left, right), appending the outputs;
    /// work the plug-in scheduled is done and answered before the next block, as a host's worker does.
    void run(const float* left, const float* right, std::uint32_t frames, std::vector<float>& outLeft,
             std::vector<float>& outRight);
    /// Runs one block of `frames` (at most 8192) frames on what the audio buffers hold, nothing
    /// around it (no copies, no worker), for counting what the plug-in's run does.
    void runBlock(std::uint32_t frames);
    /// Does the work the last block scheduled, then hands its answers to the plug-in (as a host's
    /// worker thread does between blocks); `run` calls it after every block.
    void doWork();
    /// Queues a three-byte MIDI message for the next block at frame `frame`.
    void sendMidi(std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    /// Runs the whole input in blocks of `block` frames.
    void render(const std::vector<float>& left, const std::vector<float>& right, std::uint32_t block,
                std::vector<float>& outLeft, std::vector<float>& outRight);
    /// Sends a patch:Set of a path property with the next block.
    void sendPath(const std::string& propertyURI, const std::string& path);
    /// Sends a patch:Get (what files do you hold?) with the next block.
    void sendGet();
    /// The patch:Set messages the plug-in wrote on its notify port so far: (property URI, path).
    std::vector<std::pair<std::string, std::string>>& notifications() { return notified; }
    /// The state the plug-in sent in pieces (the last one, as far as it came), and how many pieces came.
    const std::vector<std::uint8_t>& sentState() const { return stateBytes; }
    int sentStatePieces() const { return statePieceCount; }
    /// The patch:Error messages (a file refused) it wrote so far: (property URI, path).
    std::vector<std::pair<std::string, std::string>>& refusals() { return refusedFiles; }
    /// Disconnects a port.
    void disconnect(std::uint32_t port);

    LV2_State_Status save(StateStore& store);
    LV2_State_Status restore(const StateStore& store);
    /// Paths the plug-in asked the host to map while saving (absolute).
    const std::vector<std::string>& mappedPaths() const { return mapped; }

private:
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data);
    static char* abstractPath(LV2_State_Map_Path_Handle handle, const char* path);
    static char* absolutePath(LV2_State_Map_Path_Handle handle, const char* path);

    World& world;
    LilvInstance* instance = nullptr;
    const LV2_Worker_Interface* worker = nullptr;
    const LV2_State_Interface* state = nullptr;
    std::vector<float> controls;              ///< by port index
    std::vector<std::vector<float>> audio;    ///< by port index (audio ports only)
    std::vector<std::uint64_t> eventBuffer;   ///< the atom sequence, 8-byte aligned
    std::vector<std::uint64_t> notifyBuffer;  ///< the plug-in's output sequence
    std::vector<std::pair<std::string, std::string>> notified;
    std::vector<std::pair<std::string, std::string>> refusedFiles;
    std::vector<std::uint8_t> stateBytes;
    int statePieceCount = 0;
    /// Sets the output sequence up for a block, and reads what the plug-in wrote into it.
    void prepareNotify();
    void readNotify();
    LV2_Atom_Forge forge{};
    LV2_Atom_Forge_Frame sequenceFrame{};  ///< the open sequence while events are pending
    bool eventsPending = false;
    /// Work the plug-in scheduled and the worker's answers, each as (size, bytes) one after the
    /// other; reserved at construction, so scheduling and answering allocate nothing.
    std::vector<std::uint8_t> workQueue;
    std::vector<std::uint8_t> responses;
    std::vector<std::string> mapped;
    /// Starts the sequence of the next block when nothing is queued yet.
    void openSequence();
    /// Closes the queued sequence, or writes an empty one.
    void closeSequence();
    LV2_Worker_Schedule scheduleData{};
    LV2_State_Map_Path mapPathData{};
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> features;
    std::vector<int> connected;  ///< ports the instance has a buffer for (1) or not (0)
};

}  // namespace lv2test
