/*
 * Reads the plug-in's MIDI controller assignments once into a flat table of 16 channels by 130
 * controller slots. Each incoming channel voice message then becomes either a VST3 event or,
 * through that table, a parameter change. The table is filled with kNoParamId first, so a
 * controller without IMidiMapping makes every lookup miss. After construction, translate and
 * assignment only read the table.
 */
#include "host/live/MidiTranslator.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace cobalt::host::live {

MidiTranslator::MidiTranslator(IEditController* controller) {
    assignments.fill(kNoParamId);
    if (!controller) return;
    void* object = nullptr;
    // A successful queryInterface hands back a referenced object, and that reference is released
    // once the table is filled.
    if (controller->queryInterface(IMidiMapping::iid, &object) != kResultOk || !object) return;
    auto* mapping = static_cast<IMidiMapping*>(object);
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int number = 0; number < kControllers; ++number) {
            ParamID id = kNoParamId;
            // Only event bus 0 is asked. Any answer other than kResultTrue leaves the slot at
            // kNoParamId. The slot index is channel * 130 + number, so channel 2, controller 7
            // lands at 267.
            if (mapping->getMidiControllerAssignment(0, static_cast<int16>(channel), static_cast<CtrlNumber>(number),
                                                     id) == kResultTrue)
                assignments[static_cast<size_t>(channel * kControllers + number)] = id;
        }
    }
    mapping->release();
}

ParamID MidiTranslator::assignment(int channel, int controller) const {
    // The range checks keep the flat index inside the table, so any out-of-range pair gets
    // kNoParamId.
    if (channel < 0 || channel >= kChannels || controller < 0 || controller >= kControllers) return kNoParamId;
    return assignments[static_cast<size_t>(channel * kControllers + controller)];
}

void MidiTranslator::translate(const MidiMessage& message, EventList& events, ParameterChanges& changes,
                               ParameterQueue& toController) const noexcept {
    // Two bytes are the least any handled message needs. Two-byte messages only get past the
    // channel pressure case, because every other handled case also requires three bytes.
    if (message.size < 2) return;
    // The high nibble picks the message type and the low nibble the channel. The data bytes are
    // masked to seven bits.
    const int status = message.bytes[0] & 0xF0;
    const int channel = message.bytes[0] & 0x0F;
    const int data1 = message.bytes[1] & 0x7F;
    const int data2 = message.size > 2 ? message.bytes[2] & 0x7F : 0;

    Event event{};
    event.busIndex = 0;
    event.sampleOffset = message.offset;
    event.flags = Event::kIsLive;
    int controller = -1;
    double value = 0.0;
    switch (status) {
        case 0x90:
            if (message.size < 3) return;
            if (data2 > 0) {
                event.type = Event::kNoteOnEvent;
                event.noteOn = {static_cast<int16>(channel),
                                static_cast<int16>(data1),
                                0.0f,
                                static_cast<float>(data2) / 127.0f,
                                0,
                                -1};
                events.addEvent(event);
                return;
            }
            [[fallthrough]];  // note on with velocity 0 is a note off
        case 0x80:
            if (message.size < 3) return;
            event.type = Event::kNoteOffEvent;
            event.noteOff = {static_cast<int16>(channel), static_cast<int16>(data1), static_cast<float>(data2) / 127.0f,
                             -1, 0.0f};
            events.addEvent(event);
            return;
        case 0xA0:
            if (message.size < 3) return;
            event.type = Event::kPolyPressureEvent;
            event.polyPressure = {static_cast<int16>(channel), static_cast<int16>(data1),
                                  static_cast<float>(data2) / 127.0f, -1};
            events.addEvent(event);
            return;
        case 0xB0:
            if (message.size < 3) return;
            controller = data1;
            // Controller values scale 0..127 onto 0..1, so 64 gives about 0.504.
            value = data2 / 127.0;
            break;
        case 0xD0:
            controller = kAfterTouch;
            value = data1 / 127.0;
            break;
        case 0xE0:
            if (message.size < 3) return;
            controller = kPitchBend;
            // The two seven-bit bytes arrive low byte first and join into 0..16383. The centre
            // position (0x00, 0x40) gives 8192 / 16383, about 0.50003.
            value = ((data2 << 7) | data1) / 16383.0;
            break;
        default:
            return;
    }
    const ParamID id = assignment(channel, controller);
    if (id == kNoParamId) return;
    // The same value goes to the processor at the message's frame and into the queue, so the
    // controller's editor follows.
    changes.add(id, message.offset, value);
    toController.push({id, value});
}

}  // namespace cobalt::host::live
