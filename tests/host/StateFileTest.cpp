// Project state files: the preset file layout, bare component chunks, damaged files and atomic writes.
#include "host/StateFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using cobalt::host::HostError;
using cobalt::host::ProjectState;

// The two ids hold the same bytes in reverse order, so they differ in every position.
const Steinberg::TUID kClass = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const Steinberg::TUID kOtherClass = {16, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};

ProjectState sampleState() {
    ProjectState state;
    // Each value i * 7 is cut to one byte: for example, i = 37 gives 259, stored as 3.
    for (int i = 0; i < 834; ++i) state.component.push_back(static_cast<std::uint8_t>(i * 7));
    state.controller = {9, 8, 7};
    state.hasController = true;
    return state;
}

TEST(StateFile, PresetFileHasTheVst3LayoutAndRoundTrips) {
    const std::vector<std::uint8_t> file = cobalt::host::encodePresetFile(kClass, sampleState());
    // Header: magic, version 1, the class id as hex text, then the list offset pointing past both chunks.
    ASSERT_EQ(file.size(), 48u + 834u + 3u + 8u + 2u * 20u);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "VST3");
    EXPECT_EQ(file[4], 1);
    EXPECT_EQ(std::string(file.begin() + 8, file.begin() + 40), "0102030405060708090A0B0C0D0E0F10");
    // The offset 48 + 834 + 3 = 885 has its low byte, 117, first.
    EXPECT_EQ(file[40], (48 + 834 + 3) & 0xFF);
    // The list tag sits at 885, exactly where the header's offset points.
    EXPECT_EQ(std::string(file.begin() + 48 + 837, file.begin() + 48 + 841), "List");

    // The last argument is the file name, which appears in error messages.
    const ProjectState back = cobalt::host::decodeStateFile(file, kClass, "x");
    EXPECT_EQ(back.component, sampleState().component);
    EXPECT_EQ(back.controller, sampleState().controller);
    EXPECT_TRUE(back.hasController);
}

TEST(StateFile, BareComponentChunkIsTakenAsIs) {
    // These bytes lack the VST3 magic, so they are taken whole as component state, with no
    // controller.
    const std::vector<std::uint8_t> chunk(834, 3);
    const ProjectState state = cobalt::host::decodeStateFile(chunk, kClass, "x");
    EXPECT_EQ(state.component, chunk);
    EXPECT_FALSE(state.hasController);
}

TEST(StateFile, DamagedOrForeignFilesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = cobalt::host::encodePresetFile(kClass, sampleState());
    struct Row {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    std::vector<Row> rows;
    // The three cuts end inside the header, inside the component data (well before 885), and
    // inside the last list entry.
    rows.push_back({"header only", {good.begin(), good.begin() + 20}, "damaged"});
    rows.push_back({"cut before the list", {good.begin(), good.begin() + 100}, "damaged"});
    rows.push_back({"cut inside the list", {good.begin(), good.end() - 5}, "damaged"});
    std::vector<std::uint8_t> hugeChunk = good;
    // The last 20-byte entry belongs to the controller chunk; these bytes make its size reach far
    // beyond the 933-byte file.
    hugeChunk.at(good.size() - 20 + 12) = 0xFF;  // the controller chunk's size
    hugeChunk.at(good.size() - 20 + 17) = 0x7F;
    rows.push_back({"chunk past the end", hugeChunk, "damaged"});
    std::vector<std::uint8_t> negativeCount = good;
    // Byte 7 of the list is the top byte of the low-byte-first count after the tag, so 0x80 sets
    // its sign bit.
    negativeCount.at(48 + 837 + 7) = 0x80;
    rows.push_back({"negative entry count", negativeCount, "damaged"});
    std::vector<std::uint8_t> noComponent = good;
    // Byte 8 is the first byte of the first entry's id, so the component chunk can no longer be
    // found.
    noComponent.at(48 + 837 + 8) = 'X';
    rows.push_back({"no component chunk", noComponent, "no component state"});
    // A well-formed file is still refused when its class id is not kClass.
    rows.push_back({"another class", cobalt::host::encodePresetFile(kOtherClass, sampleState()), "another plug-in"});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            cobalt::host::decodeStateFile(row.bytes, kClass, "song.vstpreset");
            // Reached only if decoding threw nothing.
            ADD_FAILURE() << "accepted";
        } catch (const HostError& error) {
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos) << error.what();
            EXPECT_NE(std::string(error.what()).find("song.vstpreset"), std::string::npos) << error.what();
        }
    }
}

TEST(StateFile, AtomicWriteReplacesTheFileOrLeavesItAlone) {
    // The process id keeps concurrent runs of this test from sharing one folder.
    const fs::path folder = fs::path(::testing::TempDir()) / ("statefile-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path path = folder / "song.vstpreset";
    std::string error;
    ASSERT_TRUE(cobalt::host::writeFileAtomically(path.string(), {1, 2, 3}, error)) << error;
    ASSERT_TRUE(cobalt::host::writeFileAtomically(path.string(), {4, 5}, error)) << error;
    std::ifstream in(path, std::ios::binary);
    // The shorter second write leaves none of the first file's third byte behind.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("\x04\x05"));
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::others_read, fs::perms::others_read);

    // A path whose folder is a file: nothing can be written, and the message says why.
    EXPECT_FALSE(cobalt::host::writeFileAtomically((path / "inner").string(), {1}, error));
    EXPECT_FALSE(error.empty());
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file may be left behind";
    fs::remove_all(folder);
}

}  // namespace
