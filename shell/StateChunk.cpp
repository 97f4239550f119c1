#include "shell/StateChunk.h"

#include "parameters/PluginParameter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace cobalt::shell {
namespace {

// The chunk's fields go by the count of bytes moved alone: a stream that answers a refusal but moved
// every byte still reads and writes the field, as it always has.

/// Writes the `size` lowest bytes of `bits`, lowest first; false unless the stream takes them all.
bool writeLittleEndian(ByteStream* stream, std::uint64_t bits, std::uint32_t size) {
    std::uint8_t bytes[8] = {};
    for (std::uint32_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    std::uint32_t written = 0;
    stream->write(bytes, size, written);
    return written == size;
}

/// Reads `size` bytes, lowest first, into `bits`; false (and `bits` 0) on a short read.
bool readLittleEndian(ByteStream* stream, std::uint64_t& bits, std::uint32_t size) {
    std::uint8_t bytes[8] = {};
    std::uint32_t got = 0;
    stream->read(bytes, size, got);
    bits = 0;
    if (got != size) return false;
    for (std::uint32_t i = size; i-- > 0;) bits = (bits << 8) | bytes[i];
    return true;
}

bool writeDouble(ByteStream* stream, double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return writeLittleEndian(stream, bits, 8);
}

bool readDouble(ByteStream* stream, double& value) {
    std::uint64_t bits = 0;
    if (!readLittleEndian(stream, bits, 8)) return false;
    std::memcpy(&value, &bits, sizeof value);
    return true;
}

}  // namespace

double restorableValue(const PluginParameter& parameter, double saved) {
    if (!std::isfinite(saved)) return parameter.getDefault();
    const double low = std::min(parameter.getMin(), parameter.getMax());
    const double high = std::max(parameter.getMin(), parameter.getMax());
    return std::clamp(saved, low, high);
}

bool writeStateChunk(ByteStream* stream, const std::vector<PluginParameter*>& parameters, bool bypassed) {
    if (!stream) return false;
    if (!writeLittleEndian(stream, 0, 8)) return false;  // the int64 header
    for (const PluginParameter* parameter : parameters) {
        if (!parameter) continue;
        if (!writeDouble(stream, parameter->getPlainValue())) return false;
    }
    return writeLittleEndian(stream, bypassed ? 1 : 0, 2);  // the int16 bypass field
}

ChunkRead readStateChunk(ByteStream* stream, const std::vector<PluginParameter*>& parameters,
                         const std::function<void(PluginParameter&, double)>& onValue, bool& bypassed) {
    if (!stream) return ChunkRead::missingHeader;
    std::uint64_t header = 0;
    if (!readLittleEndian(stream, header, 8)) return ChunkRead::missingHeader;
    for (PluginParameter* parameter : parameters) {
        if (!parameter) continue;
        double saved = 0.0;
        if (!readDouble(stream, saved)) return ChunkRead::truncatedValues;
        onValue(*parameter, restorableValue(*parameter, saved));
    }
    std::uint64_t bypassField = 0;
    if (!readLittleEndian(stream, bypassField, 2)) return ChunkRead::missingBypass;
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

ExtensionBlockRead readExtensionState(ByteStream* stream, const std::vector<PluginParameter*>& extensionParameters,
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

}  // namespace cobalt::shell
