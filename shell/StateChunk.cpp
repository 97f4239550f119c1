#include "shell/StateChunk.h"

#include "parameters/PluginParameter.h"

#include "base/source/fstreamer.h"

#include <algorithm>
#include <cmath>

namespace Steinberg::Vst::Shell {

double restorableValue(const PluginParameter& parameter, double saved) {
    if (!std::isfinite(saved)) return parameter.getDefault();
    const double low = std::min(parameter.getMin(), parameter.getMax());
    const double high = std::max(parameter.getMin(), parameter.getMax());
    return std::clamp(saved, low, high);
}

bool writeStateChunk(IBStream* stream, const std::vector<PluginParameter*>& parameters, bool bypassed) {
    if (!stream) return false;
    IBStreamer streamer(stream, kLittleEndian);
    if (!streamer.writeInt64(0)) return false;
    for (const PluginParameter* parameter : parameters) {
        if (!parameter) continue;
        if (!streamer.writeDouble(parameter->getPlainValue())) return false;
    }
    return streamer.writeInt16(bypassed ? 1 : 0);
}

ChunkRead readStateChunk(IBStream* stream, const std::vector<PluginParameter*>& parameters,
                         const std::function<void(PluginParameter&, double)>& onValue, bool& bypassed) {
    if (!stream) return ChunkRead::missingHeader;
    IBStreamer streamer(stream, kLittleEndian);
    int64 header = 0;
    if (!streamer.readInt64(header)) return ChunkRead::missingHeader;
    for (PluginParameter* parameter : parameters) {
        if (!parameter) continue;
        double saved = 0.0;
        if (!streamer.readDouble(saved)) return ChunkRead::truncatedValues;
        onValue(*parameter, restorableValue(*parameter, saved));
    }
    int16 bypassField = 0;
    if (!streamer.readInt16(bypassField)) return ChunkRead::missingBypass;
    bypassed = bypassField != 0;
    return ChunkRead::complete;
}

bool extensionsAtDefaults(const std::vector<PluginParameter*>& extensionParameters) {
    return std::all_of(extensionParameters.begin(), extensionParameters.end(), [](const PluginParameter* parameter) {
        return !parameter ||
               parameter->getPlainValue() == static_cast<double>(static_cast<float>(parameter->getDefault()));
    });
}

std::vector<ExtensionValue> extensionValues(const std::vector<PluginParameter*>& extensionParameters) {
    std::vector<ExtensionValue> values;
    for (const PluginParameter* parameter : extensionParameters)
        if (parameter) values.emplace_back(parameter->getControlID(), parameter->getPlainValue());
    return values;
}

ExtensionBlockRead readExtensionState(IBStream* stream, const std::vector<PluginParameter*>& extensionParameters,
                                      const std::function<void(PluginParameter&, double)>& onValue,
                                      std::vector<ExtensionRecord>& records) {
    ExtensionBlock block;
    const ExtensionBlockRead read = readExtensionBlock(stream, block);
    // Each control is stored once, with its final value: a block being processed meanwhile sees
    // the old or the restored value, never a default in between.
    std::vector<double> restored;
    for (const PluginParameter* parameter : extensionParameters)
        restored.push_back(parameter ? parameter->getDefault() : 0.0);
    for (const auto& [id, saved] : block.values) {
        for (size_t i = 0; i < extensionParameters.size(); ++i) {
            const PluginParameter* parameter = extensionParameters[i];
            if (parameter && parameter->getControlID() == id) restored[i] = restorableValue(*parameter, saved);
        }
    }
    for (size_t i = 0; i < extensionParameters.size(); ++i)
        if (extensionParameters[i]) onValue(*extensionParameters[i], restored[i]);
    records = std::move(block.records);
    return read;
}

}  // namespace Steinberg::Vst::Shell
