// The extension block that follows the original state chunk's bypass field, little-endian:
//
//   "CBX1"                    magic, 4 bytes
//   uint32 blockLength        the whole block in bytes, magic and this field included
//   records until the end of the block, each:
//     uint32 id, uint32 length, then `length` bytes of payload
//
// Record 1 holds the extension controls' values: uint32 count, then `count` pairs of (uint32
// control id, float64 plain value). Records 2 and up belong to the extensions (ExtensionRecord).
// Readers of the original chunk stop at the bypass field and never see the block.
#pragma once

#include "shell/PluginRecords.h"

#include "shell/ByteStream.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace cobalt::shell {

/// The record that holds the extension controls' values.
inline constexpr std::uint32_t extensionValuesRecordID = 1;

/// One saved extension control: its id and plain value.
using ExtensionValue = std::pair<std::uint32_t, double>;

/// What a reader found after the bypass field.
enum class ExtensionBlockRead {
    absent,    ///< nothing: a chunk of the original format
    complete,  ///< a whole block, every record inside it
    damaged,   ///< a bad magic or length, or a record running past the block or the stream: the
               ///< records read whole before the damage are delivered, nothing after it
};

/// The contents of a block as read, not yet checked against the parameters.
struct ExtensionBlock {
    std::vector<ExtensionValue> values;    ///< record 1's pairs, in the order saved
    std::vector<ExtensionRecord> records;  ///< whole records with ids 2 and up, in the order saved
};

/// The block's bytes: record 1 with `values`, then each of `records` that is within the size caps
/// (a record over maxExtensionRecordBytes, or one that would take the block over
/// maxExtensionBlockBytes, is left out).
std::vector<std::uint8_t> encodeExtensionBlock(const std::vector<ExtensionValue>& values,
                                               const std::vector<ExtensionRecord>& records);

/// Writes encodeExtensionBlock's bytes; false when the stream refuses them.
bool writeExtensionBlock(ByteStream* stream, const std::vector<ExtensionValue>& values,
                         const std::vector<ExtensionRecord>& records);

/// Reads a block at the stream's position into `block` (cleared first). Records with unknown ids
/// are delivered for the core to ignore; records over maxExtensionRecordBytes are skipped by their
/// length. Memory grows only with bytes actually read, never with a length a damaged block claims.
ExtensionBlockRead readExtensionBlock(ByteStream* stream, ExtensionBlock& block);

}  // namespace cobalt::shell
