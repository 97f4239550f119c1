/*
 * Adapts the host's IBStream to the shared ByteStream interface, one host call per read or write.
 * Results report how many bytes actually moved and whether the host answered kResultOk.
 */
#include "vst3/HostStream.h"

#include <algorithm>
#include <limits>

namespace Steinberg::Vst::Shell {
namespace {

/// A count the host's stream takes in one call (its counts are int32).
int32 streamCount(std::uint32_t count) {
    // Clamps rather than casts, so a count of 3,000,000,000 becomes 2,147,483,647 instead of a
    // negative int32.
    return static_cast<int32>(std::min<std::uint32_t>(count, std::numeric_limits<int32>::max()));
}

}  // namespace

bool HostStream::read(void* buffer, std::uint32_t count, std::uint32_t& got) {
    got = 0;
    if (!stream) return false;
    int32 bytesRead = 0;
    const tresult result = stream->read(buffer, streamCount(count), &bytesRead);
    // A negative count from the host is reported as 0. Success means kResultOk even when fewer
    // bytes than asked were moved.
    got = static_cast<std::uint32_t>(std::max<int32>(bytesRead, 0));
    return result == kResultOk;
}

bool HostStream::write(const void* buffer, std::uint32_t count, std::uint32_t& written) {
    written = 0;
    if (!stream) return false;
    int32 bytesWritten = 0;
    const tresult result = stream->write(const_cast<void*>(buffer), streamCount(count), &bytesWritten);
    written = static_cast<std::uint32_t>(std::max<int32>(bytesWritten, 0));
    return result == kResultOk;
}

}  // namespace Steinberg::Vst::Shell
