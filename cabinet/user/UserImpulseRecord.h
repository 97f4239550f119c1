// A user impulse as the project state keeps it: records 2 (left side) and 3 (right side) of the
// extension block, so a project sounds the same on a machine without the file.
//
// Payload, little-endian:
//   uint32 version            1
//   uint32 n, n bytes         the file's name, UTF-8 (n <= 1024)
//   uint32 n, n bytes         the file's path when it was loaded, UTF-8 (n <= 1024; 0 when unknown)
//   uint32 fileRate           hertz, 8000 ... 384000
//   uint32 fileChannels       channels of the file (only the first is kept), at least 1
//   uint64 fileFrames         frames of the file, at least the sample count (more when it was cut)
//   uint32 count              samples kept, 1 ... fileRate (one second)
//   count x float32           the first channel at the file's rate
// A later version may append fields; a reader of version 1 ignores bytes after the samples. At most
// about 1.5 MiB (one second at 384 kHz).
#pragma once

#include "cabinet/user/UserImpulse.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// The record ids of the two sides.
inline constexpr std::uint32_t userImpulseRecordIDs[2] = {2, 3};

/// The payload of an impulse's record.
std::vector<std::uint8_t> encodeUserImpulseRecord(const UserImpulse& impulse);

/// The impulse a payload holds, or null with the reason in `error` when any field is missing, out of
/// range or inconsistent, or the samples break the rules of every impulse (checkUserImpulse).
std::shared_ptr<const UserImpulse> decodeUserImpulseRecord(const std::vector<std::uint8_t>& payload,
                                                           std::string& error);
