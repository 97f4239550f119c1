/*
 * Turns a capture file's text into a LoadedCapture, and converts a capture to and from the
 * project-state record payload. loadCaptureFile reads the bytes and passes them to
 * loadCaptureText. That function has parseModel check the model, then parses the JSON again, swaps
 * every weights list for its length and keeps that dump as the configuration. encodeCaptureRecord
 * writes the header fields, then the model's floats in the order forEachWeightList visits them.
 * decodeCaptureRecord reads them back, puts each list into the configuration with returnWeights
 * and runs the rebuilt text through loadCaptureText, so a record passes the same checks as a file.
 * The JSON walk and the ModelSpec walk must visit lists in the same order for a record to
 * round-trip.
 */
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

// Written first in every record. Decoding refuses 0 but accepts any later version, reads only the
// version-1 fields and ignores whatever follows the weights.
constexpr std::uint32_t recordVersion = 1;
// Caps on the name and path. Loading truncates a longer name to its first 1024 bytes and drops a
// longer path to empty. Decoding refuses a record whose text lengths exceed these caps.
constexpr std::uint32_t maxNameBytes = 1024;
constexpr std::uint32_t maxPathBytes = 4096;

/// Calls `visit` on every model object in `model` whose "weights" list the reader takes, in the order
/// the record keeps the lists: a model's nested models (a WaveNet's conditioning network, a
/// container's submodels) before its own list, as the object keys sort.
template <typename Visit>
void forEachModel(Json& model, Visit& visit) {
    // Anything but an object, such as a submodel entry whose "model" is not an object, is skipped
    // without a visit.
    if (!model.is_object()) return;
    const auto architecture = model.find("architecture");
    const auto config = model.find("config");
    // Only WaveNets and containers nest models. For any other or missing architecture, only the
    // object itself is visited below.
    if (architecture != model.end() && architecture->is_string() && config != model.end() && config->is_object()) {
        const std::string& name = architecture->get_ref<const std::string&>();
        if (name == "WaveNet") {
            const auto condition = config->find("condition_dsp");
            if (condition != config->end()) forEachModel(*condition, visit);
        } else if (name == "SlimmableContainer") {
            const auto submodels = config->find("submodels");
            if (submodels != config->end() && submodels->is_array())
                for (Json& entry : *submodels)
                    if (entry.is_object() && entry.contains("model")) forEachModel(entry["model"], visit);
        }
    }
    // Visiting the object after its nested models puts a nested list ahead of its parent's,
    // matching forEachWeightList.
    visit(model);
}

/// Replaces every weights list the reader takes by its length.
void takeWeights(Json& root) {
    auto take = [](Json& model) {
        const auto weights = model.find("weights");
        // A list of N numbers becomes the unsigned number N. Parsing the dump again reads it back
        // as an unsigned integer, which is the only form returnWeights restores.
        if (weights != model.end() && weights->is_array()) *weights = weights->size();
    };
    forEachModel(root, take);
}

/// The reverse of takeWeights: every weights length gets its list back from `weights` at `next`.
/// False when the lengths do not add up to the weights kept.
bool returnWeights(Json& root, const std::vector<float>& weights, std::size_t& next) {
    bool fits = true;
    auto give = [&](Json& model) {
        const auto length = model.find("weights");
        // Models without a length, and lists already turned back into arrays, are skipped.
        if (length == model.end() || !length->is_number_unsigned()) return;
        const auto count = length->get<std::uint64_t>();
        // Written as a subtraction because next never exceeds the size, so it cannot wrap.
        // Example: 10 weights, next 8, count 3 fails. The walk goes on, but the result is already
        // false.
        if (count > weights.size() - next) {
            fits = false;
            return;
        }
        Json list = Json::array();
        list.get_ref<Json::array_t&>().reserve(static_cast<std::size_t>(count));
        // Each float goes in widened to double, and next advances over exactly count weights.
        for (std::uint64_t i = 0; i < count; ++i) list.push_back(static_cast<double>(weights[next++]));
        *length = std::move(list);
    };
    forEachModel(root, give);
    // A list that overran the weights makes this false. Weights left over after the walk are
    // caught by the caller, which compares next with the total.
    return fits;
}

