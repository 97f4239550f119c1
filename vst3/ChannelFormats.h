// Conversions from VST3 speaker arrangements and bare channel counts to channel-format codes.
#pragma once

#include "shell/PluginRecords.h"

#include <cstdint>

/// The code of a VST3 speaker arrangement (0 for every arrangement not in the table).
ChannelFormat channelFormatForArrangement(std::uint64_t arrangement);

/// The code of a bare channel count, as used for the side-chain bus (0 for counts not in the table).
ChannelFormat channelFormatForCount(std::uint32_t channelCount);

/// Number of channels of a format code (0 for unknown codes).
std::uint32_t channelCountOfFormat(ChannelFormat format);
