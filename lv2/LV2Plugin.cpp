#include "lv2/LV2Plugin.h"

#include "parameters/ParameterRegistry.h"
#include "parameters/PluginParameter.h"
#include "shell/CoreFactory.h"
#include "shell/LevelMeters.h"
#include "shell/PluginBase.h"

#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

const void* findFeature(const LV2_Feature* const* features, const char* uri) {
    for (; features && *features; ++features)
        if (std::strcmp((*features)->URI, uri) == 0) return (*features)->data;
    return nullptr;
}

}  // namespace

std::unique_ptr<LV2Plugin> LV2Plugin::create(double sampleRate, const char* bundlePath,
                                             const LV2_Feature* const* features) {
    // Without the URID map (a host of plain ports) the events and the state rest; the audio plays.
    auto* map = static_cast<LV2_URID_Map*>(const_cast<void*>(findFeature(features, LV2_URID__map)));
    std::unique_ptr<LV2Plugin> plugin(new LV2Plugin);
    plugin->map = map;
    plugin->schedule =
        static_cast<LV2_Worker_Schedule*>(const_cast<void*>(findFeature(features, LV2_WORKER__schedule)));
    plugin->sampleRate = sampleRate;
    plugin->bundlePath = bundlePath ? bundlePath : "";

    plugin->core = createPluginCore();
    if (!plugin->core) return nullptr;
    InitRecord init;
    init.pluginFolder = plugin->bundlePath.c_str();
    plugin->core->initialize(init);

    Urids& u = plugin->urids;
    const auto id = [map](const char* uri) { return map ? map->map(map->handle, uri) : LV2_URID{0}; };
    u.atomPath = id(LV2_ATOM__Path);
    u.atomChunk = id(LV2_ATOM__Chunk);
    u.atomURID = id(LV2_ATOM__URID);
    u.atomObject = id(LV2_ATOM__Object);
    u.atomBlank = id(LV2_ATOM__Blank);
    u.midiEvent = id(LV2_MIDI__MidiEvent);
    u.patchSet = id(LV2_PATCH__Set);
    u.patchGet = id(LV2_PATCH__Get);
    u.patchError = id(LV2_PATCH__Error);
    u.atomLong = id(LV2_ATOM__Long);
    const auto own = [&id](const char* name) { return id((std::string(lv2ports::propertyPrefix) + name).c_str()); };
    u.statePiece = own(lv2ports::statePieceType);
    u.pieceOffset = own(lv2ports::statePieceOffset);
    u.pieceTotal = own(lv2ports::statePieceTotal);
    u.pieceBytes = own(lv2ports::statePieceBytes);
    u.atomSequence = id(LV2_ATOM__Sequence);
    u.patchProperty = id(LV2_PATCH__property);
    u.patchValue = id(LV2_PATCH__value);
    u.chunk = id((std::string(lv2ports::propertyPrefix) + lv2ports::chunkKey).c_str());
    for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot)
        u.fileSlot[slot] = id((std::string(lv2ports::propertyPrefix) + lv2ports::fileSlotKey(slot)).c_str());
    if (map) lv2_atom_forge_init(&plugin->forge, map);
    plugin->reportPeriod = static_cast<std::uint32_t>(std::clamp(sampleRate / 30.0, 1.0, 65536.0));

    const std::vector<lv2ports::ControlPort> ports = lv2ports::controlPorts(*plugin->core);
    plugin->inputOfPort.assign(ports.size(), -1);
    plugin->outputOfPort.assign(ports.size(), -1);
    for (const lv2ports::ControlPort& port : ports) {
        const std::uint32_t slot = port.index - lv2ports::firstControlPort;
        PluginParameter* parameter = plugin->core->findParameter(port.parameter->getControlID());
        if (port.output) {
            plugin->outputOfPort[slot] = static_cast<std::int32_t>(plugin->outputs.size());
            plugin->outputs.push_back({parameter, nullptr});
        } else {
            plugin->inputOfPort[slot] = static_cast<std::int32_t>(plugin->inputs.size());
            plugin->inputs.push_back({parameter, nullptr, std::numeric_limits<float>::quiet_NaN()});
        }
    }
    plugin->points.resize(plugin->inputs.size());
    plugin->midiQueue = std::make_unique<EventQueue>(plugin->core.get());
    plugin->silence.assign(sliceFrames, 0.0f);
    plugin->discard.assign(2 * sliceFrames, 0.0f);
    return plugin;
}

