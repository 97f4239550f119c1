/*
 * Hosts the bundle's plug-in for the tests through lilv. World loads the bundle, finds the plug-in
 * by URI and keeps the URID table that its instances share. Instance instantiates the plug-in with
 * map, unmap and, optionally, worker-schedule features. For each block, queued events are forged
 * into eventBuffer (openSequence, then closeSequence), the notify buffer is reset to an empty
 * chunk, the plug-in runs, and readNotify collects patch:Set, patch:Error and state-piece objects.
 * Worker requests and answers pass through two reserved byte queues that doWork drains after run.
 * save and restore connect the state interface to a StateStore keyed by URI, using a path map that
 * marks what it touched.
 */
#include "tests/lv2/LV2TestHost.h"

#include "lv2/LV2Ports.h"

#include <gtest/gtest.h>

#include <lv2/atom/util.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lv2test {

namespace {

// The map and unmap feature structs carry the World as their handle, so these two functions route
// the plug-in's C calls to World::map and World::unmap.
LV2_URID mapUri(LV2_URID_Map_Handle handle, const char* uri) { return static_cast<World*>(handle)->map(uri); }
const char* unmapUri(LV2_URID_Unmap_Handle handle, LV2_URID urid) { return static_cast<World*>(handle)->unmap(urid); }

// The handle given to storeValue and retrieveValue: the World turns each URID key back into its
// URI string, and that string is the StateStore key.
struct StoreContext {
    World* world;
    StateStore* store;
};

// Copies the value bytes under the key's URI. operator[] creates a missing entry and overwrites
// one stored earlier for the same key. It always reports success.
LV2_State_Status storeValue(LV2_State_Handle handle, uint32_t key, const void* value, size_t size, uint32_t type,
                            uint32_t flags) {
    auto* context = static_cast<StoreContext*>(handle);
    StoredValue& stored = (*context->store)[context->world->unmap(key)];
    const auto* bytes = static_cast<const std::uint8_t*>(value);
    stored.bytes.assign(bytes, bytes + size);
    stored.type = type;
    stored.flags = flags;
    return LV2_STATE_SUCCESS;
}

// An absent key yields nullptr and leaves size, type and flags unwritten. The returned pointer
// points into the store entry's own vector.
const void* retrieveValue(LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* context = static_cast<StoreContext*>(handle);
    const auto found = context->store->find(context->world->unmap(key));
    if (found == context->store->end()) return nullptr;
    *size = found->second.bytes.size();
    *type = found->second.type;
    *flags = found->second.flags;
    return found->second.bytes.data();
}

// The byte size of both atom buffers and the reserve of each worker queue.
constexpr std::size_t eventBufferBytes = 64 * 1024;

}  // namespace

// Both feature handles hold this World's address, so the World must outlive every instance given
// these features.
World::World() {
    mapData = {this, mapUri};
    unmapData = {this, unmapUri};
    lilvWorld = lilv_world_new();
    // A trailing slash is added because lilv expects a bundle URI that names a directory.
    std::string folder = COBALT_LV2_BUNDLE;
    if (folder.back() != '/') folder += '/';
    LilvNode* bundle = lilv_new_file_uri(lilvWorld, nullptr, folder.c_str());
    lilv_world_load_bundle(lilvWorld, bundle);
    lilv_node_free(bundle);
    LilvNode* uri = lilv_new_uri(lilvWorld, COBALT_LV2_URI);
    // found stays null when the bundle has no plug-in with this URI; Instance then returns early
    // and valid() is false.
    found = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(lilvWorld), uri);
    lilv_node_free(uri);
}

World::~World() { lilv_world_free(lilvWorld); }

