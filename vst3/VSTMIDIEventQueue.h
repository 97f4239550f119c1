// Host note events and MIDI-controller parameter changes, delivered to the core frame by frame.
#pragma once

#include "shell/Connectors.h"
#include "shell/PluginRecords.h"

#include "pluginterfaces/vst/ivstevents.h"

#include <array>
#include <cstdint>

class PluginBase;

namespace Steinberg::Vst::Shell {

/// Audio thread only. The generated list has a fixed capacity, so appending never allocates.
class VSTMIDIEventQueue : public IMidiEventQueue {
public:
    static constexpr std::size_t generatedCapacity = 256;  ///< more than the 130 controller parameters

    explicit VSTMIDIEventQueue(PluginBase* core);

    int eventCount() override;
    bool deliverEvents(std::uint32_t frameIndex) override;

    /// Start of a block: the host's event list (may be null) and read position 0.
    void setEventList(IEventList* list);
    /// Empties the generated events.
    void clearGenerated() { generatedCount = 0; }
    /// Appends a generated event; false (and dropped) when the list is full.
    bool addGenerated(const MidiEventRecord& event);
    std::size_t getGeneratedCount() const { return generatedCount; }

private:
    PluginBase* core;
    IEventList* eventList = nullptr;
    std::uint32_t readPosition = 0;
    std::array<MidiEventRecord, generatedCapacity> generated{};
    std::size_t generatedCount = 0;
};

}  // namespace Steinberg::Vst::Shell
