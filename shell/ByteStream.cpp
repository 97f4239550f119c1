/*
 * A memory stream either reads through a caller's block or appends to its own vector, depending on
 * whether it was given a source. A read stream refuses writes.
 */
#include "shell/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace cobalt::shell {

// A null `data` gives size 0, and since `source` then stays null, the stream behaves as a writer.
MemoryByteStream::MemoryByteStream(const void* data, std::size_t size)
    : source(static_cast<const std::uint8_t*>(data)), sourceSize(data ? size : 0) {}

bool MemoryByteStream::read(void* buffer, std::uint32_t count, std::uint32_t& got) {
    const std::size_t left = sourceSize - position;
    // Clamping `got` to the bytes left keeps `position` at or below `sourceSize`, so `left` never
    // wraps. At the end a read succeeds with 0 bytes.
    got = static_cast<std::uint32_t>(std::min<std::size_t>(count, left));
    if (got > 0) std::memcpy(buffer, source + position, got);
    position += got;
    return true;
}

bool MemoryByteStream::write(const void* buffer, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (source) return false;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    output.insert(output.end(), bytes, bytes + count);
    written = count;
    return true;
}

}  // namespace cobalt::shell
