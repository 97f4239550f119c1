#include "shell/ProjectState.h"

#include "shell/PluginBase.h"

namespace cobalt::shell {

bool writeProjectState(ByteStream* stream, PluginBase& core, bool bypassed) {
    if (!writeStateChunk(stream, core.chunkParameters(), bypassed)) return false;
    // A project that uses no extension saves the original chunk and nothing more.
    std::vector<ExtensionRecord> records;
    core.saveExtensionRecords(records);
    if (records.empty() && extensionsAtDefaults(core.extensionParameters())) return true;
    return writeExtensionBlock(stream, extensionValues(core.extensionParameters()), records);
}

ChunkRead readProjectState(ByteStream* stream, PluginBase& core,
                           const std::function<void(PluginParameter&, double)>& store, bool& bypassed) {
    const ChunkRead read = readStateChunk(stream, core.chunkParameters(), store, bypassed);
    if (read == ChunkRead::missingHeader || read == ChunkRead::truncatedValues) return read;
    // Like bytes after the original chunk, a damaged block is no failure of the chunk: what is whole
    // in it loads, the rest takes its defaults.
    std::vector<ExtensionRecord> records;
    readExtensionState(stream, core.extensionParameters(), store, records);
    core.restoreExtensionRecords(records);
    return read;
}

}  // namespace cobalt::shell
