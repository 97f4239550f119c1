// Speaker arrangements and bare channel counts to channel-format codes.
#include "vst3/ChannelFormats.h"

#include <gtest/gtest.h>

namespace {

// Each row pairs an arrangement bitmask with the code expected for it. The last three rows, an
// empty mask among them, all expect 0.
TEST(ChannelFormats, ArrangementsConvertToTheirCodes) {
    struct Row {
        std::uint64_t arrangement;
        ChannelFormat code;
    };
    const Row rows[] = {{0x80000, 1}, {3, 2},    {7, 3},      {15, 4},    {51, 5},   {55, 6},    {63, 7},
                        {1587, 8},    {1595, 9}, {247, 10},   {1591, 11}, {255, 12}, {1599, 13}, {6442451007ull, 14},
                        {0, 0},       {1, 0},    {0x80001, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.arrangement);
        EXPECT_EQ(channelFormatForArrangement(row.arrangement), row.code);
    }
}

TEST(ChannelFormats, ChannelCountsConvertToTheirCodes) {
    // Indexed by channel count, so expected[4] is the code for four channels. The codes skip
    // values, so a code is not the count itself.
    const ChannelFormat expected[] = {0, 1, 2, 3, 5, 6, 7, 9, 13, 15, 17, 19, 22, 24, 25};
    for (std::uint32_t count = 0; count <= 14; ++count) {
        SCOPED_TRACE(count);
        EXPECT_EQ(channelFormatForCount(count), expected[count]);
    }
    // Past the table, 24 channels still has a code, while 15 and 23 answer 0.
    EXPECT_EQ(channelFormatForCount(24), 26u);
    EXPECT_EQ(channelFormatForCount(15), 0u);
    EXPECT_EQ(channelFormatForCount(23), 0u);
}

}  // namespace
