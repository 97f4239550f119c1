// The byte stream the project state is read from and written to: each plug-in format adapts its own
// (the VST3 binding the host's stream, the LV2 binding a block of memory) so the state code knows none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cobalt::shell {

/// A sequential stream of bytes. Used on the user-interface thread (state save and load).
class ByteStream {
public:
    /// Reads up to `count` bytes into `buffer`; `got` is how many arrived (fewer at the end). False when
    /// the stream refuses the read.
    virtual bool read(void* buffer, std::uint32_t count, std::uint32_t& got) = 0;
    /// Writes `count` bytes; `written` is how many the stream took. False when it refuses the write.
    virtual bool write(const void* buffer, std::uint32_t count, std::uint32_t& written) = 0;

protected:
    ~ByteStream() = default;
};

/// A stream over memory: reads run through a given block of bytes, writes append to a growing one.
class MemoryByteStream final : public ByteStream {
public:
    /// An empty stream to write into.
    MemoryByteStream() = default;
    /// A stream that reads `size` bytes from `data` (which outlives it) and takes no writes.
    MemoryByteStream(const void* data, std::size_t size);

    bool read(void* buffer, std::uint32_t count, std::uint32_t& got) override;
    bool write(const void* buffer, std::uint32_t count, std::uint32_t& written) override;

    /// The bytes written so far.
    const std::vector<std::uint8_t>& bytes() const { return output; }

private:
    const std::uint8_t* source = nullptr;  ///< the block a reading stream reads; null for writing
    std::size_t sourceSize = 0;
    std::size_t position = 0;          ///< the next byte to read
    std::vector<std::uint8_t> output;  ///< what a writing stream holds
};

}  // namespace cobalt::shell
