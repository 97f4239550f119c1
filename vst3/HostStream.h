// The host's IBStream as the byte stream the shared state code reads and writes.
#pragma once

#include "shell/ByteStream.h"

#include "pluginterfaces/base/ibstream.h"

namespace Steinberg::Vst::Shell {

/// Reads and writes through a host's stream (user-interface thread); a null stream refuses every
/// read and write.
class HostStream final : public cobalt::shell::ByteStream {
public:
    explicit HostStream(IBStream* hostStream) : stream(hostStream) {}

    bool read(void* buffer, std::uint32_t count, std::uint32_t& got) override;
    bool write(const void* buffer, std::uint32_t count, std::uint32_t& written) override;

private:
    IBStream* stream;
};

}  // namespace Steinberg::Vst::Shell
