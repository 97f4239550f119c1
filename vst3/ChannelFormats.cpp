#include "vst3/ChannelFormats.h"

#include <iterator>

namespace {

struct FormatRow {
    ChannelFormat code;
    std::uint32_t channels;
    std::uint64_t arrangement;  ///< 0: no arrangement converts to this code
    bool fromCount;             ///< whether a bare channel count converts to this code
};

// Code, channel count, the speaker arrangement that converts to it, whether the count converts to it.
constexpr FormatRow formatTable[] = {
    {1, 1, 0x80000, true},          // Mono
    {2, 2, 3, true},                // Stereo
    {3, 3, 7, true},                // LRC
    {4, 4, 15, false},              // LRC+LFE
    {5, 4, 51, true},               // Quadro
    {6, 5, 55, true},               // 5.0
    {7, 6, 63, true},               // 5.1
    {8, 6, 1587, false},            // 6.0 Music
    {9, 7, 1595, true},             // 6.1 Music
    {10, 7, 247, false},            // 7.0 SDDS
    {11, 7, 1591, false},           // 7.0
    {12, 8, 255, false},            // 7.1 SDDS
    {13, 8, 1599, true},            // 7.1
    {14, 8, 6442451007ull, false},  // 7.1 Proximity
    {15, 9, 0, true},
    {16, 9, 0, false},
    {17, 10, 0, true},
    {18, 10, 0, false},
    {19, 11, 0, true},
    {20, 12, 0, false},
    {21, 0, 0, false},
    {22, 12, 0, true},
    {23, 13, 0, false},
    {24, 13, 0, true},
    {25, 14, 0, true},
    {26, 24, 0, true},
};

}  // namespace

ChannelFormat channelFormatForArrangement(std::uint64_t arrangement) {
    if (arrangement == 0) return channelFormat::none;
    for (const FormatRow& row : formatTable)
        if (row.arrangement == arrangement) return row.code;
    return channelFormat::none;
}

ChannelFormat channelFormatForCount(std::uint32_t channelCount) {
    for (const FormatRow& row : formatTable)
        if (row.fromCount && row.channels == channelCount) return row.code;
    return channelFormat::none;
}

std::uint32_t channelCountOfFormat(ChannelFormat format) {
    for (const FormatRow& row : formatTable)
        if (row.code == format) return row.channels;
    return 0;
}
