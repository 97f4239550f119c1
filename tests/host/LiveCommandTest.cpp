// cobalt-host live on a real JACK server: each test starts its own `jackd -d dummy` (48 kHz, 128-frame
// periods) under a name of its own and stops it at the end, also when the test fails. Test clients
// play known signals into the live client and record what it sends out.
#include "host/AudioFile.h"
#include "tests/host/JackTestRig.h"
#include "tests/support/Process.h"
#include "tools/signals/Signals.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testprocess::Outcome;

// The Server's default rate; both the offline WAV and the signal lengths are built on it.
constexpr double kRate = 48000.0;
// The amplifier's bias settles to an exact fixed point within two seconds of silence (the render
// battery's lead-ins show it): both runs start the signal after longer than that, so the plug-in is
// in the same state at the signal's first frame however long the live client ran before.
constexpr double kLeadInSeconds = 3.0;

// The same settings go to render and to live, so both process the signal with identical
// parameters.
const std::vector<std::string> kSettings = {"--set", "Gain=0.4", "--set", "ToneL=BR70", "--set", "Bass=0.8"};

std::vector<std::vector<float>> guitarAndNoise(double seconds) {
    // Channel 0 gets the riff and channel 1 gets noise of the same length, converted to float as
    // the rig and the WAV writer use.
    const std::vector<double> riff = signals::guitarRiff(kRate, seconds, 0.5, 3);
    const std::vector<double> noise = signals::noise(riff.size(), 77, 0.3);
    return {std::vector<float>(riff.begin(), riff.end()), std::vector<float>(noise.begin(), noise.end())};
}

/// The component chunk inside a preset file written by `live --state`.
std::vector<std::uint8_t> componentChunk(const std::vector<std::uint8_t>& file) {
    // Reads the VST3 preset layout: a 48-byte header beginning "VST3", with the chunk list's
    // offset in its last 8 bytes. The list holds "List", a 4-byte entry count, then 20-byte
    // entries of a 4-byte id, an 8-byte offset and an 8-byte size. An empty result (a short file,
    // a wrong magic or no "Comp" entry) makes the size assertions below fail.
    if (file.size() < 48 || std::memcmp(file.data(), "VST3", 4) != 0) return {};
    std::uint64_t list = 0;
    // Builds the 64-bit list offset from bytes 40 to 47, least significant first.
    for (int i = 0; i < 8; ++i) list |= static_cast<std::uint64_t>(file[static_cast<size_t>(40 + i)]) << (8 * i);
    // The list's id and its entry count, 8 bytes, must lie inside the file.
    if (list + 8 > file.size()) return {};
    std::uint32_t count = 0;
    // The count and the entry fields are copied in host byte order, which matches the file's
    // little-endian values on a little-endian machine.
    std::memcpy(&count, file.data() + list + 4, 4);
    for (std::uint32_t e = 0; e < count; ++e) {
        const std::uint8_t* entry = file.data() + list + 8 + 20 * e;
        if (std::memcmp(entry, "Comp", 4) != 0) continue;
        std::uint64_t offset = 0;
        std::uint64_t size = 0;
        std::memcpy(&offset, entry + 4, 8);
        std::memcpy(&size, entry + 12, 8);
        return {file.begin() + static_cast<std::ptrdiff_t>(offset),
                file.begin() + static_cast<std::ptrdiff_t>(offset + size)};
    }
    return {};
}

double chunkValue(const std::vector<std::uint8_t>& chunk, int position) {
    double value = 0.0;
    // Skips the chunk's first 8 bytes, then takes consecutive doubles: position 1 starts at byte
    // 16. The tests read Bass at 1, ToneL at 93, and positions 0 and 36 for Volume and VintMod.
    std::memcpy(&value, chunk.data() + 8 + 8 * position, sizeof(value));
    return value;
}

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    const std::string text = testprocess::readText(path);
    return {text.begin(), text.end()};
}

