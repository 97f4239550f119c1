// The memory stream the LV2 binding saves and restores the project state through: reads run to the
// end of its block and report short, writes append, and a reading stream takes no writes.
#include "shell/ByteStream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using cobalt::shell::MemoryByteStream;

TEST(MemoryByteStream, ReadsRunThroughTheBlockAndReportWhatArrived) {
    const std::uint8_t source[5] = {1, 2, 3, 4, 5};
    MemoryByteStream stream(source, sizeof source);
    struct Row {
        std::uint32_t count;
        std::uint32_t got;
        std::vector<std::uint8_t> bytes;
    };
    const Row rows[] = {{2, 2, {1, 2}}, {0, 0, {}}, {2, 2, {3, 4}}, {4, 1, {5}}, {3, 0, {}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "read " << row.count << " expecting " << row.got);
        std::vector<std::uint8_t> buffer(row.count, 0xEE);
        std::uint32_t got = 99;
        EXPECT_TRUE(stream.read(buffer.data(), row.count, got));
        EXPECT_EQ(got, row.got);
        buffer.resize(got);
        EXPECT_EQ(buffer, row.bytes);
    }
    std::uint32_t written = 99;
    EXPECT_FALSE(stream.write(source, 1, written));
    EXPECT_EQ(written, 0u);
}

TEST(MemoryByteStream, WritesAppendAndAnEmptyBlockReadsNothing) {
    MemoryByteStream stream;
    const std::uint8_t first[3] = {9, 8, 7};
    const std::uint8_t second[1] = {6};
    std::uint32_t written = 0;
    EXPECT_TRUE(stream.write(first, 3, written));
    EXPECT_EQ(written, 3u);
    EXPECT_TRUE(stream.write(second, 1, written));
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{9, 8, 7, 6}));

    MemoryByteStream empty(nullptr, 16);
    std::uint8_t buffer[4] = {};
    std::uint32_t got = 99;
    EXPECT_TRUE(empty.read(buffer, 4, got));
    EXPECT_EQ(got, 0u);
}

}  // namespace