// A linear search keeps numbers stable. The first call for a URI appends it and returns its
// 1-based position, and later calls return that same number. For example, mapping "a", "b", then
// "a" gives 1, 2, 1. Zero is never returned.
LV2_URID World::map(const char* uri) {
    const auto at = std::find(uris.begin(), uris.end(), uri);
    if (at != uris.end()) return static_cast<LV2_URID>(at - uris.begin() + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

// The inverse of map: zero, or any number above the table size, answers nullptr.
const char* World::unmap(LV2_URID urid) const {
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// Builds a temporary string node for the lookup. Answers -1 when the plug-in has no port with that
// symbol.
int World::portIndex(const std::string& symbol) const {
    LilvNode* node = lilv_new_string(lilvWorld, symbol.c_str());
    const LilvPort* port = lilv_plugin_get_port_by_symbol(found, node);
    lilv_node_free(node);
    return port ? static_cast<int>(lilv_port_get_index(found, port)) : -1;
}

// Returns early, with valid() false, when the plug-in was not found or cannot be instantiated.
Instance::Instance(World& owner, double rate, bool withWorker, bool connectAll) : world(owner) {
    const LilvPlugin* plugin = world.plugin();
    if (!plugin) return;
    scheduleData = {this, schedule};
    mapPathData = {this, abstractPath, absolutePath};
    featureList.push_back({LV2_URID__map, world.mapFeature()});
    featureList.push_back({LV2_URID__unmap, world.unmapFeature()});
    if (withWorker) featureList.push_back({LV2_WORKER__schedule, &scheduleData});
    // features takes pointers into featureList only after featureList has stopped growing, so
    // those pointers stay valid. The trailing nullptr ends the list as LV2 requires.
    for (const LV2_Feature& feature : featureList) features.push_back(&feature);
    features.push_back(nullptr);
    instance = lilv_plugin_instantiate(plugin, rate, features.data());
    if (!instance) return;
    // Either pointer stays null when the plug-in lacks that interface; doWork, save and restore
    // test for this.
    worker =
        static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));
    state = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));

    // controls, audio and connected are all indexed by port index, so every port has a slot in
    // each even though only one of them is used for it.
    const uint32_t count = lilv_plugin_get_num_ports(plugin);
    controls.assign(count, 0.0f);
    audio.assign(count, {});
    connected.assign(count, 0);
    std::vector<float> minimum(count), maximum(count), defaults(count);
    // A port without a default yields NaN here, which the control branch below replaces with 0.
    lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
    LilvNode* audioClass = lilv_new_uri(world.world(), LV2_CORE__AudioPort);
    LilvNode* atomClass = lilv_new_uri(world.world(), "http://lv2plug.in/ns/ext/atom#AtomPort");
    LilvNode* outputClass = lilv_new_uri(world.world(), LV2_CORE__OutputPort);
    // The buffers are vectors of uint64_t so the atoms are 8-byte aligned: 64 KiB / 8 gives 8192
    // words.
    eventBuffer.assign(eventBufferBytes / 8, 0);
    notifyBuffer.assign(eventBufferBytes / 8, 0);
    // enqueue checks against this capacity, so each queue holds at most 64 KiB of (size, bytes)
    // messages.
    workQueue.reserve(eventBufferBytes);
    responses.reserve(eventBufferBytes);
    lv2_atom_forge_init(&forge, world.mapFeature());
    // Audio ports get an 8192-frame buffer of their own. Atom inputs share eventBuffer and atom
    // outputs share notifyBuffer. Every other port is treated as a control and starts at its
    // default.
    for (uint32_t i = 0; i < count; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            audio[i].assign(8192, 0.0f);
            if (connectAll) lilv_instance_connect_port(instance, i, audio[i].data());
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            const bool output = lilv_port_is_a(plugin, port, outputClass);
            if (connectAll) lilv_instance_connect_port(instance, i, output ? notifyBuffer.data() : eventBuffer.data());
        } else {
            controls[i] = std::isnan(defaults[i]) ? 0.0f : defaults[i];
            if (connectAll) lilv_instance_connect_port(instance, i, &controls[i]);
        }
        // run reads this after growing a buffer, to reconnect only the ports that had one.
        connected[i] = connectAll ? 1 : 0;
    }
    lilv_node_free(audioClass);
    lilv_node_free(atomClass);
    lilv_node_free(outputClass);
}

Instance::~Instance() {
    if (instance) lilv_instance_free(instance);
}

// On failure ASSERT_GE returns from this void function, so an unknown symbol fails the test and
// writes nothing.
void Instance::set(const std::string& symbol, float value) {
    const int index = world.portIndex(symbol);
    ASSERT_GE(index, 0) << "no port " << symbol;
    controls[static_cast<std::size_t>(index)] = value;
}

// Unlike set, an unknown symbol answers NaN rather than failing the test.
float Instance::get(const std::string& symbol) const {
    const int index = world.portIndex(symbol);
    return index >= 0 ? controls[static_cast<std::size_t>(index)] : std::nanf("");
}

