// Previous and next through a folder of impulse files, as the editor's "<" and ">" ask the core:
// files that fail to load are passed over and named, and the ends of the folder stop the stepping.
#include "tests/core/CoreRig.h"

#include "tests/support/ImpulseFiles.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

TEST(UserCabinetStep, SkipsFilesThatFailAndStopsAtTheFoldersEnds) {
    const fs::path folder = impulsefiles::scratchFolder("cobalt-user-cabinet-step");
    for (const char* name : {"a.wav", "c.wav", "f.wav"})
        ASSERT_TRUE(impulsefiles::write(folder / name, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                                        {impulsefiles::cabinetLike(480, 48000)}));
    ASSERT_TRUE(impulsefiles::write(folder / "b silent.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000,
                                    {std::vector<double>(100, 0.0)}));
    std::ofstream(folder / "d notes.wav") << "not audio";
    std::ofstream(folder / "e notes.wav") << "not audio either";

    CoreRig rig;
    PluginCore& core = *rig.core;
    ASSERT_EQ(core.loadCabinetImpulse(0, (folder / "a.wav").string()), "");
    struct Row {
        int direction;
        const char* answer;   ///< what the step returns (empty: it loaded a file)
        const char* name;     ///< the side's impulse after it
        const char* message;  ///< the start of the side's message after it
    };
    const Row rows[] = {
        {-1, "First audio file of the folder", "a.wav", "First audio file of the folder"},
        {1, "", "c.wav", "Skipped b silent.wav: silent"},
        {1, "", "f.wav", "Skipped d notes.wav: not an audio file this plug-in reads"},
        {1, "Last audio file of the folder", "f.wav", "Last audio file of the folder"},
        {-1, "", "c.wav", "Skipped e notes.wav: not an audio file this plug-in reads"},
        {-1, "", "a.wav", "Skipped b silent.wav"},
    };
    int step = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(step++);
        EXPECT_EQ(core.stepCabinetImpulse(0, row.direction), row.answer);
        const CabinetImpulseView view = core.cabinetImpulseView(0);
        EXPECT_EQ(view.name, row.name);
        EXPECT_EQ(view.message.rfind(row.message, 0), 0u) << view.message;
    }
    // Both bad files between c and f are named.
    core.loadCabinetImpulse(0, (folder / "c.wav").string());
    core.stepCabinetImpulse(0, 1);
    EXPECT_NE(core.cabinetImpulseView(0).message.find("; e notes.wav: not an audio file"), std::string::npos)
        << core.cabinetImpulseView(0).message;
    fs::remove_all(folder);
}

}  // namespace
