/*
 * Helpers shared by the plug-in tests that load the built bundle, convert state chunks to and from
 * bytes, push chunks into the component or controller, and drive a ProcessingSession block by
 * block. A chunk is an int64 header, then one little-endian double per core parameter, then an
 * optional int16 bypass field. decodeChunk and encodeChunk mirror that layout, and
 * coreParameterIDs gives the matching control ids in the same order. renderBlocks feeds per-block
 * copies of the input and NaN-filled outputs, so samples the plug-in never wrote stay visible to
 * allFinite.
 */
#include "tests/plugin/PluginHarness.h"

#include "tools/signals/Signals.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace cobalt::test {

// The module is declared before the instance, so it is built first and the instance can take its
// first audio class from it.
LoadedPlugin::LoadedPlugin() : module(COBALT_BUNDLE), instance(module, module.firstAudioClass()) {}

namespace {

template <class T>
T readLittleEndian(const std::uint8_t* bytes) {
    // Bytes are assembled least-significant first, so the result does not depend on the host's
    // byte order.
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) bits |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    T value;
    // An 8-byte type takes the whole word; the other branch keeps the low two bytes, which fits
    // the int16 bypass field it is used for here.
    if constexpr (sizeof(T) == 8) {
        std::memcpy(&value, &bits, sizeof(T));
    } else {
        const auto narrow = static_cast<std::uint16_t>(bits);
        std::memcpy(&value, &narrow, sizeof(T));
    }
    return value;
}

template <class T>
void appendLittleEndian(std::vector<std::uint8_t>& bytes, T value) {
    std::uint64_t bits = 0;
    // The value's bits are copied into a 64-bit word and emitted low byte first, sizeof(T) bytes
    // in all.
    std::memcpy(&bits, &value, sizeof(T));
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

DecodedChunk decodeChunk(const std::vector<std::uint8_t>& bytes) {
    DecodedChunk chunk;
    // Under 8 bytes there is no full header, so the result is header 0 with no values and no
    // bypass.
    if (bytes.size() < 8) return chunk;
    chunk.header = readLittleEndian<std::int64_t>(bytes.data());
    std::size_t at = 8;
    // Reading stops at the last complete double; for example, 8 + 8*103 + 1 bytes yields all
    // values but no bypass.
    for (int i = 0; i < coreParameterCount && at + 8 <= bytes.size(); ++i, at += 8)
        chunk.values.push_back(readLittleEndian<double>(bytes.data() + at));
    // Bypass is read only when every core value is present and both of its bytes follow.
    if (static_cast<int>(chunk.values.size()) == coreParameterCount && at + 2 <= bytes.size()) {
        chunk.hasBypass = true;
        chunk.bypass = readLittleEndian<std::int16_t>(bytes.data() + at);
    }
    return chunk;
}

std::vector<std::uint8_t> encodeChunk(const std::vector<double>& values, bool withBypass, std::int16_t bypass) {
    std::vector<std::uint8_t> bytes;
    // The header is always written as 0, and the value count is not checked, so tests can build
    // short or long chunks.
    appendLittleEndian<std::int64_t>(bytes, 0);
    for (double value : values) appendLittleEndian(bytes, value);
    if (withBypass) appendLittleEndian(bytes, bypass);
    return bytes;
}

tresult setComponentChunk(IComponent* component, const std::vector<std::uint8_t>& bytes) {
    // The harness gives up its own stream reference after the call; a receiver that keeps the
    // stream holds its own.
    auto* stream = new MemoryStream(bytes);
    const tresult result = component->setState(stream);
    stream->release();
    return result;
}

tresult setControllerChunk(IEditController* controller, const std::vector<std::uint8_t>& bytes) {
    auto* stream = new MemoryStream(bytes);
    const tresult result = controller->setComponentState(stream);
    stream->release();
    return result;
}

std::vector<ParamID> coreParameterIDs(const PluginInstance& instance) {
    std::vector<ParamID> ids;
    for (const ParameterInfo& info : instance.parameterInfos()) {
        // The controller lists the core parameters first, so the first coreParameterCount ids
        // follow chunk order.
        if (static_cast<int>(ids.size()) == coreParameterCount) break;
        ids.push_back(info.id);
    }
    return ids;
}

std::vector<std::vector<float>> noiseChannels(int channels, std::size_t frames, std::uint32_t seed) {
    std::vector<std::vector<float>> result;
    for (int c = 0; c < channels; ++c) {
        // Each channel gets seed + c, so channels differ but the same seed repeats the same
        // signal.
        const std::vector<double> noise = signals::noise(frames, seed + static_cast<std::uint32_t>(c), 0.5);
        result.emplace_back(noise.begin(), noise.end());
    }
    return result;
}

RenderResult renderBlocks(ProcessingSession& session, const std::vector<std::vector<float>>& inputs,
                          const std::vector<int32>& blockSizes) {
    constexpr float guardValue = 12345.0f;
    const std::size_t length = inputs.empty() ? 0 : inputs.front().size();
    const auto outputCount = static_cast<std::size_t>(session.config().outputChannels);
    RenderResult result;
    result.outputs.assign(outputCount, std::vector<float>(length, std::numeric_limits<float>::quiet_NaN()));
    // Each block gets its own copy of the input, as a host's buffers would be; an empty block gets
    // one-sample guard buffers that must come back untouched.
    std::vector<std::vector<float>> block(inputs.size());
    std::vector<std::vector<float>> guard(outputCount, std::vector<float>(1, guardValue));
    std::vector<float*> in(inputs.size());
    std::vector<float*> out(outputCount);
    std::size_t done = 0;
    // Without at least one positive size, the loop below would never reach the end of the input,
    // so nothing is processed.
    if (std::none_of(blockSizes.begin(), blockSizes.end(), [](int32 size) { return size > 0; })) return result;
    // The loop runs until the input is used up and every size has appeared once; for 10 frames and
    // sizes {4, 0} the blocks are 4, 0, 4, 0, 2.
    for (std::size_t b = 0; done < length || b < blockSizes.size(); ++b) {
        // Once the input is used up, length - done is 0, so any remaining sizes become empty
        // blocks.
        const std::size_t frames = std::min(static_cast<std::size_t>(blockSizes[b % blockSizes.size()]), length - done);
        for (std::size_t c = 0; c < inputs.size(); ++c) {
            block[c].assign(inputs[c].begin() + static_cast<std::ptrdiff_t>(done),
                            inputs[c].begin() + static_cast<std::ptrdiff_t>(done + frames));
            // An empty block still gets one zero sample, so every input pointer is non-null.
            block[c].resize(std::max<std::size_t>(frames, 1), 0.0f);
            in[c] = block[c].data();
        }
        for (std::size_t c = 0; c < outputCount; ++c)
            out[c] = frames ? result.outputs[c].data() + done : guard[c].data();
        result.answers.push_back(session.process(in.data(), out.data(), static_cast<int32>(frames)));
        done += frames;
    }
    // The guard buffers are shared by all empty blocks, so one check at the end covers all of
    // them.
    for (const auto& g : guard) result.emptyBlocksUntouched = result.emptyBlocksUntouched && g[0] == guardValue;
    return result;
}

bool allFinite(const std::vector<std::vector<float>>& channels) {
    for (const auto& channel : channels)
        for (float sample : channel)
            if (!std::isfinite(sample)) return false;
    return true;
}

std::string text(const TChar* value) { return toUtf8(value); }

}  // namespace cobalt::test