// Clearing connected keeps run from reconnecting this port when it grows its buffer.
void Instance::disconnect(std::uint32_t port) {
    lilv_instance_connect_port(instance, port, nullptr);
    connected[port] = 0;
}

void Instance::activate() { lilv_instance_activate(instance); }

// Only the first event of a block points the forge at eventBuffer and writes the sequence header.
// Later events append inside the same sequence until a run clears eventsPending.
void Instance::openSequence() {
    if (eventsPending) return;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(eventBuffer.data()), eventBufferBytes);
    lv2_atom_forge_sequence_head(&forge, &sequenceFrame, 0);
    eventsPending = true;
}

// When events are queued, popping the frame sets the sequence's final size. Otherwise an empty
// sequence header, with a size of only the body, is written, so the plug-in still reads a valid
// sequence every block.
void Instance::closeSequence() {
    if (eventsPending) {
        lv2_atom_forge_pop(&forge, &sequenceFrame);
        return;
    }
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(eventBuffer.data());
    sequence->atom.type = world.map(LV2_ATOM__Sequence);
    sequence->atom.size = sizeof(LV2_Atom_Sequence_Body);
    sequence->body.unit = 0;
    sequence->body.pad = 0;
}

// The frame is counted from the start of the next block. Each event is a frame time followed by a
// 3-byte atom typed midi:MidiEvent.
void Instance::sendMidi(std::uint32_t frame, std::uint8_t status, std::uint8_t data1, std::uint8_t data2) {
    openSequence();
    const std::uint8_t message[3] = {status, data1, data2};
    lv2_atom_forge_frame_time(&forge, frame);
    lv2_atom_forge_atom(&forge, sizeof message, world.map("http://lv2plug.in/ns/ext/midi#MidiEvent"));
    lv2_atom_forge_write(&forge, message, sizeof message);
}

void Instance::prepareNotify() {
    // An output sequence starts as a chunk of the buffer's capacity, which the plug-in writes over.
    auto* atom = reinterpret_cast<LV2_Atom*>(notifyBuffer.data());
    atom->type = world.map(LV2_ATOM__Chunk);
    // The capacity offered is the whole buffer minus the 8-byte atom header: 65536 - 8 = 65528
    // bytes.
    atom->size = static_cast<uint32_t>(eventBufferBytes - sizeof(LV2_Atom));
}

void Instance::readNotify() {
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(notifyBuffer.data());
    // If the plug-in left the output as a chunk rather than a sequence, nothing is read.
    if (sequence->atom.type != world.map(LV2_ATOM__Sequence)) return;
    LV2_ATOM_SEQUENCE_FOREACH(sequence, event) {
        if (event->body.type != world.map(LV2_ATOM__Object)) continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
        // Builds the plug-in's own property URIs by prepending lv2ports::propertyPrefix, mapped
        // through the shared World.
        const auto own = [this](const char* name) {
            return world.map((std::string(lv2ports::propertyPrefix) + name).c_str());
        };
        // A piece at offset 0 starts a new state, so stateBytes holds the latest state. Every
        // later piece appends its bytes in arrival order, and statePieceCount counts all pieces
        // since construction.
        if (object->body.otype == own(lv2ports::statePieceType)) {
            const LV2_Atom* offset = nullptr;
            const LV2_Atom* bytes = nullptr;
            lv2_atom_object_get(object, own(lv2ports::statePieceOffset), &offset, own(lv2ports::statePieceBytes),
                                &bytes, 0);
            if (!offset || !bytes) continue;
            if (reinterpret_cast<const LV2_Atom_Long*>(offset)->body == 0) stateBytes.clear();
            // bytes + 1 skips the atom header and points at the piece's raw body.
            const auto* data = reinterpret_cast<const std::uint8_t*>(bytes + 1);
            stateBytes.insert(stateBytes.end(), data, data + bytes->size);
            ++statePieceCount;
            continue;
        }
        // Any other object is kept only when it is a patch:Set or patch:Error with a property and
        // a path value. The property is unmapped back to its URI, and the path body is read as a
        // NUL-terminated string.
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(object, world.map(LV2_PATCH__property), &property, world.map(LV2_PATCH__value), &value, 0);
        const bool set = object->body.otype == world.map(LV2_PATCH__Set);
        if ((!set && object->body.otype != world.map(LV2_PATCH__Error)) || !property || !value ||
            value->type != world.map(LV2_ATOM__Path))
            continue;
        (set ? notified : refusedFiles)
            .emplace_back(world.unmap(reinterpret_cast<const LV2_Atom_URID*>(property)->body),
                          std::string(reinterpret_cast<const char*>(value + 1)));
    }
}

