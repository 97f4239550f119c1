/*
 * Feeds the core the MIDI of one audio block: the events appended with addGenerated, all at frame
 * 0, and the host's note events, turned into MIDI status records at their sample offsets.
 * setEventList starts each block at read position 0. deliverEvents only moves forward through the
 * host's list, so each frame must be asked for in rising order.
 */
#include "vst3/VSTMIDIEventQueue.h"

#include "shell/PluginBase.h"

namespace Steinberg::Vst::Shell {
namespace {

/// Converts a host note event into a record; false for event types the core does not receive.
bool toRecord(const Event& event, std::uint32_t frameIndex, MidiEventRecord& record) {
    // Reset first, so fields no case sets, and the record of a rejected type, keep their defaults.
    record = MidiEventRecord{};
    record.sampleOffset = frameIndex;
    switch (event.type) {
        case Event::kNoteOnEvent:
            record.status = 0x90;
            record.channel = static_cast<std::uint32_t>(event.noteOn.channel);
            record.data1 = static_cast<std::uint32_t>(event.noteOn.pitch);
            // The 0..1 velocity is scaled and truncated: 1.0 gives 127, 0.5 gives 63.
            record.data2 = static_cast<std::uint32_t>(event.noteOn.velocity * 127.0f);
            return true;
        case Event::kNoteOffEvent:
            record.status = 0x80;
            record.channel = static_cast<std::uint32_t>(event.noteOff.channel);
            record.data1 = static_cast<std::uint32_t>(event.noteOff.pitch);
            record.data2 = static_cast<std::uint32_t>(event.noteOff.velocity * 127.0f);
            return true;
        case Event::kPolyPressureEvent:
            record.status = 0xA0;
            record.channel = static_cast<std::uint32_t>(event.polyPressure.channel);
            record.data1 = static_cast<std::uint32_t>(event.polyPressure.pitch);
            record.data2 = static_cast<std::uint32_t>(event.polyPressure.pressure * 127.0f);
            return true;
        default:
            return false;
    }
}

}  // namespace

VSTMIDIEventQueue::VSTMIDIEventQueue(PluginBase* pluginCore) : core(pluginCore) {}

int VSTMIDIEventQueue::eventCount() { return eventList ? eventList->getEventCount() : 0; }

void VSTMIDIEventQueue::setEventList(IEventList* list) {
    eventList = list;
    readPosition = 0;
}

bool VSTMIDIEventQueue::addGenerated(const MidiEventRecord& event) {
    if (generatedCount >= generated.size()) return false;
    generated[generatedCount++] = event;
    return true;
}

bool VSTMIDIEventQueue::deliverEvents(std::uint32_t frameIndex) {
    // All generated events go out at frame 0, before the host events of that frame; they stay in
    // the list until clearGenerated.
    if (frameIndex == 0 && core)
        for (std::size_t i = 0; i < generatedCount; ++i) core->handleMidiEvent(generated[i]);

    if (!eventList) return false;
    Event event{};
    // readPosition is the first host event not yet passed; a failed read (an empty list, or the
    // end of it) means no host events for this frame.
    if (eventList->getEvent(static_cast<int32>(readPosition), event) != kResultOk) return false;

    bool delivered = false;
    for (;;) {
        // Stops at the first event of another frame and leaves readPosition on it. Offsets 0, 0, 5
        // at frame 0 deliver two events and stop at index 2, which the call for frame 5 then
        // delivers.
        if (event.sampleOffset < 0 || static_cast<std::uint32_t>(event.sampleOffset) != frameIndex) return delivered;
        MidiEventRecord record;
        if (toRecord(event, frameIndex, record) && core) {
            core->handleMidiEvent(record);
            // Counts only converted events, so a frame holding only other event types returns
            // false.
            delivered = true;
        }
        Event next{};
        // Moves on only when a next event exists, so at the end of the list readPosition stays on
        // the last event, which fails the offset test for later frames.
        if (eventList->getEvent(static_cast<int32>(readPosition + 1), next) != kResultOk) return delivered;
        ++readPosition;
        event = next;
    }
}

}  // namespace Steinberg::Vst::Shell