LV2Plugin::~LV2Plugin() {
    delete outgoingState;
    for (std::vector<std::uint8_t>* state : unreleasedStates) delete state;
}

void LV2Plugin::connectPort(std::uint32_t port, void* data) noexcept {
    switch (port) {
        case lv2ports::inputLeft:
        case lv2ports::inputRight:
        case lv2ports::auxInputLeft:
        case lv2ports::auxInputRight:
            audioInputs[port - lv2ports::inputLeft] = static_cast<const float*>(data);
            return;
        case lv2ports::outputLeft:
        case lv2ports::outputRight:
            audioOutputs[port - lv2ports::outputLeft] = static_cast<float*>(data);
            return;
        case lv2ports::events:
            eventPort = static_cast<const LV2_Atom_Sequence*>(data);
            return;
        case lv2ports::latency:
            latencyPort = static_cast<float*>(data);
            return;
        case lv2ports::enabled:
            enabledPort = static_cast<const float*>(data);
            return;
        default:
            break;
    }
    if (port < lv2ports::firstControlPort) return;
    const std::uint32_t slot = port - lv2ports::firstControlPort;
    if (slot >= inputOfPort.size()) {
        const std::uint32_t tail = slot - static_cast<std::uint32_t>(inputOfPort.size());
        if (tail == lv2ports::notifyOffset) notifyPort = static_cast<LV2_Atom_Sequence*>(data);
        else if (tail < lv2ports::tailPortCount) levelPorts[tail] = static_cast<float*>(data);
        return;
    }
    if (inputOfPort[slot] >= 0)
        inputs[static_cast<std::size_t>(inputOfPort[slot])].port = static_cast<const float*>(data);
    else if (outputOfPort[slot] >= 0)
        outputs[static_cast<std::size_t>(outputOfPort[slot])].port = static_cast<float*>(data);
}

bool LV2Plugin::portPlainValue(const PluginParameter& parameter, float raw, double& plain) noexcept {
    if (!std::isfinite(raw)) return false;
    const double low = std::min(parameter.getMin(), parameter.getMax());
    const double high = std::max(parameter.getMin(), parameter.getMax());
    double value = std::clamp(static_cast<double>(raw), low, high);
    if (parameter.getKind() == kindStringList || parameter.getKind() == kindInt) value = std::round(value);
    plain = value;
    return true;
}

void LV2Plugin::takeControlInputs(bool asStored) noexcept {
    pointCount = 0;
    bool stored = false;
    for (ControlInput& input : inputs) {
        if (!input.port) continue;
        const float raw = *input.port;
        if (raw == input.lastSeen) continue;
        input.lastSeen = raw;
        double plain = 0.0;
        if (!portPlainValue(*input.parameter, raw, plain)) continue;
        // A port that says what the core holds (a restored state, the value it was given) moves nothing.
        if (static_cast<float>(plain) == static_cast<float>(input.parameter->getPlainValue())) continue;
        if (asStored) {
            input.parameter->setPlainValue(plain);
            stored = true;
        } else {
            points[pointCount++] = {input.parameter->getControlID(), 0, plain};
        }
    }
    if (stored) core->noteStoredValues();
}

void LV2Plugin::activate() {
    // Values a host gives before the first block are stored values: the core is designed from them
    // and they sound from the first frame, as a restored project does.
    if (resyncPorts.exchange(false)) {
        for (ControlInput& input : inputs)
            if (input.port) input.lastSeen = *input.port;
    } else {
        takeControlInputs(true);
    }
    ResetRecord reset;
    reset.sampleRate = sampleRate;
    ready = core->reset(reset);
    const bool bypassed = enabledPort && *enabledPort <= 0.0f;
    bypassPath.prepare(sampleRate, bypassed);
    midiQueue->clear();
    fresh = true;
}