// Sends the queued events and runs, but copies no audio, reads no notifications and does no work.
void Instance::runBlock(std::uint32_t frames) {
    prepareNotify();
    closeSequence();
    lilv_instance_run(instance, frames);
    eventsPending = false;
}

void Instance::sendGet() {
    openSequence();
    lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&forge, &object, 0, world.map(LV2_PATCH__Get));
    lv2_atom_forge_pop(&forge, &object);
}

void Instance::sendPath(const std::string& propertyURI, const std::string& path) {
    openSequence();
    lv2_atom_forge_frame_time(&forge, 0);
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object(&forge, &object, 0, world.map(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge, world.map(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge, world.map(propertyURI.c_str()));
    lv2_atom_forge_key(&forge, world.map(LV2_PATCH__value));
    lv2_atom_forge_path(&forge, path.c_str(), static_cast<uint32_t>(path.size() + 1));
    lv2_atom_forge_pop(&forge, &object);
}

void Instance::run(const float* left, const float* right, std::uint32_t frames, std::vector<float>& outLeft,
                   std::vector<float>& outRight) {
    const int inL = world.portIndex("in_l"), inR = world.portIndex("in_r");
    const int outL = world.portIndex("out_l"), outR = world.portIndex("out_r");
    closeSequence();
    // A buffer shorter than frames is replaced by a zeroed one of exactly frames. Because that
    // replacement reallocates, the port is reconnected, but only if it was connected before.
    for (const int port : {inL, inR, outL, outR}) {
        auto& buffer = audio[static_cast<std::size_t>(port)];
        if (buffer.size() < frames) {
            buffer.assign(frames, 0.0f);
            if (connected[static_cast<std::size_t>(port)])
                lilv_instance_connect_port(instance, static_cast<uint32_t>(port), buffer.data());
        }
    }
    // A null input leaves whatever the input buffer held from the previous block.
    if (left) std::copy_n(left, frames, audio[static_cast<std::size_t>(inL)].begin());
    if (right) std::copy_n(right, frames, audio[static_cast<std::size_t>(inR)].begin());
    prepareNotify();
    lilv_instance_run(instance, frames);
    readNotify();
    // The next block's sequence is empty unless sendPath writes one.
    eventsPending = false;
    // Outputs are appended, not assigned, so render's repeated calls accumulate the whole output
    // in the caller's vectors.
    outLeft.insert(outLeft.end(), audio[static_cast<std::size_t>(outL)].begin(),
                   audio[static_cast<std::size_t>(outL)].begin() + frames);
    outRight.insert(outRight.end(), audio[static_cast<std::size_t>(outR)].begin(),
                    audio[static_cast<std::size_t>(outR)].begin() + frames);
    doWork();
}

namespace {

/// Appends one (size, bytes) message to a reserved queue; false when it has no room left.
bool enqueue(std::vector<std::uint8_t>& queue, uint32_t size, const void* data) {
    // The reserved capacity must still hold the 4-byte size plus the payload, so insert never
    // reallocates. For example, with 10 bytes free a 6-byte message fits (4 + 6) and a 7-byte one
    // is refused.
    if (queue.capacity() - queue.size() < sizeof size + size) return false;
    const auto* sizeBytes = reinterpret_cast<const std::uint8_t*>(&size);
    queue.insert(queue.end(), sizeBytes, sizeBytes + sizeof size);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    queue.insert(queue.end(), bytes, bytes + size);
    return true;
}

/// Calls `deliver(size, bytes)` for every message of a queue, then empties it.
template <typename Deliver>
void drain(std::vector<std::uint8_t>& queue, Deliver deliver) {
    // Walks the size-prefixed messages and stops once fewer than 4 bytes remain.
    for (std::size_t at = 0; at + sizeof(uint32_t) <= queue.size();) {
        uint32_t size = 0;
        std::memcpy(&size, queue.data() + at, sizeof size);
        deliver(size, queue.data() + at + sizeof size);
        at += sizeof size + size;
    }
    queue.clear();  // keeps the capacity: the next messages need no allocation
}

}  // namespace

void Instance::doWork() {
    // The worker runs between blocks here; its answers reach the plug-in before the next block.
    if (!worker) return;
    LV2_Handle handle = lilv_instance_get_handle(instance);
    // Work is drained before responses: respond, called from inside work, appends to responses,
    // which the second drain then delivers in this same call. Work scheduled from work_response
    // waits for the next doWork.
    drain(workQueue, [&](uint32_t size, const void* data) { worker->work(handle, respond, this, size, data); });
    drain(responses, [&](uint32_t size, const void* data) { worker->work_response(handle, size, data); });
}

void Instance::render(const std::vector<float>& left, const std::vector<float>& right, std::uint32_t block,
                      std::vector<float>& outLeft, std::vector<float>& outRight) {
    // Splits the input into blocks; the last one may be shorter. For example, 10000 frames with
    // block 4096 run as 4096, 4096 and 1808. right is indexed with left's length.
    for (std::size_t first = 0; first < left.size(); first += block) {
        const auto frames = static_cast<std::uint32_t>(std::min<std::size_t>(block, left.size() - first));
        run(left.data() + first, right.data() + first, frames, outLeft, outRight);
    }
}

// Answers LV2_STATE_ERR_NO_FEATURE without the state interface. Only the mapPath feature is
// offered, and the flag asks for plain-old-data values.
LV2_State_Status Instance::save(StateStore& store) {
    if (!state) return LV2_STATE_ERR_NO_FEATURE;
    StoreContext context{&world, &store};
    const LV2_Feature mapPath{LV2_STATE__mapPath, &mapPathData};
    const LV2_Feature* saveFeatures[] = {&mapPath, nullptr};
    return state->save(lilv_instance_get_handle(instance), storeValue, &context, LV2_STATE_IS_POD, saveFeatures);
}

LV2_State_Status Instance::restore(const StateStore& store) {
    if (!state) return LV2_STATE_ERR_NO_FEATURE;
    // StoreContext holds a non-const store because storeValue shares the type; retrieveValue only
    // reads it.
    StoreContext context{&world, const_cast<StateStore*>(&store)};
    const LV2_Feature mapPath{LV2_STATE__mapPath, &mapPathData};
    const LV2_Feature* restoreFeatures[] = {&mapPath, nullptr};
    return state->restore(lilv_instance_get_handle(instance), retrieveValue, &context, 0, restoreFeatures);
}

// Called by the plug-in during run. Answers LV2_WORKER_ERR_NO_SPACE, rather than growing the
// queue, once the reserve is used up.
LV2_Worker_Status Instance::schedule(LV2_Worker_Schedule_Handle handle, uint32_t size, const void* data) {
    return enqueue(static_cast<Instance*>(handle)->workQueue, size, data) ? LV2_WORKER_SUCCESS
                                                                          : LV2_WORKER_ERR_NO_SPACE;
}

LV2_Worker_Status Instance::respond(LV2_Worker_Respond_Handle handle, uint32_t size, const void* data) {
    return enqueue(static_cast<Instance*>(handle)->responses, size, data) ? LV2_WORKER_SUCCESS
                                                                          : LV2_WORKER_ERR_NO_SPACE;
}

// The tests' path mapping is the identity with a marker, so a test sees that the plug-in used it.
char* Instance::abstractPath(LV2_State_Map_Path_Handle handle, const char* path) {
    // Records the absolute path and returns it with the marker, allocated by strdup: "/tmp/a.wav"
    // becomes "mapped:/tmp/a.wav".
    static_cast<Instance*>(handle)->mapped.emplace_back(path);
    return strdup((std::string("mapped:") + path).c_str());
}

char* Instance::absolutePath(LV2_State_Map_Path_Handle, const char* path) {
    const std::string text = path;
    // Strips the 7-character marker when the path starts with it, so "mapped:/tmp/a.wav" gives
    // "/tmp/a.wav". Any other path is returned as given.
    return strdup(text.rfind("mapped:", 0) == 0 ? text.c_str() + 7 : path);
}

}  // namespace lv2test
