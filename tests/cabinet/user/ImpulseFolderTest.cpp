// Previous and next through a folder of impulse files: name order, audio files only, stopping at
// the ends, and a sensible step from a file that has gone.
#include "cabinet/user/ImpulseFolder.h"

#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(ImpulseFolder, StepsThroughTheAudioFilesInNameOrder) {
    const fs::path folder = impulsefiles::scratchFolder("cobalt-impulse-folder");
    for (const char* name : {"b 4x12.wav", "A 2x12.flac", "c.AIFF", "notes.txt", "d.ogg"})
        std::ofstream(folder / name) << "x";
    fs::create_directory(folder / "e.wav");  // a folder, not a file
    auto at = [&](const char* name) { return (folder / name).string(); };

    EXPECT_EQ(audioFilesBeside(at("c.AIFF")),
              (std::vector<std::string>{at("A 2x12.flac"), at("b 4x12.wav"), at("c.AIFF"), at("d.ogg")}));
    struct Case {
        const char* from;
        int direction;
        std::vector<std::string> ahead;
    };
    const Case cases[] = {
        {"b 4x12.wav", 1, {"c.AIFF", "d.ogg"}},
        {"b 4x12.wav", -1, {"A 2x12.flac"}},
        {"d.ogg", 1, {}},
        {"A 2x12.flac", -1, {}},
        {"bb gone.wav", 1, {"c.AIFF", "d.ogg"}},
        {"bb gone.wav", -1, {"b 4x12.wav", "A 2x12.flac"}},
        {"zz gone.wav", 1, {}},
        {"zz gone.wav", -1, {"d.ogg", "c.AIFF", "b 4x12.wav", "A 2x12.flac"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " " + std::to_string(c.direction));
        std::vector<std::string> expected;
        for (const std::string& name : c.ahead) expected.push_back(at(name.c_str()));
        EXPECT_EQ(audioFilesAhead(at(c.from), c.direction), expected);
    }
    EXPECT_EQ(audioFilesAhead((folder / "missing-folder" / "x.wav").string(), 1), std::vector<std::string>{});
    fs::remove_all(folder);
}

}  // namespace
