// Shortening a line in the middle: the whole text when it fits, else its start and end around "…",
// keeping a file name's extension, cut only between whole characters.
#include "ui/ShortenedLabel.h"

#include <gtest/gtest.h>

namespace {

using namespace VSTGUI;

/// One unit per character (UTF-8 continuation bytes count nothing).
CCoord characters(const std::string& text) {
    CCoord count = 0.;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) count += 1.;
    return count;
}

TEST(MiddleEllipsis, KeepsTheStartAndTheExtensionAndFitsTheRoom) {
    struct Row {
        std::string text;
        CCoord room;
        std::string shown;
    };
    const Row rows[] = {
        {"short.wav", 20., "short.wav"},
        {"exactly10!", 10., "exactly10!"},
        {"Royer R121 + SM57 blend.wav", 16.,
         "Royer \xE2\x80\xA6"
         "blend.wav"},
        {"Royer R121 + SM57 blend.wav", 12.,
         "Roye\xE2\x80\xA6"
         "end.wav"},
        {"no extension at all here", 11., "no ex\xE2\x80\xA6 here"},
        {"a.very.long.name.flac", 9.,
         "a.\xE2\x80\xA6"
         "e.flac"},
        {"Kl\xC3\xA4nge \xC3\xBC"
         "ber alles.wav",
         12., "Kl\xC3\xA4n\xE2\x80\xA6les.wav"},
        {"tiny room.wav", 3., "\xE2\x80\xA6.wav"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " in " + std::to_string(row.room));
        const std::string shown = middleEllipsis(row.text, row.room, characters);
        EXPECT_EQ(shown, row.shown);
        // Only the ellipsis and the extension may overflow a room too small for them.
        if (characters(shown) > 5.) {
            EXPECT_LE(characters(shown), row.room);
        }
    }
}

}  // namespace
