// The project state of a core as every plug-in format saves it: the original chunk of the amplifier's
// controls and bypass, then the extension block when an extension needs it.
#pragma once

#include "shell/StateChunk.h"

#include <functional>

class PluginBase;

namespace cobalt::shell {

/// Writes the chunk and, when some extension control differs from its default or an extension
/// keeps records, the extension block after it (user-interface thread); false when the stream
/// refuses a write.
bool writeProjectState(ByteStream* stream, PluginBase& core, bool bypassed);

/// Reads a project state into the core's parameters through `store` (restorable values only): the
/// chunk, then, when every value of the chunk was read, the extension block (the extensions'
/// defaults when it has none; a damaged block loads what is whole in it), whose records the core
/// restores. Answers how far the chunk could be read; `bypassed` as readStateChunk sets it.
ChunkRead readProjectState(ByteStream* stream, PluginBase& core,
                           const std::function<void(PluginParameter&, double)>& store, bool& bypassed);

}  // namespace cobalt::shell
