/*
 * Implements the stream's padded read and the save and restore helpers that pass plug-in state
 * through a ChunkStream, each creating a stream, using it once and releasing it.
 */
#include "host/validation/ChunkStream.h"

#include <cstring>

namespace cobalt::validation {

tresult PLUGIN_API ChunkStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    int32 count = 0;
    const tresult result = MemoryStream::read(buffer, numBytes, &count);
    if (numBytesRead) *numBytesRead = count;
    // Whatever the base read did not deliver is filled with the fill byte, so the caller never
    // sees stale buffer contents.
    if (buffer && numBytes > count)
        std::memset(static_cast<std::uint8_t*>(buffer) + count, poisonByte, static_cast<size_t>(numBytes - count));
    return result;
}

std::vector<std::uint8_t> saveComponentState(IComponent* component, bool& ok) {
    auto* stream = new ChunkStream();
    ok = component->getState(stream) == kResultOk;
    std::vector<std::uint8_t> bytes = stream->bytes();
    stream->release();
    return bytes;
}

tresult restoreComponentState(IComponent* component, IEditController* controller,
                              const std::vector<std::uint8_t>& bytes) {
    auto* stream = new ChunkStream(bytes);
    const tresult result = component->setState(stream);
    if (controller) {
        // The component's setState left the position past what it read, so the controller must
        // start again from byte 0.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(stream);
    }
    stream->release();
    return result;
}

}  // namespace cobalt::validation
