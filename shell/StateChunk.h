// The project state chunk: an int64 header, one double per core parameter in declaration order,
// and an int16 bypass flag, all little-endian.
#pragma once

#include "shell/ExtensionBlock.h"

#include "shell/ByteStream.h"

#include <cstdint>
#include <functional>
#include <vector>

class PluginParameter;

namespace cobalt::shell {

/// How far a chunk could be read.
enum class ChunkRead {
    complete,         ///< header, every value and the bypass field
    missingBypass,    ///< header and every value, no bypass field
    truncatedValues,  ///< header and some values (those read were delivered)
    missingHeader,    ///< nothing usable
};

/// Writes the chunk; false when the stream refuses a write.
bool writeStateChunk(ByteStream* stream, const std::vector<PluginParameter*>& parameters, bool bypassed);

/// Reads a chunk, calling `onValue` for each parameter whose value was read (in order) with a value
/// that is safe to store: finite and inside the parameter's range (a non-finite value becomes the
/// default, a finite one outside the range is clamped). `bypassed` is set only when the field is read.
ChunkRead readStateChunk(ByteStream* stream, const std::vector<PluginParameter*>& parameters,
                         const std::function<void(PluginParameter&, double)>& onValue, bool& bypassed);

/// The value a saved number restores for a parameter: the default when not finite, else clamped.
double restorableValue(const PluginParameter& parameter, double saved);

// ---- the extension block after the chunk ---------------------------------------------------------

/// True when every extension control holds its default (as the float it is stored as): then no
/// extension block is needed, unless an extension keeps records.
bool extensionsAtDefaults(const std::vector<PluginParameter*>& extensionParameters);

/// Record 1's pairs: every extension control's id and plain value, in declaration order.
std::vector<ExtensionValue> extensionValues(const std::vector<PluginParameter*>& extensionParameters);

/// Reads the extension block after a chunk's bypass field and calls `onValue` once for every
/// extension control, in declaration order, with the restorable value of its saved pair (pairs of
/// unknown ids are dropped; a later pair of an id wins) or else its default; fills `records` with
/// the whole records of ids 2 and up. A chunk without a block restores every default.
ExtensionBlockRead readExtensionState(ByteStream* stream, const std::vector<PluginParameter*>& extensionParameters,
                                      const std::function<void(PluginParameter&, double)>& onValue,
                                      std::vector<ExtensionRecord>& records);

}  // namespace cobalt::shell