void LV2Plugin::run(std::uint32_t frames) noexcept {
    if (!ready) {
        // A rate the core cannot serve (or no activation): silence, and the reports (a valid sequence
        // on the notify port, the meters at rest).
        for (float* output : audioOutputs)
            if (output) std::fill_n(output, frames, 0.0f);
        writeReports(frames);
        return;
    }
    if (resyncPorts.exchange(false)) {
        // A restored state set the values; the ports (which the host may set to the same) are read
        // without moving anything.
        pointCount = 0;
        for (ControlInput& input : inputs)
            if (input.port) input.lastSeen = *input.port;
    } else {
        takeControlInputs(fresh);
    }
    fresh = false;
    readEvents();

    // LV2's switch: 0 bypassed, anything else (a value that is no number too) plays.
    const bool bypassed = enabledPort && *enabledPort <= 0.0f;
    bool pointsTaken = false;
    for (std::uint32_t first = 0; first < frames; first += sliceFrames)
        pointsTaken = runSlice(first, std::min(sliceFrames, frames - first), bypassed) || pointsTaken;

    // The points' values are stored after the block; those no frame took in are bound before the next.
    for (std::uint32_t i = 0; i < pointCount; ++i) core->storePlainValue(points[i].id, points[i].plain);
    if (pointCount > 0 && !pointsTaken) core->noteStoredValues();
    pointCount = 0;
    writeOutputs(bypassed);
    writeReports(frames);
}

bool LV2Plugin::runSlice(std::uint32_t first, std::uint32_t frames, bool bypassed) noexcept {
    float* in[4];
    for (std::size_t c = 0; c < 4; ++c)
        in[c] = audioInputs[c] ? const_cast<float*>(audioInputs[c]) + first : silence.data();
    float* out[2];
    for (std::size_t c = 0; c < 2; ++c)
        out[c] = audioOutputs[c] ? audioOutputs[c] + first : discard.data() + c * sliceFrames;

    BufferRecord buffer;
    buffer.inputs = in;
    buffer.outputs = out;
    buffer.inputChannelCount = 2;
    buffer.outputChannelCount = 2;
    buffer.inputFormat = channelFormat::stereo;
    buffer.outputFormat = channelFormat::stereo;
    if (audioInputs[2] || audioInputs[3]) {
        buffer.sideChainInputs = in + 2;
        buffer.sideChainInputChannelCount = 2;
        buffer.sideChainInputFormat = channelFormat::stereo;
    }
    buffer.frameCount = frames;
    buffer.transport = &transport;
    midiQueue->startSlice(first);
    buffer.midiQueue = midiQueue.get();
    if (first == 0) {
        buffer.points = points.data();
        buffer.pointCount = pointCount;
    }

    if (!bypassPath.needsDryPath(bypassed)) {
        // The input is remembered before the core runs: the host may hand the same buffers in and out.
        bypassPath.remember(in, 2, frames);
        core->processBuffer(buffer);
        return buffer.pointCount > 0;
    }
    // Bypassed or fading: in steps, the amplifier (while it is heard) blended with the delayed input.
    const std::uint32_t delay = core->latencySamples();
    float* stepIn[4];
    float* stepOut[2];
    bool pointsTaken = false;
    BufferRecord step = buffer;
    step.inputs = stepIn;
    step.outputs = stepOut;
    step.sideChainInputs = buffer.sideChainInputs ? stepIn + 2 : nullptr;
    for (std::uint32_t done = 0; done < frames;) {
        const std::uint32_t count = std::min(BypassPath::stepFrames, frames - done);
        for (std::size_t c = 0; c < 4; ++c) stepIn[c] = in[c] + done;
        for (std::size_t c = 0; c < 2; ++c) stepOut[c] = out[c] + done;
        bypassPath.remember(stepIn, 2, count);
        const bool withWet = bypassPath.needsWetPath();
        if (withWet) {
            step.frameCount = count;
            step.pointCount = done == 0 ? buffer.pointCount : 0;
            core->processBuffer(step);
            pointsTaken = pointsTaken || step.pointCount > 0;
        }
        bypassPath.blend(stepOut, 2, 2, count, delay, withWet);
        done += count;
    }
    return pointsTaken;
}