/// Calls `visit` on the weights of `model` and its nested models, in the order forEachModel visits
/// their lists in the file.
template <typename Visit>
void forEachWeightList(const ModelSpec& model, Visit& visit) {
    if (model.architecture == Architecture::waveNet && model.conditionModel)
        forEachWeightList(*model.conditionModel, visit);
    if (model.architecture == Architecture::container)
        for (const SubmodelSpec& submodel : model.submodels)
            if (submodel.model) forEachWeightList(*submodel.model, visit);
    visit(model.weights);
}

// Total floats across the model and every nested model. This figure is checked against
// maxCaptureWeights and written as the record's count.
std::size_t weightCount(const ModelSpec& model) {
    std::size_t count = 0;
    auto add = [&count](const std::vector<float>& weights) { count += weights.size(); };
    forEachWeightList(model, add);
    return count;
}

void putWord(std::vector<std::uint8_t>& out, std::uint32_t word) {
    // Low byte first: 0x01020304 goes out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(word >> shift));
}

// A 32-bit length word, then the bytes with no terminator.
void putText(std::vector<std::uint8_t>& out, const std::string& text) {
    putWord(out, static_cast<std::uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

/// Bounded little-endian reads from a payload.
struct PayloadReader {
    const std::vector<std::uint8_t>& bytes;
    std::size_t at = 0;

    bool word(std::uint32_t& value) {
        // at never passes the payload's size, so the subtraction cannot wrap. With fewer than 4
        // bytes left the read fails and at stays unchanged.
        if (bytes.size() - at < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(bytes[at + static_cast<std::size_t>(i)]) << (8 * i);
        at += 4;
        return true;
    }
    bool text(std::string& value, std::uint32_t limit) {
        std::uint32_t size = 0;
        // The length must be within `limit` and within the bytes left. On failure at may already
        // be past the length word, but the caller gives up then.
        if (!word(size) || size > limit || bytes.size() - at < size) return false;
        value.assign(reinterpret_cast<const char*>(bytes.data() + at), size);
        at += size;
        return true;
    }
};

}  // namespace

CaptureLoad loadCaptureText(const std::string& text, const std::string& name, const std::string& path) {
    CaptureLoad load;
    // Errors name the path when there is one, else the name.
    const std::string who = path.empty() ? name : path;
    // The reader checks structure, bounds and weight counts. Nothing is kept from a text it
    // refuses.
    ModelReadResult read = parseModel(text.data(), text.size());
    if (!read) {
        load.error = who + ": " + read.error;
        return load;
    }
    auto capture = std::make_shared<LoadedCapture>();
    capture->model = read.model;
    capture->name = name.substr(0, maxNameBytes);
    // A path longer than maxPathBytes is kept as unknown rather than truncated.
    capture->path = path.size() <= maxPathBytes ? path : std::string();
    try {
        Json root = Json::parse(text);  // the reader has parsed it: no surprise here
        // Lengths replace the lists before the dump, so the configuration keeps structure and
        // settings but no weights.
        takeWeights(root);
        capture->configuration = root.dump();
    } catch (const Json::exception& error) {
        load.error = who + ": " + error.what();
        return load;
    }
    // Both limits apply to the finished capture, so a file the reader accepts can still be refused
    // as too large for a project record.
    if (capture->configuration.size() > maxConfigurationBytes || weightCount(*read.model) > maxCaptureWeights) {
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
    // A failure to get the size is not reported here. The open check below reports it together
    // with a file that will not open.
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
    // The whole file is read at the size found above.
    std::string text(static_cast<std::size_t>(size), '\0');
    if (!file.read(text.data(), static_cast<std::streamsize>(size))) {
        load.error = path + ": cannot be read";
        return load;
    }
    return loadCaptureText(text, name, path);
}

std::vector<std::uint8_t> encodeCaptureRecord(const LoadedCapture& capture) {
    std::vector<std::uint8_t> out;
    // A capture without a model writes a count of zero and no weights.
    const std::size_t count = capture.model ? weightCount(*capture.model) : 0;
    // The header takes 20 bytes and each weight takes 4; the figure 32 leaves slack above the
    // header.
    out.reserve(32 + capture.name.size() + capture.path.size() + capture.configuration.size() + 4 * count);
    putWord(out, recordVersion);
    putText(out, capture.name);
    putText(out, capture.path);
    putText(out, capture.configuration);
    putWord(out, static_cast<std::uint32_t>(count));
    auto put = [&out](const std::vector<float>& weights) {
        for (const float w : weights) {
            std::uint32_t bits = 0;
            // The float's bits are copied unchanged, so decoding gives back the identical value.
            std::memcpy(&bits, &w, sizeof bits);
            putWord(out, bits);
        }
    };
    if (capture.model) forEachWeightList(*capture.model, put);
    return out;
}

CaptureLoad decodeCaptureRecord(const std::vector<std::uint8_t>& payload) {
    CaptureLoad load;
    PayloadReader reader{payload};
    std::uint32_t version = 0, count = 0;
    std::string name, path, configuration;
    // Each read is bounded. The count must fit both maxCaptureWeights and the bytes left: with 12
    // bytes left, a count above 3 is refused. Bytes beyond the weights are ignored.
    if (!reader.word(version) || version < 1 || !reader.text(name, maxNameBytes) || !reader.text(path, maxPathBytes) ||
        !reader.text(configuration, static_cast<std::uint32_t>(maxConfigurationBytes)) || !reader.word(count) ||
        count > maxCaptureWeights || (payload.size() - reader.at) / 4 < count) {
        load.error = "the saved capture is damaged";
        return load;
    }
    std::vector<float> weights(count);
    for (float& w : weights) {
        std::uint32_t bits = 0;
        // Cannot fail, because the check above left at least 4 bytes for each weight.
        reader.word(bits);
        std::memcpy(&w, &bits, sizeof w);
    }
    std::string text;
    try {
        Json root = Json::parse(configuration);
        std::size_t next = 0;
        // A list that overruns the weights, or weights left over after the walk, both mean the
        // weights do not match the configuration.
        if (!returnWeights(root, weights, next) || next != weights.size()) {
            load.error = "the saved capture " + name + " is damaged (its weights do not fit its configuration)";
            return load;
        }
        text = root.dump();
        std::vector<float>().swap(weights);  // the text holds them now
    } catch (const Json::exception&) {
        load.error = "the saved capture " + name + " is damaged";
        return load;
    }
    // The rebuilt text goes through the same checks as a file.
    load = loadCaptureText(text, name, path);
    if (load.capture) {
        // Keep the configuration as saved (the same bytes as the record).
        auto capture = std::make_shared<LoadedCapture>(*load.capture);
        // The capture is copied first because the load holds a pointer to const; only its
        // configuration changes.
        capture->configuration = std::move(configuration);
        load.capture = std::move(capture);
    } else {
        // Puts "the saved capture" in front of the file-style error.
        load.error = "the saved capture " + load.error;
    }
    return load;
}

double statedLoudnessDb(const ModelSpec& model) {
    // The top level's figure wins. Otherwise the first submodel that states a finite one is used.
    if (std::isfinite(model.metadata.loudnessDb)) return model.metadata.loudnessDb;
    for (const SubmodelSpec& submodel : model.submodels)
        if (submodel.model && std::isfinite(submodel.model->metadata.loudnessDb))
            return submodel.model->metadata.loudnessDb;
    return std::nan("");
}

}  // namespace capture
