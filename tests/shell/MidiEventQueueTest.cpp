// Host note events and generated controller events reach the core frame by frame.
#include "host/HostObjects.h"
#include "shell/PluginBase.h"
#include "vst3/VSTMIDIEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Steinberg::Vst::Event;
using Steinberg::Vst::Shell::VSTMIDIEventQueue;

// Keeps a copy of every MIDI event the queue delivers, in arrival order.
class RecordingCore : public PluginBase {
public:
    bool processFrame(FrameRecord&) override { return true; }
    bool handleMidiEvent(const MidiEventRecord& event) override {
        received.push_back(event);
        return true;
    }
    std::vector<MidiEventRecord> received;
};

// Every note built here uses channel 2, so the test can check that the channel reaches the core
// unchanged.
Event noteOn(int32_t offset, int16_t pitch, float velocity) {
    Event event{};
    event.type = Event::kNoteOnEvent;
    event.sampleOffset = offset;
    event.noteOn.pitch = pitch;
    event.noteOn.velocity = velocity;
    event.noteOn.channel = 2;
    return event;
}

// Both offset-0 notes arrive at frame 0, and the data event between them is neither delivered nor
// a reason to stop. The offset-5 note-off arrives at frame 5. Velocity is scaled by 127 and
// truncated: 1.0 gives 127, 0.5 gives 63 (63.5), and 0.25 gives 31 (31.75). Note-on and note-off
// carry the MIDI status bytes 0x90 and 0x80.
TEST(MidiEventQueue, EventsArriveAtTheirFrames) {
    RecordingCore core;
    VSTMIDIEventQueue queue(&core);
    cobalt::host::EventList events;
    Event first = noteOn(0, 60, 1.0f);
    Event other{};  // a type the core does not receive, between two notes of the same frame
    other.type = Event::kDataEvent;
    Event second = noteOn(0, 64, 0.5f);
    Event late{};
    late.type = Event::kNoteOffEvent;
    late.sampleOffset = 5;
    late.noteOff.pitch = 60;
    late.noteOff.velocity = 0.25f;
    for (Event* e : {&first, &other, &second, &late}) events.addEvent(*e);
    queue.setEventList(&events);

    std::vector<size_t> countAfterFrame;
    for (std::uint32_t frame = 0; frame < 8; ++frame) {
        queue.deliverEvents(frame);
        countAfterFrame.push_back(core.received.size());
    }
    EXPECT_EQ(countAfterFrame, (std::vector<size_t>{2, 2, 2, 2, 2, 3, 3, 3}));
    ASSERT_EQ(core.received.size(), 3u);
    EXPECT_EQ(core.received[0].status, 0x90u);
    EXPECT_EQ(core.received[0].data1, 60u);
    EXPECT_EQ(core.received[0].data2, 127u);
    EXPECT_EQ(core.received[0].channel, 2u);
    EXPECT_EQ(core.received[1].data2, 63u);  // 0.5 * 127 truncated
    EXPECT_EQ(core.received[2].status, 0x80u);
    EXPECT_EQ(core.received[2].sampleOffset, 5u);
    EXPECT_EQ(core.received[2].data2, 31u);
}

// Generated events all go out at frame 0, even with no host list, and `deliverEvents` then returns
// false. Frame 1 does not deliver them again, and after `clearGenerated` a later frame 0 delivers
// nothing.
TEST(MidiEventQueue, GeneratedEventsAllArriveAtFrameZero) {
    RecordingCore core;
    VSTMIDIEventQueue queue(&core);
    queue.setEventList(nullptr);
    MidiEventRecord controller;
    controller.status = 0xB0;
    controller.data1 = 7;
    controller.data2 = 127;
    queue.addGenerated(controller);
    queue.addGenerated(controller);
    EXPECT_FALSE(queue.deliverEvents(0));  // no host list
    EXPECT_EQ(core.received.size(), 2u);
    queue.deliverEvents(1);
    EXPECT_EQ(core.received.size(), 2u);
    queue.clearGenerated();
    queue.deliverEvents(0);
    EXPECT_EQ(core.received.size(), 2u);
}

// Once `generatedCapacity` events are held, `addGenerated` refuses further events with false and
// the count stays at the capacity.
TEST(MidiEventQueue, GeneratedListIsBoundedInsteadOfGrowing) {
    RecordingCore core;
    VSTMIDIEventQueue queue(&core);
    for (std::size_t i = 0; i < VSTMIDIEventQueue::generatedCapacity; ++i) EXPECT_TRUE(queue.addGenerated({}));
    EXPECT_FALSE(queue.addGenerated({}));
    EXPECT_EQ(queue.getGeneratedCount(), VSTMIDIEventQueue::generatedCapacity);
}

}  // namespace
