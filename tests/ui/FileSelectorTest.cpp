// The save dialog runs "zenity" from PATH; a stand-in script shows what it was asked and answers.
#include "ui/FileSelector.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace VSTGUI;

// Gives each test its own folder at the front of PATH, so a zenity script installed there is found
// before any other. TearDown restores PATH and deletes the script, the recorded arguments and the
// folder.
class FakeZenity : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per test and process: ctest runs the tests in parallel.
        folder = ::testing::TempDir() + "cobalt-fake-zenity-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + std::to_string(getpid());
        mkdir(folder.c_str(), 0755);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (folder + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        std::remove((folder + "/zenity").c_str());
        std::remove((folder + "/arguments").c_str());
        rmdir(folder.c_str());
    }
    /// Installs a zenity that records its arguments, prints `output` and exits with `status`.
    void install(const std::string& output, int status) {
        const std::string script = folder + "/zenity";
        std::ofstream file(script);
        // The script writes each argument on its own line to the "arguments" file, prints `output`
        // with nothing appended, and exits with `status`. Because `output` is placed inside single
        // quotes, it must not contain one.
        file << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << folder << "/arguments'\n"
             << "printf '%s' '" << output << "'\nexit " << status << "\n";
        file.close();
        chmod(script.c_str(), 0755);
    }
    std::string arguments() const {
        std::ifstream file(folder + "/arguments");
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::string folder;
    std::string oldPath;
};

TEST_F(FakeZenity, ReportsTheChosenPathOrNoneWhenCancelled) {
    struct Row {
        const char* name;
        std::string output;
        int status;
        bool chosen;
        std::string path;
    };
    // Only exit status 0 with non-empty output counts as chosen, and the trailing newline is
    // stripped from the path. Status 1, an empty answer, or a nonzero status with a path all give
    // no selection.
    const Row rows[] = {
        {"saved", "/home/me/My Tone.txt\n", 0, true, "/home/me/My Tone.txt"},
        {"cancelled", "", 1, false, ""},
        {"closed with no answer", "", 0, false, ""},
        {"failed", "/home/me/x.txt\n", 5, false, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        install(row.output, row.status);
        auto selector = owned(CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile));
        selector->setTitle("Save Preset File");
        selector->setDefaultSaveName("Preset_X.txt");
        EXPECT_EQ(selector->runModal(), row.chosen);
        EXPECT_EQ(selector->getNumSelectedFiles(), row.chosen ? 1u : 0u);
        // getSelectedFile(0) is null when nothing was chosen, so the empty string stands for
        // "none".
        EXPECT_EQ(selector->getSelectedFile(0) ? std::string(selector->getSelectedFile(0)) : std::string(), row.path);
        // Each argument arrives whole: no shell split the title at its blanks.
        EXPECT_EQ(arguments(), "--file-selection\n--save\n--title=Save Preset File\n--filename=Preset_X.txt\n");
    }
}

TEST_F(FakeZenity, AMissingProgramIsACancel) {
    // PATH now holds only the test folder, and no script was installed in it, so zenity cannot be
    // found. runModal reports that as a cancel.
    setenv("PATH", folder.c_str(), 1);
    auto selector = owned(CNewFileSelector::create(nullptr, CNewFileSelector::kSelectSaveFile));
    EXPECT_FALSE(selector->runModal());
    EXPECT_EQ(selector->getSelectedFile(0), nullptr);
}

}  // namespace
