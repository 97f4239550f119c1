#include "capture/LoadedCapture.h"

#include "capture/ModelReader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace capture {

namespace {

using Json = nlohmann::json;

constexpr std::uint32_t recordVersion = 1;
constexpr std::uint32_t maxNameBytes = 1024;
constexpr std::uint32_t maxPathBytes = 4096;

/// Moves every "weights" list of `node` (depth first, in the order the object keys sort) into
/// `weights`, leaving its length in its place.
void takeWeights(Json& node, std::vector<float>& weights) {
    if (node.is_object()) {
        for (auto& [key, value] : node.items()) {
            if (key == "weights" && value.is_array() &&
                std::all_of(value.begin(), value.end(), [](const Json& w) { return w.is_number(); })) {
                for (const Json& w : value) weights.push_back(static_cast<float>(w.get<double>()));
                value = value.size();
            } else {
                takeWeights(value, weights);
            }
        }
    } else if (node.is_array()) {
        for (Json& element : node) takeWeights(element, weights);
    }
}

/// The reverse of takeWeights: every "weights" length gets its list back from `weights` at `next`.
/// False when the lengths do not add up to the weights kept.
bool returnWeights(Json& node, const std::vector<float>& weights, std::size_t& next) {
    if (node.is_object()) {
        for (auto& [key, value] : node.items()) {
            if (key == "weights" && value.is_number_unsigned()) {
                const auto count = value.get<std::uint64_t>();
                if (count > weights.size() - next) return false;
                Json list = Json::array();
                list.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(count));
                for (std::uint64_t i = 0; i < count; ++i) list.push_back(static_cast<double>(weights[next++]));
                value = std::move(list);
            } else if (!returnWeights(value, weights, next)) {
                return false;
            }
        }
    } else if (node.is_array()) {
        for (Json& element : node)
            if (!returnWeights(element, weights, next)) return false;
    }
    return true;
}

void putWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putWord(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

/// Bounded little-endian reads from a payload.
struct PayloadReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;

    bool word(std::uint32_t& value) {
        if (bytes.size() - at < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
        at += 4;
        return true;
    }
    bool text(std::string& value, std::uint32_t limit) {
        std::uint32_t size = 0;
        if (!word(size) || size > limit || bytes.size() - at < size) return false;
        value.assign(reinterpret_cast<const char*>(bytes.data() + at), size);
        at += size;
        return true;
    }
};

}  // namespace

CaptureLoad loadCaptureText(const std::string& text, const std::string& name, const std::string& path) {
    CaptureLoad load;
    const std::string who = path.empty() ? name : path;
    ModelReadResult read = parseModel(text.data(), text.size());
    if (!read) {
        load.error = who + ": " + read.error;
        return load;
    }
    auto capture = std::make_shared<LoadedCapture>();
    capture->model = read.model;
    capture->name = name.substr(0, maxNameBytes);
    capture->path = path.size() <= maxPathBytes ? path : std::string();
    try {
        Json root = Json::parse(text);  // the reader has parsed it: no surprise here
        takeWeights(root, capture->weights);
        capture->configuration = root.dump();
    } catch (const Json::exception& error) {
        load.error = who + ": " + error.what();
        return load;
    }
    if (capture->configuration.size() > maxConfigurationBytes || capture->weights.size() > maxCaptureWeights) {
        load.error = who + ": the model is too large to keep in a project";
        return load;
    }
    load.capture = std::move(capture);
    return load;
}

CaptureLoad loadCaptureFile(const std::string& path) {
    CaptureLoad load;
    const std::string name = std::filesystem::path(path).filename().string();
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (!error && size > maximumFileBytes) {
        load.error = path + ": the file is larger than 64 MB";
        return load;
    }
    std::ifstream file(path, std::ios::binary);
    if (error || !file) {
        load.error = path + ": cannot be opened";
        return load;
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!file.read(text.data(), static_cast<std::streamsize>(size))) {
        load.error = path + ": cannot be read";
        return load;
    }
    return loadCaptureText(text, name, path);
}

std::vector<std::uint8_t> encodeCaptureRecord(const LoadedCapture& capture) {
    std::vector<std::uint8_t> out;
    out.reserve(32 + capture.name.size() + capture.path.size() + capture.configuration.size() +
                4 * capture.weights.size());
    putWord(out, recordVersion);
    putText(out, capture.name);
    putText(out, capture.path);
    putText(out, capture.configuration);
    putWord(out, static_cast<std::uint32_t>(capture.weights.size()));
    for (const float w : capture.weights) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &w, sizeof bits);
        putWord(out, bits);
    }
    return out;
}

CaptureLoad decodeCaptureRecord(const std::vector<std::uint8_t>& payload) {
    CaptureLoad load;
    PayloadReader reader{payload};
    std::uint32_t version = 0, count = 0;
    std::string name, path, configuration;
    if (!reader.word(version) || version < 1 || !reader.text(name, maxNameBytes) || !reader.text(path, maxPathBytes) ||
        !reader.text(configuration, static_cast<std::uint32_t>(maxConfigurationBytes)) || !reader.word(count) ||
        count > maxCaptureWeights || (payload.size() - reader.at) / 4 < count) {
        load.error = "the saved capture is damaged";
        return load;
    }
    std::vector<float> weights(count);
    for (float& w : weights) {
        std::uint32_t bits = 0;
        reader.word(bits);
        std::memcpy(&w, &bits, sizeof w);
    }
    std::string text;
    try {
        Json root = Json::parse(configuration);
        std::size_t next = 0;
        if (!returnWeights(root, weights, next) || next != weights.size()) {
            load.error = "the saved capture " + name + " is damaged (its weights do not fit its configuration)";
            return load;
        }
        text = root.dump();
    } catch (const Json::exception&) {
        load.error = "the saved capture " + name + " is damaged";
        return load;
    }
    load = loadCaptureText(text, name, path);
    if (load.capture) {
        // Keep the compact form as saved (the same bytes as the record).
        auto capture = std::make_shared<LoadedCapture>(*load.capture);
        capture->configuration = std::move(configuration);
        capture->weights = std::move(weights);
        load.capture = std::move(capture);
    } else {
        load.error = "the saved capture " + load.error;
    }
    return load;
}

double statedLoudnessDb(const ModelSpec& model) {
    if (std::isfinite(model.metadata.loudnessDb)) return model.metadata.loudnessDb;
    for (const SubmodelSpec& submodel : model.submodels)
        if (submodel.model && std::isfinite(submodel.model->metadata.loudnessDb))
            return submodel.model->metadata.loudnessDb;
    return std::nan("");
}

}  // namespace capture