void LV2Plugin::writeOutputs(bool bypassed) noexcept {
    if (latencyPort) *latencyPort = static_cast<float>(core->latencySamples());
    for (ControlOutput& output : outputs) {
        if (!output.port) continue;
        // A read-only output rests on its default while the core does not run.
        *output.port =
            static_cast<float>(bypassed ? output.parameter->getDefault() : output.parameter->getPlainValue());
    }
}

void LV2Plugin::readEvents() noexcept {
    midiQueue->clear();
    if (!eventPort || !map) return;
    LV2_ATOM_SEQUENCE_FOREACH(eventPort, event) {
        const std::uint32_t frame = event->time.frames > 0 ? static_cast<std::uint32_t>(event->time.frames) : 0u;
        if (event->body.type == urids.midiEvent && event->body.size >= 1) {
            const auto* bytes = reinterpret_cast<const std::uint8_t*>(event + 1);
            const std::uint32_t status = bytes[0] & 0xF0u;
            // The channel messages the VST3 build delivers: notes, pressure, controllers, bend.
            if (status != 0x80 && status != 0x90 && status != 0xA0 && status != 0xB0 && status != 0xD0 &&
                status != 0xE0)
                continue;
            MidiEventRecord record;
            record.status = status;
            record.channel = bytes[0] & 0x0Fu;
            record.data1 = event->body.size >= 2 ? bytes[1] & 0x7Fu : 0u;
            record.data2 = event->body.size >= 3 ? bytes[2] & 0x7Fu : 0u;
            record.sampleOffset = frame;
            midiQueue->add(record);
        } else if (event->body.type == urids.atomObject || event->body.type == urids.atomBlank) {
            const auto* object = reinterpret_cast<const LV2_Atom_Object*>(&event->body);
            if (object->body.otype == urids.patchGet) {
                // The user interface asks what the plug-in holds (it opened, or lost track).
                for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) fileToReport[slot] = true;
                // And the whole state, which the worker writes (the embedded files with it).
                if (schedule) {
                    const std::int32_t request = stateRequest;
                    schedule->schedule_work(schedule->handle, sizeof request, &request);
                }
                continue;
            }
            if (object->body.otype != urids.patchSet || !schedule) continue;
            const LV2_Atom* property = nullptr;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(object, urids.patchProperty, &property, urids.patchValue, &value, 0);
            if (!property || property->type != urids.atomURID || !value || value->type != urids.atomPath) continue;
            const LV2_URID key = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
            for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot)
                if (key == urids.fileSlot[slot]) scheduleLoad(slot, value);
        }
    }
}

void LV2Plugin::scheduleLoad(int slot, const LV2_Atom* value) noexcept {
    if (value->size == 0 || value->size > 4096) return;
    // The worker gets the slot and the path (with its terminating zero) in one message.
    struct {
        std::int32_t slot;
        char path[4096];
    } message{};
    message.slot = slot;
    std::memcpy(message.path, value + 1, value->size);
    message.path[value->size - 1] = 0;
    schedule->schedule_work(schedule->handle, static_cast<std::uint32_t>(sizeof(std::int32_t) + value->size), &message);
}

