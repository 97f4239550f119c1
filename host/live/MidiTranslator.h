// Raw MIDI messages from a live input turned into what a VST3 processor takes: note events for the
// event bus, and controllers, channel pressure and pitch bend as the parameters the plug-in's
// IMidiMapping assigns them to.
#pragma once

#include "host/HostObjects.h"
#include "host/live/ParameterQueue.h"

#include <array>
#include <cstdint>

namespace cobalt::host::live {

/// One short MIDI message (channel voice messages are at most three bytes) at a frame of a period.
struct MidiMessage {
    int32 offset = 0;  ///< frame within the period
    std::uint8_t size = 0;
    std::uint8_t bytes[3] = {0, 0, 0};
};

/// Translates MIDI messages; the controller table is read once, so translation is a lookup.
class MidiTranslator {
public:
    /// Control thread: asks the controller (if it offers IMidiMapping) for every channel's assignments on event bus 0.
    explicit MidiTranslator(IEditController* controller);

    /// Audio thread: adds a note on, note off or polyphonic pressure message to `events`; a mapped controller,
    /// channel pressure or pitch bend to `changes` and to `toController` (so the editor follows). Others are ignored.
    void translate(const MidiMessage& message, EventList& events, ParameterChanges& changes,
                   ParameterQueue& toController) const noexcept;

    /// The parameter a controller number (0..127, 128 channel pressure, 129 pitch bend) drives on a channel, or
    /// kNoParamId.
    ParamID assignment(int channel, int controller) const;

private:
    static constexpr int kChannels = 16;
    static constexpr int kControllers = 130;
    std::array<ParamID, kChannels * kControllers> assignments;
};

}  // namespace cobalt::host::live
