// jalv plays the LV2 build live on a private JACK dummy server: the console host (no user
// interface) with sound through it, and jalv's Qt host showing the editor in its window (under Xvfb).
#include "tests/host/JackTestRig.h"
#include "tests/support/ImpulseFiles.h"
#include "tests/support/Process.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>
#include <jack/jack.h>

#include <chrono>
#include <cmath>
#include <regex>
#include <thread>

namespace {

/// Connects two ports on `server` through a client of the test's own; false after a few seconds
/// (while the ports do not exist yet).
bool connectPorts(const std::string& server, const std::vector<std::pair<std::string, std::string>>& pairs) {
    jack_status_t status{};
    jack_client_t* client = jack_client_open(
        "lv2-patchbay", static_cast<jack_options_t>(JackNoStartServer | JackServerName), &status, server.c_str());
    if (!client) return false;
    bool connected = false;
    for (int attempt = 0; attempt < 100 && !connected; ++attempt) {
        connected = true;
        for (const auto& [from, to] : pairs) {
            const int result = jack_connect(client, from.c_str(), to.c_str());
            connected = connected && (result == 0 || result == EEXIST);
        }
        if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    jack_client_close(client);
    return connected;
}

TEST(LV2Jalv, PlaysLiveOnADummyServer) {
    if (!COBALT_LV2_FOREIGN_HOSTS) GTEST_SKIP() << "a sanitizer build's module loads only into hosts built with it";
    const auto scratch = impulsefiles::scratchFolder("lv2-jalv");
    jacktest::Server server(scratch, 48000, 256);
    ASSERT_TRUE(server.ok()) << server.log();
    jacktest::PlayRecordRig rig(server.name(), "lv2rig", 2);
    ASSERT_TRUE(rig.ok());
    testprocess::Child jalv("/usr/bin/jalv", {"-n", "cobaltine", "-x", "-c", "Gain=0.5", COBALT_LV2_URI}, scratch,
                            {server.environment(), "LV2_PATH=" COBALT_LV2_PATH});
    ASSERT_TRUE(connectPorts(server.name(), {{rig.playerPort(0), "cobaltine:in_l"},
                                             {rig.playerPort(1), "cobaltine:in_r"},
                                             {"cobaltine:out_l", rig.recorderPort(0)},
                                             {"cobaltine:out_r", rig.recorderPort(1)}}))
        << jalv.outputSoFar();
    ASSERT_TRUE(rig.waitForConnections(10.0));

    const auto note = signals::guitarRiff(48000, 1.0, 0.5, 1);
    const std::vector<float> tone(note.begin(), note.end());
    rig.play({tone, tone}, tone.size());
    ASSERT_TRUE(rig.waitForRecording(20.0));
    double energy = 0.0;
    for (const auto& channel : rig.recording())
        for (const float sample : channel) {
            ASSERT_TRUE(std::isfinite(sample));
            energy += static_cast<double>(sample) * sample;
        }
    EXPECT_GT(energy, 1.0);  // the amplifier's sound, not silence

    jalv.closeInput();
    jalv.signal(SIGTERM);
    const testprocess::Outcome outcome = jalv.wait(10.0);
    EXPECT_EQ(outcome.err.find("rror"), std::string::npos) << outcome.err;
}

/// Whether the window tree holds a window without a name (the editor's own) of at least 600 x 400
/// inside a window of jalv's.
bool editorWindowShown(const std::filesystem::path& scratch) {
    const testprocess::Outcome tree = testprocess::run("/usr/bin/xwininfo", {"-root", "-tree"}, scratch);
    if (tree.out.find("jalv.qt5") == std::string::npos) return false;
    static const std::regex unnamed(R"(\(has no name\): \(\)\s+(\d+)x(\d+)\+)");
    for (std::sregex_iterator match(tree.out.begin(), tree.out.end(), unnamed), end; match != end; ++match)
        if (std::stoi((*match)[1]) >= 600 && std::stoi((*match)[2]) >= 400) return true;
    return false;
}

TEST(LV2Jalv, ShowsTheEditorInJalvsWindow) {
    if (!COBALT_LV2_FOREIGN_HOSTS) GTEST_SKIP() << "a sanitizer build's module loads only into hosts built with it";
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    const auto scratch = impulsefiles::scratchFolder("lv2-jalv-ui");
    jacktest::Server server(scratch, 48000, 256);
    ASSERT_TRUE(server.ok()) << server.log();
    testprocess::Child jalv("/usr/bin/jalv.qt5", {"-s", COBALT_LV2_URI}, scratch,
                            {server.environment(), "LV2_PATH=" COBALT_LV2_PATH, "QT_QPA_PLATFORM=xcb"});
    bool shown = false;
    for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = editorWindowShown(scratch);
    }
    EXPECT_TRUE(shown) << jalv.outputSoFar();
    jalv.signal(SIGTERM);
    const testprocess::Outcome outcome = jalv.wait(10.0);
    EXPECT_EQ(outcome.err.find("rror"), std::string::npos) << outcome.err;
}

}  // namespace