void LV2Plugin::writeReports(std::uint32_t frames) noexcept {
    retryReleases();
    // The meters: the highest peak of the period, written once the period is over; the clip light
    // stays on for the period in which a sample went over.
    LevelMeters& meters = core->levelMeters();
    const LevelMeters::Channel channels[] = {LevelMeters::inputLeft, LevelMeters::inputRight, LevelMeters::outputLeft,
                                             LevelMeters::outputRight};
    for (std::uint32_t i = 0; i < 4; ++i)
        heldLevels[lv2ports::inputLevelLeftOffset + i] =
            std::max(heldLevels[lv2ports::inputLevelLeftOffset + i], meters.takePeak(channels[i]));
    if (meters.takeClip()) heldLevels[lv2ports::clipOffset] = 1.0f;
    reportFrames += frames;
    if (reportFrames >= reportPeriod) {
        reportFrames = 0;
        for (std::uint32_t i = lv2ports::inputLevelLeftOffset; i < lv2ports::tailPortCount; ++i) {
            if (levelPorts[i]) *levelPorts[i] = heldLevels[i];
            heldLevels[i] = 0.0f;
        }
    }

    if (!notifyPort) return;
    // The host hands the port's capacity in the atom's size; the sequence is written anew each block.
    const std::uint32_t capacity = notifyPort->atom.size;
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(notifyPort), capacity);
    if (!map || !lv2_atom_forge_sequence_head(&forge, &sequence, 0)) {
        // Without a map (or room) the port holds an empty sequence.
        if (capacity >= sizeof(LV2_Atom_Sequence)) {
            notifyPort->atom.type = urids.atomSequence;
            notifyPort->atom.size = sizeof(LV2_Atom_Sequence_Body);
            notifyPort->body.unit = notifyPort->body.pad = 0;
        }
        return;
    }
    // A slot's file as a patch:Set (the slot holds it) or a patch:Error (the slot refused it, as it was);
    // false when the port has no room left (the rest waits for the next block).
    const auto report = [&](int slot, LV2_URID kind, const std::array<char, 4096>& path) {
        const std::uint32_t length = static_cast<std::uint32_t>(strnlen(path.data(), path.size() - 1)) + 1;
        // The event header, the object and its two properties take well under 128 bytes besides the path.
        if (forge.offset + length + 128 > capacity) return false;
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_frame_time(&forge, 0);
        lv2_atom_forge_object(&forge, &object, 0, kind);
        lv2_atom_forge_key(&forge, urids.patchProperty);
        lv2_atom_forge_urid(&forge, urids.fileSlot[slot]);
        lv2_atom_forge_key(&forge, urids.patchValue);
        lv2_atom_forge_path(&forge, path.data(), length);
        lv2_atom_forge_pop(&forge, &object);
        return true;
    };
    bool room = true;
    for (int slot = 0; slot < lv2ports::fileSlotCount; ++slot) {
        if (fileToReport[slot] && heldFiles[slot][0] != 0 && !report(slot, urids.patchSet, heldFiles[slot])) {
            room = false;
            break;
        }
        fileToReport[slot] = false;
        if (refusalToReport[slot] && !report(slot, urids.patchError, refusedFiles[slot])) {
            room = false;
            break;
        }
        refusalToReport[slot] = false;
    }
    // The next piece of the state, as much as the port has room for.
    if (room && outgoingState) {
        const std::size_t total = outgoingState->size();
        const std::size_t free = capacity > forge.offset + 256 ? capacity - forge.offset - 256 : 0;
        const auto piece = static_cast<std::uint32_t>(
            std::min<std::size_t>({lv2ports::statePieceMaxBytes, total - outgoingOffset, free}));
        if (piece > 0 || total == 0) {
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_frame_time(&forge, 0);
            lv2_atom_forge_object(&forge, &object, 0, urids.statePiece);
            lv2_atom_forge_key(&forge, urids.pieceOffset);
            lv2_atom_forge_long(&forge, static_cast<std::int64_t>(outgoingOffset));
            lv2_atom_forge_key(&forge, urids.pieceTotal);
            lv2_atom_forge_long(&forge, static_cast<std::int64_t>(total));
            lv2_atom_forge_key(&forge, urids.pieceBytes);
            lv2_atom_forge_atom(&forge, piece, urids.atomChunk);
            lv2_atom_forge_write(&forge, outgoingState->data() + outgoingOffset, piece);
            lv2_atom_forge_pop(&forge, &object);
            outgoingOffset += piece;
            if (outgoingOffset >= total) {
                releaseState(outgoingState);
                outgoingState = nullptr;
            }
        }
    }
    lv2_atom_forge_pop(&forge, &sequence);
}

bool LV2Plugin::EventQueue::deliverEvents(std::uint32_t frameIndex) {
    const std::uint32_t frame = sliceStart + frameIndex;
    bool delivered = false;
    // Events of frames already passed (out of order in the host's sequence) come with this frame.
    for (; position < count && events[position].sampleOffset <= frame; ++position) {
        MidiEventRecord record = events[position];
        record.sampleOffset = frameIndex;
        if (core) core->handleMidiEvent(record);
        delivered = true;
    }
    return delivered;
}