bool waitForText(const testprocess::Child& child, const std::string& text, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Polls the child's output so far every 20 ms; on a timeout the output remains available for
    // the failure message.
    while (child.outputSoFar().find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class LiveCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = test->name();
        // A '/' in a test name would make a nested path, so each one becomes '_'.
        for (char& c : name)
            if (c == '/') c = '_';
        // The pid keeps test processes that run at once in separate folders.
        folder = fs::path(::testing::TempDir()) / ("cobalt-live-" + name + "-" + std::to_string(getpid()));
        // Clears anything left by an earlier run that had the same name and pid.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path file(const std::string& name) const { return folder / name; }

    /// `cobalt-host live` on `server`, without the editor, started beside the test.
    std::unique_ptr<testprocess::Child> startLive(const jacktest::Server& server, std::vector<std::string> extra) {
        // Fixed client name "amp" and no editor; the test's options follow. The
        // JACK_DEFAULT_SERVER entry points the child at the test's own server. The child starts
        // beside the test, which must end it.
        std::vector<std::string> arguments = {"live", COBALT_BUNDLE, "--no-editor", "--client-name", "amp"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<testprocess::Child>(COBALT_HOST, arguments, folder,
                                                    std::vector<std::string>{server.environment()});
    }

    // Blocks until the child ends, waiting up to 60 s. The environment is a plain string, so a
    // caller could point the run at any server.
    Outcome runLive(const std::string& environment, const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {"live", COBALT_BUNDLE, "--no-editor", "--client-name", "amp"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        testprocess::Child child(COBALT_HOST, arguments, folder, {environment});
        return child.wait(60.0);
    }

    fs::path folder;
};

// The recording through a running live client equals an offline render of the same signal, with the
// same settings and block size, sample for sample; also after the server changed its period size.
TEST_F(LiveCommand, RecordingEqualsOfflineRenderSampleForSample) {
    struct Row {
        const char* name;
        int changedPeriod;  ///< 0: the server keeps 128 frames
    };
    // Each row builds its own offline render, server, rig and live client.
    for (const Row& row : {Row{"128-frame periods", 0}, Row{"periods changed to 256 while running", 256}}) {
        SCOPED_TRACE(row.name);
        // The period is both the render's block size and the server's period, so offline blocks
        // match live cycles.
        const int period = row.changedPeriod ? row.changedPeriod : 128;
        const std::vector<std::vector<float>> signal = guitarAndNoise(2.0);

        // Offline: the lead-in silence and the signal, in blocks of the server's period.
        const auto leadIn = static_cast<size_t>(kLeadInSeconds * kRate);
        // The offline input is kLeadInSeconds of silence, 3.0 × 48000 = 144000 frames, followed by
        // the signal. Frame i of the live recording is compared with frame 144000 + i of the
        // render.
        cobalt::host::Audio input;
        input.sampleRate = kRate;
        for (const auto& channel : signal) {
            std::vector<float> padded(leadIn, 0.0f);
            padded.insert(padded.end(), channel.begin(), channel.end());
            input.channels.push_back(padded);
        }
        cobalt::host::writeWavFloat(file("in.wav").string(), input);
        // Without --block matching the period, the render would process in blocks of another size
        // from the live client's cycles.
        std::vector<std::string> render = {
            "render",  COBALT_BUNDLE,         "--in", file("in.wav").string(), "--out", file("offline.wav").string(),
            "--block", std::to_string(period)};
        render.insert(render.end(), kSettings.begin(), kSettings.end());
        const Outcome offline = testprocess::run(COBALT_HOST, render, folder);
        ASSERT_EQ(offline.status, 0) << offline.err;
        const cobalt::host::Audio expected = cobalt::host::readAudioFile(file("offline.wav").string());

        jacktest::Server server(folder);
        ASSERT_TRUE(server.ok()) << server.log();
        // Creates the clients "rig-player" and "rig-recorder", two ports each.
        jacktest::PlayRecordRig rig(server.name(), "rig", 2);
        ASSERT_TRUE(rig.ok());
        // Live reads from the player's outputs and writes to the recorder's inputs, one
        // comma-separated port per channel.
        std::vector<std::string> live = {"--connect-in", rig.playerPort(0) + "," + rig.playerPort(1), "--connect-out",
                                         rig.recorderPort(0) + "," + rig.recorderPort(1)};
        live.insert(live.end(), kSettings.begin(), kSettings.end());
        auto child = startLive(server, live);
        // The live client makes the connections; on a timeout the message shows its stderr after
        // waiting up to 1 s.
        ASSERT_TRUE(rig.waitForConnections(20.0)) << child->wait(1.0).err;
        if (row.changedPeriod) {
            // jack_bufsize runs through env so that it sees JACK_DEFAULT_SERVER and changes this
            // test's server. Waiting for live to print the new period ensures the change reached
            // the client before the lead-in starts.
            const Outcome changed = testprocess::run(
                "/usr/bin/env", {server.environment(), "jack_bufsize", std::to_string(period)}, folder);
            ASSERT_EQ(changed.status, 0) << changed.err;
            ASSERT_TRUE(waitForText(*child, std::to_string(period) + " frames per period", 10.0))
                << child->outputSoFar();
        }
        // The lead-in is measured from here, after any period change, so the plug-in has had the
        // same silence as the render's padding.
        std::this_thread::sleep_for(std::chrono::duration<double>(kLeadInSeconds));

        const size_t frames = signal.front().size();
        // The recording covers as many frames as the signal and starts in the cycle the player
        // starts.
        rig.play(signal, frames);
        ASSERT_TRUE(rig.waitForRecording(30.0)) << rig.recordedFrames() << " of " << frames;
        // SIGTERM is an orderly end: status 0 and a printed xrun count are expected.
        child->signal(SIGTERM);
        const Outcome outcome = child->wait(20.0);
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_NE(outcome.out.find("xruns: "), std::string::npos) << outcome.out;

        ASSERT_EQ(expected.channels.size(), 2u);
        for (size_t c = 0; c < 2; ++c) {
            SCOPED_TRACE("channel " + std::to_string(c));
            const std::vector<float>& recorded = rig.recording()[c];
            size_t mismatches = 0;
            // `first` stays at `frames` when nothing differs.
            size_t first = frames;
            for (size_t i = 0; i < frames; ++i) {
                // Exact float equality, as the test's name demands; no tolerance.
                if (recorded[i] != expected.channels[c][leadIn + i]) {
                    ++mismatches;
                    first = std::min(first, i);
                }
            }
            EXPECT_EQ(mismatches, 0u) << "first at frame " << first << " (rig saw " << rig.xruns() << " xruns)";
            double energy = 0.0;
            for (float sample : recorded) energy += static_cast<double>(sample) * sample;
            // Guards against a match of two silences, as when nothing reached the recorder.
            EXPECT_GT(energy, 1.0);  // the comparison is of sound, not of two silences
        }
    }
}

// An edit sent while playing reaches the processor through the queue: bypassing makes the output the input
// (in the zero-latency cabinet mode, where the bypassed signal is not delayed).
TEST_F(LiveCommand, EditWhilePlayingChangesTheOutput) {
    jacktest::Server server(folder);
    ASSERT_TRUE(server.ok()) << server.log();
    jacktest::PlayRecordRig rig(server.name(), "rig", 2);
    ASSERT_TRUE(rig.ok());
    // The zero-latency cabinet mode is chosen so that the bypassed output lines up with the input
    // frame for frame.
    auto child = startLive(server, {"--connect-in", rig.playerPort(0) + "," + rig.playerPort(1), "--connect-out",
                                    rig.recorderPort(0) + "," + rig.recorderPort(1), "--set", "ToneMode=ZLCrude"});
    ASSERT_TRUE(rig.waitForConnections(20.0)) << child->wait(1.0).err;

    // 4 s at 48 kHz is 192000 frames; the edit is sent once about a quarter, 48000 frames, has
    // been recorded.
    const std::vector<std::vector<float>> signal = guitarAndNoise(4.0);
    const size_t frames = signal.front().size();
    rig.play(signal, frames);
    while (rig.recordedFrames() < frames / 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const size_t sentAt = rig.recordedFrames();
    // The edit goes to the live client's standard input as a text command.
    child->send("set Bypass=1\n");
    ASSERT_TRUE(rig.waitForRecording(30.0));
    child->send("quit\n");
    const Outcome outcome = child->wait(20.0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;

    // Before the edit the amplifier shapes the sound; from some frame after it on, the output is the input.
    const std::vector<float>& recorded = rig.recording()[0];
    // Walks back from the end while both channels equal the input, stopping at the start of the
    // trailing run of equal frames. If every frame from 60000 on matches, bypassedFrom = 60000.
    size_t bypassedFrom = frames;
    while (bypassedFrom > 0 && recorded[bypassedFrom - 1] == signal[0][bypassedFrom - 1] &&
           rig.recording()[1][bypassedFrom - 1] == signal[1][bypassedFrom - 1])
        --bypassedFrom;
    // The edit cannot act before it was sent, and must act within half a second, 24000 frames.
    EXPECT_GE(bypassedFrom, sentAt);
    EXPECT_LT(bypassedFrom, sentAt + static_cast<size_t>(0.5 * kRate)) << "the edit took too long to arrive";
    // More than half of the frames before the edit must differ from the input, showing the
    // amplifier was shaping the sound before the bypass.
    size_t shaped = 0;
    for (size_t i = 0; i < sentAt; ++i) shaped += recorded[i] != signal[0][i];
    EXPECT_GT(shaped, sentAt / 2);
}

// Every way a run ends writes the state file, with an edit made while it ran.
TEST_F(LiveCommand, EveryEndWritesTheStateFile) {
    enum class End { serverStopped, serverKilled, terminated, interrupted, quit, timeUp };
    struct Row {
        const char* name;
        End end;
        int status;
    };
    // A run ended by its server exits with 3; every end the user chooses exits with 0.
    const Row rows[] = {
        {"server stopped", End::serverStopped, 3},
        {"server killed", End::serverKilled, 3},
        {"SIGTERM", End::terminated, 0},
        {"Ctrl-C", End::interrupted, 0},
        {"quit command", End::quit, 0},
        {"--seconds elapsed", End::timeUp, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const fs::path state = file("song.vstpreset");
        // Removing the old file makes the checks read this row's save.
        fs::remove(state);
        // Each row gets a fresh server, since two rows stop theirs.
        jacktest::Server server(folder);
        ASSERT_TRUE(server.ok()) << server.log();
        std::vector<std::string> extra = {"--state", state.string()};
        // Only this row passes --seconds; its switch case does nothing, and the child ends by
        // itself.
        if (row.end == End::timeUp) extra.insert(extra.end(), {"--seconds", "1.5"});
        auto child = startLive(server, extra);
        // "Stop with" shows the client is running; edits are sent only after it appears.
        ASSERT_TRUE(waitForText(*child, "Stop with", 20.0)) << child->wait(1.0).err;
        child->send("set Bass=0.8\nset ToneL=BR70\n");
        // 400 ms for the edits to be applied before the run is ended.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        switch (row.end) {
            case End::serverStopped:
                server.stop(SIGTERM);
                break;
            case End::serverKilled:
                server.stop(SIGKILL);
                break;
            case End::terminated:
                child->signal(SIGTERM);
                break;
            case End::interrupted:
                child->signal(SIGINT);
                break;
            case End::quit:
                child->send("quit\n");
                break;
            case End::timeUp:
                break;
        }
        const Outcome outcome = child->wait(20.0);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        // Only the rows whose server went away expect that reason on stderr.
        if (row.status == 3) {
            EXPECT_NE(outcome.err.find("JACK server went away"), std::string::npos) << outcome.err;
        }
        EXPECT_NE(outcome.out.find("state saved to"), std::string::npos) << outcome.out;
        const std::vector<std::uint8_t> chunk = componentChunk(readBytes(state));
        // 834 bytes is the component chunk's expected size for every end.
        ASSERT_EQ(chunk.size(), 834u);
        EXPECT_NEAR(chunkValue(chunk, 1), 0.8, 1e-6);  // Bass
        EXPECT_EQ(chunkValue(chunk, 93), 6.0);         // ToneL: BR70
    }
}

// A saved state comes back in the next run, and render reads the same file.
TEST_F(LiveCommand, StateFileCarriesSettingsToTheNextRunAndToRender) {
    jacktest::Server server(folder);
    ASSERT_TRUE(server.ok()) << server.log();
    const fs::path state = file("song.vstpreset");
    // The first run finds no state file, says so, and writes one at the end holding the two
    // settings.
    Outcome first = runLive(server.environment(), {"--state", state.string(), "--seconds", "0.5", "--set", "Volume=1.1",
                                                   "--set", "VintMod=Modern"});
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("does not exist yet"), std::string::npos);
    const std::vector<std::uint8_t> saved = readBytes(state);

    // The second run, without --set, loads the file and saves it back byte for byte unchanged.
    Outcome second = runLive(server.environment(), {"--state", state.string(), "--seconds", "0.5"});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(readBytes(state), saved);
    const std::vector<std::uint8_t> chunk = componentChunk(saved);
    ASSERT_EQ(chunk.size(), 834u);
    EXPECT_NEAR(chunkValue(chunk, 0), 1.1, 1e-6);
    EXPECT_EQ(chunkValue(chunk, 36), 3.0);

    cobalt::host::Audio silence;
    silence.sampleRate = kRate;
    // 4800 frames of stereo silence, a tenth of a second at 48 kHz.
    silence.channels.assign(2, std::vector<float>(4800, 0.0f));
    cobalt::host::writeWavFloat(file("in.wav").string(), silence);
    // render loads the preset with --state-in and writes its own state with --state-out.
    const Outcome render =
        testprocess::run(COBALT_HOST,
                         {"render", COBALT_BUNDLE, "--in", file("in.wav").string(), "--out", file("out.wav").string(),
                          "--state-in", state.string(), "--state-out", file("render.state").string()},
                         folder);
    ASSERT_EQ(render.status, 0) << render.err;
    // What render writes equals the component chunk alone, not the whole preset file.
    EXPECT_EQ(readBytes(file("render.state")), chunk);
}

TEST_F(LiveCommand, FailuresSayWhatAndKeepTheStateFile) {
    jacktest::Server server(folder);
    ASSERT_TRUE(server.ok()) << server.log();
    // A bundle folder whose shared object is plain text, so the plug-in cannot load.
    fs::create_directories(file("Broken.vst3/Contents/x86_64-linux"));
    std::ofstream(file("Broken.vst3/Contents/x86_64-linux/Broken.so")) << "not a shared object\n";
    // It begins with "VST3" but is far shorter than a preset header; the run must refuse it and
    // leave it untouched.
    const std::string damaged = "VST3 but nothing after it";
    std::ofstream(file("damaged.vstpreset")) << damaged;

    struct Row {
        const char* name;
        std::string environment;
        std::string bundle;
        std::vector<std::string> arguments;
        int status;
        const char* message;
    };
    const std::string bundle = COBALT_BUNDLE;
    const std::string env = server.environment();
    // No server runs under this name; the pid keeps it apart from other test processes.
    const std::string noServer = "JACK_DEFAULT_SERVER=cobalt-test-none-" + std::to_string(getpid());
    // Exit codes by kind of failure: 1 plug-in, parameter or client name, 2 command line, 3
    // server, 4 ports, 5 state file.
    const Row rows[] = {
        {"no server", noServer, bundle, {"--seconds", "1"}, 3, "no JACK server 'cobalt-test-none-"},
        {"no such port", env, bundle, {"--connect-in", "system:capture_9"}, 4, "no JACK port 'system:capture_9'"},
        {"source given as destination", env, bundle, {"--connect-out", "system:capture_1"}, 4, "is not a destination"},
        {"bundle that does not load", env, file("Broken.vst3").string(), {}, 1, "cannot load plug-in"},
        {"damaged state file", env, bundle, {"--state", file("damaged.vstpreset").string()}, 5, "damaged preset file"},
        {"state in a folder that does not exist",
         env,
         bundle,
         {"--state", file("gone/song.vstpreset").string()},
         5,
         "cannot save the state to"},
        {"state where no file can be written",
         env,
         bundle,
         {"--state", "/proc/song.vstpreset"},
         5,
         "'/proc' does not let files be written; nothing was played"},
        {"state that is a folder", env, bundle, {"--state", folder.string()}, 5, "it is a folder"},
        {"unknown parameter", env, bundle, {"--set", "Loudness=1"}, 1, "unknown parameter 'Loudness'"},
        {"unknown option", env, bundle, {"--loud"}, 2, "unknown option '--loud'"},
        {"client name JACK cannot take",
         env,
         bundle,
         {"--client-name", std::string(80, 'x')},
         1,
         "--client-name takes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // No --client-name is given here, except in the row that tests it.
        std::vector<std::string> arguments = {"live", row.bundle, "--no-editor"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        testprocess::Child child(COBALT_HOST, arguments, folder, {row.environment});
        const Outcome outcome = child.wait(30.0);
        EXPECT_EQ(outcome.status, row.status) << outcome.err;
        EXPECT_NE(outcome.err.find(row.message), std::string::npos) << outcome.err;
        EXPECT_EQ(outcome.err.find("Cannot connect"), std::string::npos) << "the JACK library's own noise";
        // The banner's absence shows each failure was refused before playing started.
        EXPECT_EQ(outcome.out.find("Stop with Ctrl-C"), std::string::npos) << "refused before playing";
    }
    // The failed save must not create the missing folder, and the damaged file must keep its
    // bytes.
    EXPECT_FALSE(fs::exists(file("gone")));
    EXPECT_EQ(testprocess::readText(file("damaged.vstpreset")), damaged);
}

// The printed round trip is the far ports' capture and playback latencies plus the plug-in's latency
// for the starting settings: the same for identical runs, 127 frames more in the "Norm" cabinet mode.
TEST_F(LiveCommand, PrintedRoundTripIsStableAndIncludesThePluginsLatency) {
    jacktest::Server server(folder);
    ASSERT_TRUE(server.ok()) << server.log();
    // Runs live for 0.2 s on the dummy driver's system ports and parses the number printed after
    // the label; -1 when the label is missing, which the EXPECT above has already reported.
    auto roundTrip = [&](const std::string& mode) {
        const Outcome outcome = runLive(server.environment(), {"--connect-in", "system:capture_1", "--connect-out",
                                                               "system:playback_1,system:playback_2", "--set",
                                                               "ToneMode=" + mode, "--seconds", "0.2"});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        const std::string label = "latency from input to output: ";
        const size_t at = outcome.out.find(label);
        EXPECT_NE(at, std::string::npos) << outcome.out;
        return at == std::string::npos ? -1L : std::stol(outcome.out.substr(at + label.size()));
    };
    const long first = roundTrip("ZLCrude");
    // At least 2 × 128 = 256 frames for 128-frame periods.
    EXPECT_GE(first, 2 * 128) << "a period to capture and at least one to play";
    for (int run = 0; run < 3; ++run) EXPECT_EQ(roundTrip("ZLCrude"), first);
    // The "Norm" mode adds 127 frames of plug-in latency to the same round trip.
    EXPECT_EQ(roundTrip("Norm"), first + 127);
}

// A state file that cannot be written is reported, and the old one stays as it was.
TEST_F(LiveCommand, FailedStateWriteKeepsTheOldFile) {
    jacktest::Server server(folder);
    ASSERT_TRUE(server.ok()) << server.log();
    const fs::path state = file("song.vstpreset");
    const Outcome first = runLive(server.environment(), {"--state", state.string(), "--seconds", "0.3"});
    ASSERT_EQ(first.status, 0) << first.err;
    const std::vector<std::uint8_t> old = readBytes(state);
    // The old state must be larger than the 512-byte limit below, or the limited run could write
    // it.
    ASSERT_GT(old.size(), 512u);

    // A file size limit of one block (512 bytes for the shell's ulimit) makes every write of a whole state fail.
    testprocess::Child limited("/bin/sh",
                               {"-c", "ulimit -f 1; exec \"$0\" \"$@\"", COBALT_HOST, "live", COBALT_BUNDLE,
                                "--no-editor", "--state", state.string(), "--seconds", "0.3", "--set", "Bass=0.9"},
                               folder, {server.environment()});
    // The shell sets the limit and then execs cobalt-host with $0 as the program and "$@" as its
    // arguments, so the limit applies to the host itself. Writing past the limit raises SIGXFSZ,
    // whose default action ends the process; status 5 shows the host reported the failure instead.
    const Outcome outcome = limited.wait(30.0);
    EXPECT_EQ(outcome.status, 5) << outcome.err;
    EXPECT_NE(outcome.err.find("cannot write state file"), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("the old file is kept"), std::string::npos) << outcome.err;
    EXPECT_EQ(readBytes(state), old);
    // No file whose name contains ".song.vstpreset." may remain in the folder after the failed
    // save.
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename().string().find(".song.vstpreset."), std::string::npos)
            << "temporary file left: " << entry.path();
}

// With the editor: a real window under the test command's X display, closed when the time is up.
TEST_F(LiveCommand, RunsWithItsEditorInAWindow) {
    // This test needs an X display: without DISPLAY it is skipped.
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display: run the tests under xvfb-run";
    jacktest::Server server(folder);
    ASSERT_TRUE(server.ok()) << server.log();
    // No --no-editor here, so live opens its editor, titled after the client name.
    testprocess::Child child(COBALT_HOST, {"live", COBALT_BUNDLE, "--client-name", "amp-window", "--seconds", "3"},
                             folder, {server.environment()});
    bool shown = false;
    // xwininfo exits 0 once a window with that title exists; up to 100 polls of 50 ms, about 5 s.
    for (int attempt = 0; attempt < 100 && !shown; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = testprocess::run("/usr/bin/xwininfo", {"-name", "cobalt-host live: amp-window"}, folder).status == 0;
    }
    EXPECT_TRUE(shown) << "no window titled 'cobalt-host live: amp-window'";
    const Outcome outcome = child.wait(30.0);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // At the end of its 3 s, live must report closing the editor and exit 0.
    EXPECT_NE(outcome.out.find("closing the editor"), std::string::npos) << outcome.out;
}

}  // namespace
