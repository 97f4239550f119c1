// A capture kept for the project state: the record of every example model gives back the same
// model (the same weights, bit for bit, and the same sound) and is smaller than the file; damaged
// records are refused with a reason, never half-read.
#include "capture/CaptureEngine.h"
#include "capture/LoadedCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string models = COBALT_CAPTURE_MODELS;
// The same seven models are pinned by name in the byte test below.
const char* const exampleModels[] = {"wavenet", "lstm",           "slimmable_container",  "wavenet_a1_standard",
                                     "A2",      "wavenet_a2_max", "wavenet_condition_dsp"};

// A fixed seed makes every call return the same 2048 samples, so two engines can be compared on
// identical input.
std::vector<float> noise(std::size_t frames) {
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> value(-0.3f, 0.3f);
    std::vector<float> x(frames);
    for (float& v : x) v = value(generator);
    return x;
}

// Each call builds a new engine, so no state carries over and the output depends only on the model
// and the size.
std::vector<float> play(const capture::ModelSpec& model, double size) {
    const std::vector<float> input = noise(2048);
    std::vector<float> output(input.size());
    auto engine = capture::makeEngine(model, size);
    engine->process(input.data(), output.data(), static_cast<int>(input.size()));
    return output;
}

TEST(LoadedCapture, EveryExampleModelComesBackFromItsRecordAsItWasLoaded) {
    for (const char* name : exampleModels) {
        SCOPED_TRACE(name);
        const std::string path = models + "/" + name + ".nam";
        const capture::CaptureLoad loaded = capture::loadCaptureFile(path);
        ASSERT_TRUE(loaded.capture) << loaded.error;
        const std::vector<std::uint8_t> record = capture::encodeCaptureRecord(*loaded.capture);
        // The record must come out smaller than the .nam file it was loaded from.
        EXPECT_LT(record.size(), std::filesystem::file_size(path));
        const capture::CaptureLoad back = capture::decodeCaptureRecord(record);
        ASSERT_TRUE(back.capture) << back.error;
        // Name and path come back as loadCaptureFile set them: the file name with its extension,
        // and the full path it was given.
        EXPECT_EQ(back.capture->name, std::string(name) + ".nam");
        EXPECT_EQ(back.capture->path, path);
        // Encoding the decoded capture again gives the same bytes, so saving, loading and saving
        // again changes nothing.
        EXPECT_EQ(capture::encodeCaptureRecord(*back.capture), record);
        EXPECT_EQ(back.capture->model->weights, loaded.capture->model->weights);
        // Outputs are compared exactly at two sizes, with no tolerance.
        for (const double size : {0.3, 1.0})
            EXPECT_EQ(play(*back.capture->model, size), play(*loaded.capture->model, size));
    }
}

/// FNV-1a of a record: the records of the example models are pinned, so a change of how a capture
/// is kept cannot change the bytes a saved project holds.
std::uint64_t fingerprint(const std::vector<std::uint8_t>& bytes) {
    // These are the 64-bit FNV offset basis and prime. The xor comes before the multiply, which is
    // what makes this variant 1a.
    std::uint64_t hash = 14695981039346656037ull;
    for (const std::uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

TEST(LoadedCapture, TheRecordOfEveryExampleModelKeepsItsBytes) {
    struct Row {
        const char* name;
        std::size_t size;
        std::uint64_t fingerprint;
    };
    // These are the sizes and fingerprints of the records encoded with the fixed path. A change in
    // how any field is encoded shows up as a different size or fingerprint.
    const Row rows[] = {{"wavenet", 1656, 10855253725142741352ull},
                        {"lstm", 1094, 15613233259537220895ull},
                        {"slimmable_container", 7449, 4083724366634963855ull},
                        {"wavenet_a1_standard", 55745, 8849786626972820102ull},
                        {"A2", 61450, 12039788608427260699ull},
                        {"wavenet_a2_max", 11054, 10736977742010037714ull},
                        {"wavenet_condition_dsp", 2445, 11813437323944282950ull}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string name = std::string(row.name) + ".nam";
        // The file is read whole in binary mode, so its text reaches loadCaptureText byte for
        // byte.
        std::ifstream file(models + "/" + name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A fixed path, so the bytes do not depend on where the models lie.
        const capture::CaptureLoad loaded = capture::loadCaptureText(text, name, "/captures/" + name);
        ASSERT_TRUE(loaded.capture) << loaded.error;
        const std::vector<std::uint8_t> record = capture::encodeCaptureRecord(*loaded.capture);
        EXPECT_EQ(record.size(), row.size);
        EXPECT_EQ(fingerprint(record), row.fingerprint);
    }
}

TEST(LoadedCapture, ADamagedRecordIsRefusedWithAReason) {
    const capture::CaptureLoad loaded = capture::loadCaptureFile(models + "/wavenet.nam");
    ASSERT_TRUE(loaded.capture) << loaded.error;
    const std::vector<std::uint8_t> record = capture::encodeCaptureRecord(*loaded.capture);
    struct Row {
        const char* what;
        std::vector<std::uint8_t> payload;
    };
    // changed copies the record with one byte replaced; cut keeps only the record's first size
    // bytes.
    auto changed = [&record](std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = record;
        bytes[at] = value;
        return bytes;
    };
    auto cut = [&record](std::size_t size) { return std::vector<std::uint8_t>(record.begin(), record.begin() + size); };
    // The weights are the record's last bytes, after their count.
    const std::size_t weights = loaded.capture->model->weights.size();
    // The record ends with a 4-byte count followed by 4 bytes per weight. With 100 weights, the
    // count would start 404 bytes before the end.
    const std::size_t countAt = record.size() - 4 * weights - 4;
    // The count's first byte is set to the low byte of weights − 1, and the record's last four
    // bytes are dropped.
    std::vector<std::uint8_t> fewer = changed(countAt, static_cast<std::uint8_t>(weights - 1));
    fewer.resize(fewer.size() - 4);
    std::vector<std::uint8_t> notFinite = record;
    const std::uint8_t infinity[] = {0x00, 0x00, 0x80, 0x7f};
    // countAt + 4 skips the count, and 12 more bytes skip three weights, so the bytes of infinity
    // overwrite the fourth weight.
    std::copy(std::begin(infinity), std::end(infinity),
              notFinite.begin() + static_cast<std::ptrdiff_t>(countAt + 4 + 12));
    // Encoding takes the broken configuration text as it is, so only decoding can find that it is
    // not JSON.
    capture::LoadedCapture badConfiguration = *loaded.capture;
    badConfiguration.configuration = "{\"version\": ";
    // Zeroing the first byte gives version 0. Cutting at 6 bytes ends inside the name, and
    // dropping the last 3 bytes leaves the final weight one byte long.
    const Row rows[] = {{"empty", {}},
                        {"version 0", changed(0, 0)},
                        {"cut in the name", cut(6)},
                        {"cut in the weights", cut(record.size() - 3)},
                        {"a weight too few", fewer},
                        {"an infinite weight", notFinite},
                        {"a configuration that is not JSON", capture::encodeCaptureRecord(badConfiguration)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const capture::CaptureLoad back = capture::decodeCaptureRecord(row.payload);
        EXPECT_FALSE(back.capture);
        // Only the shared phrase is checked here, not each row's own reason.
        EXPECT_NE(back.error.find("saved capture"), std::string::npos) << back.error;
    }
}

}  // namespace
