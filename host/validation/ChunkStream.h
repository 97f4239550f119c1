// The stream the battery hands to getState/setState: an in-memory chunk whose short reads fill the
// rest of the caller's buffer with a chosen byte (NaN bytes unless asked otherwise). A plug-in that
// ignores how much was read then picks up values that cannot pass unnoticed, and two loads of one
// short chunk with different fill bytes show whether the outcome depends on bytes never delivered.
#pragma once

#include "host/HostObjects.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <cstdint>
#include <vector>

namespace cobalt::validation {

using namespace Steinberg;
using namespace Steinberg::Vst;

/// An in-memory stream (see host::MemoryStream) whose short reads are poisoned.
class ChunkStream : public host::MemoryStream {
public:
    static constexpr std::uint8_t nanPoison = 0xFF;  ///< 0xFFFFFFFF is a float NaN, 0xFF..FF a double NaN

    ChunkStream() = default;
    /// A stream over `bytes`; a short read fills the rest of the caller's buffer with `poison`.
    explicit ChunkStream(std::vector<std::uint8_t> bytes, std::uint8_t poison = nanPoison)
        : MemoryStream(std::move(bytes)), poisonByte(poison) {}

    tresult PLUGIN_API read(void* buffer, int32 numBytes, int32* numBytesRead) override;

private:
    std::uint8_t poisonByte = nanPoison;
};

/// IComponent::getState into a fresh stream; `ok` tells whether the plug-in answered kResultOk.
std::vector<std::uint8_t> saveComponentState(IComponent* component, bool& ok);
/// Restores as a host loading a project does: the component's setState, then, when there is a
/// controller, its setComponentState with the same bytes. Answers the component's result.
tresult restoreComponentState(IComponent* component, IEditController* controller,
                              const std::vector<std::uint8_t>& bytes);

}  // namespace cobalt::validation
