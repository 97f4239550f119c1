#include "host/validation/ChunkStream.h"

#include <algorithm>
#include <cstring>

namespace cobalt::validation {

tresult PLUGIN_API ChunkStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
    if (numBytesRead) *numBytesRead = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const int64 available = std::max<int64>(0, static_cast<int64>(data.size()) - position);
    const auto count = static_cast<int32>(std::min<int64>(available, numBytes));
    auto* target = static_cast<std::uint8_t*>(buffer);
    if (count > 0) std::memcpy(target, data.data() + position, static_cast<size_t>(count));
    if (count < numBytes) std::memset(target + count, poisonByte, static_cast<size_t>(numBytes - count));
    position += count;
    if (numBytesRead) *numBytesRead = count;
    return count == numBytes ? kResultOk : kResultFalse;
}

tresult PLUGIN_API ChunkStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
    if (numBytesWritten) *numBytesWritten = 0;
    if (!buffer || numBytes < 0) return kInvalidArgument;
    const auto end = static_cast<size_t>(position) + static_cast<size_t>(numBytes);
    if (end > data.size()) data.resize(end);
    std::memcpy(data.data() + position, buffer, static_cast<size_t>(numBytes));
    position = static_cast<int64>(end);
    if (numBytesWritten) *numBytesWritten = numBytes;
    return kResultOk;
}

tresult PLUGIN_API ChunkStream::seek(int64 pos, int32 mode, int64* result) {
    int64 target = pos;
    if (mode == kIBSeekCur) target = position + pos;
    else if (mode == kIBSeekEnd) target = static_cast<int64>(data.size()) + pos;
    else if (mode != kIBSeekSet) return kInvalidArgument;
    if (target < 0) return kResultFalse;
    position = target;
    if (result) *result = position;
    return kResultOk;
}

tresult PLUGIN_API ChunkStream::tell(int64* pos) {
    if (!pos) return kInvalidArgument;
    *pos = position;
    return kResultOk;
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
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(stream);
    }
    stream->release();
    return result;
}

}  // namespace cobalt::validation
