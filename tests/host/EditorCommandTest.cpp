// `cobalt-host editor` as a user runs it under an X display: the size of its screenshots at a stored
// "Scale GUI", after a host change of it and at a HiDPI content scale; and, as strict as the
// strictest hosts, a failure for views that break the VST3 view contract (the probe plug-ins); the
// log of the plug-in's component-handler calls.
#include "tests/support/EditLog.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testprocess::Outcome;

class EditorCommand : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(::testing::TempDir()) /
                 ("cobalt-editor-" + std::string(test->name()) + "-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    Outcome run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), "editor");
        return testprocess::run(COBALT_HOST, arguments, folder);
    }
    std::string screenshot() const { return (folder / "editor.png").string(); }

    fs::path folder;
};

std::string probe(const std::string& name) { return std::string(COBALT_PROBES) + "/" + name + ".vst3"; }

/// Width and height of a PNG file, (0, 0) when it cannot be read.
std::pair<int, int> pictureSize(const std::string& path) {
    cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
    std::pair<int, int> size{0, 0};
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS)
        size = {cairo_image_surface_get_width(image), cairo_image_surface_get_height(image)};
    cairo_surface_destroy(image);
    return size;
}

TEST_F(EditorCommand, ScreenshotsHaveTheSizeOfGuiSizeAndOfTheContentScale) {
    struct Row {
        const char* what;
        std::vector<std::string> options;
        int width, height;
    };
    const Row rows[] = {
        {"stored Large, default page", {"--set", "Scale GUI=Large"}, 1112, 656},
        {"changed by the host while open", {"--change", "Scale GUI=Large"}, 1112, 656},
        {"content scale 2", {"--scale", "2"}, 1780, 1050},
        {"Large at content scale 1.5", {"--set", "Scale GUI=Large", "--scale", "1.5"}, 1668, 984},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        std::vector<std::string> arguments{COBALT_BUNDLE, "--screenshot", screenshot()};
        arguments.insert(arguments.end(), row.options.begin(), row.options.end());
        const Outcome outcome = run(arguments);
        ASSERT_EQ(outcome.status, 0) << outcome.err;
        // No error and no note (a sanitizer build may still report its leak suppressions there).
        EXPECT_EQ(outcome.err.find("cobalt-host"), std::string::npos) << outcome.err;
        EXPECT_EQ(pictureSize(screenshot()), std::make_pair(row.width, row.height));
    }
}

TEST_F(EditorCommand, LogEditsWritesALinePerComponentHandlerCall) {
    // The host moves the cabinet mode while the editor is open: the latency changes, and the plug-in
    // tells the host with restartComponent(kLatencyChanged = 8) from its user-interface thread.
    const std::string log = (folder / "edits.log").string();
    const Outcome outcome = run({COBALT_BUNDLE, "--log-edits", log, "--change", "ToneMode=ZLCrude", "--change",
                                 "ToneMode=Norm", "--after", "2500"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const auto lines = editlog::lines(testprocess::readText(log));
    ASSERT_FALSE(lines.empty());
    for (const std::string& line : lines) EXPECT_EQ(line, "restartComponent 8");

    const std::string unwritable = (folder / "no-such-folder" / "edits.log").string();
    const Outcome refused = run({COBALT_BUNDLE, "--log-edits", unwritable, "--after", "100"});
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(refused.err.find("cannot write the edit log"), std::string::npos) << refused.err;
}

TEST_F(EditorCommand, FailsAViewThatBreaksTheViewContract) {
    struct Row {
        const char* bundle;
        const char* says;  ///< part of the message; empty for the clean probe
    };
    const Row rows[] = {
        {"ValidationProbe", ""},
        {"ProbeNoXEmbed", "carries no _XEMBED_INFO"},
        {"ProbeEarlySize", "getSize answered 600x400 before onSize"},
        {"ProbeEarlyWindow", "resized its window to 600x400 before the host agreed"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bundle);
        // The probes open at "Normal" (450 x 300); the host makes them "Large".
        const Outcome outcome = run({probe(row.bundle), "--change", "Scale GUI=Large", "--after", "1200"});
        if (*row.says == '\0') {
            EXPECT_EQ(outcome.status, 0) << outcome.err;
            continue;
        }
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.err.find("breaks the VST3 view contract"), std::string::npos) << outcome.err;
        EXPECT_NE(outcome.err.find(row.says), std::string::npos) << outcome.err;
    }
}

TEST_F(EditorCommand, RefusesScaleFactorsNoScreenHas) {
    for (const char* factor : {"0", "-1", "100", "two", ""}) {
        SCOPED_TRACE(factor);
        const Outcome outcome = run({COBALT_BUNDLE, "--scale", factor});
        EXPECT_NE(outcome.status, 0);
        EXPECT_NE(outcome.err.find("--scale"), std::string::npos) << outcome.err;
    }
}

}  // namespace
