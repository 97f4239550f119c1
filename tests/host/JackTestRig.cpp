/*
 * Runs a private jackd on the dummy driver under a name claimed from a pool of lock files, and
 * drives two JACK clients that play a known signal and record what comes back. The Server
 * constructor claims a name, launches jackd and polls with a throwaway client until one connects;
 * stop() reaps the process and deletes what it left in /dev/shm. PlayRecordRig shares its buffers
 * and atomics between the test thread and the two process callbacks. play() fills the storage and
 * then arms; the player's callback notes the frame time of its starting cycle, and the recorder
 * copies its inputs from that cycle on until it holds the requested frame count.
 */
#include "tests/host/JackTestRig.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace jacktest {
namespace {

namespace fs = std::filesystem;

// Tries `name` in each PATH folder in order and returns the first executable match. With no match
// it returns the bare name, so the search is left to whoever runs it. An empty entry, as in
// "/a::/b" or a trailing colon, gives a path relative to the current folder.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        // find() returns npos once no colon remains; clamping it to the size makes the last folder
        // run to the end of the string and ends the loop at start = size + 1.
        const size_t colon = std::min(folders.find(':', start), folders.size());
        const fs::path candidate = fs::path(folders.substr(start, colon - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
        start = colon + 1;
    }
    return name;
}

// JackNoStartServer keeps the library from launching a server of its own, and JackUseExactName
// makes the open fail instead of picking another name when this one is taken. The result is null
// on any failure; the status is not looked at.
jack_client_t* openClient(const std::string& server, const std::string& name) {
    jack_status_t status{};
    return jack_client_open(name.c_str(),
                            static_cast<jack_options_t>(JackNoStartServer | JackServerName | JackUseExactName), &status,
                            server.c_str());
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

/// Names test servers may take; fewer than the servers JACK's registry holds, so a user's own server fits.
constexpr int serverNamePool = 4;

/// Claims a free name of the pool (waiting while every name is in use); returns the lock's descriptor.
int claimServerName(std::string& name) {
    // 600 rounds of 100 ms each: about a minute of waiting for a free name before the fallback
    // below is used.
    for (int attempt = 0; attempt < 600; ++attempt) {
        for (int slot = 0; slot < serverNamePool; ++slot) {
            const std::string candidate = "cobalt-test-" + std::to_string(slot);
            // The uid in the path keeps users apart: another user's lock file is 0600, and open()
            // on it would fail.
            const std::string lockPath = "/tmp/" + candidate + "-" + std::to_string(getuid()) + ".lock";
            const int fd = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) continue;
            // LOCK_NB makes flock() fail at once if another process holds the name. The lock lasts
            // while this descriptor stays open, including across the server's lifetime; O_CLOEXEC
            // keeps it out of the programs this process starts.
            if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
                name = candidate;
                return fd;
            }
            close(fd);
        }
        sleepMs(100);
    }
    // Fallback: a name unique to this process with no lock held, and -1 so the destructor has
    // nothing to close.
    name = "cobalt-test-" + std::to_string(getpid());
    return -1;
}

}  // namespace

Server::Server(const fs::path& scratchFolder, int rate, int period) {
    // The library's complaints while the server is still coming up are expected.
    jack_set_error_function([](const char*) {});
    jack_set_info_function([](const char*) {});
    nameLock = claimServerName(serverName);
    process = std::make_unique<testprocess::Child>(
        findProgram("jackd"),
        // A client's handshake may take long on a busy machine: 10 s before the server gives up on it
        // (its default of half a second refused clients while other work ran beside the tests).
        std::vector<std::string>{"-n", serverName, "-S", "-t", "10000", "-d", "dummy", "-r", std::to_string(rate), "-p",
                                 std::to_string(period)},
        scratchFolder);
    // Polls up to 200 times at 50 ms, about 10 s. If no client gets in, `ready` stays false for
    // ok() to report, and the destructor still stops the child.
    for (int attempt = 0; attempt < 200 && !ready; ++attempt) {
        sleepMs(50);
        if (jack_client_t* probe = openClient(serverName, "probe")) {
            jack_client_close(probe);
            ready = true;
        }
    }
}

Server::~Server() {
    stop(SIGTERM);
    // The name is released only after the server has been stopped, so the next claimant never gets
    // a name still in use.
    if (nameLock >= 0) close(nameLock);
}

void Server::stop(int signal) {
    // stop() resets `process`, so a second call, such as the destructor's after a test's own
    // stop(SIGKILL), does nothing.
    if (!process) return;
    process->signal(signal);
    process->wait(5.0);
    process.reset();
    // A server taken away with SIGKILL leaves its sockets and shared memory behind.
    const fs::path shm = "/dev/shm";
    std::error_code ignored;
    // Removes the per-user JACK folder for this name, then every /dev/shm entry whose name
    // contains the server name. The ignored error_code makes a missing folder or a failed removal
    // silent.
    fs::remove_all(shm / ("jack-" + std::to_string(getuid())) / serverName, ignored);
    for (const auto& entry : fs::directory_iterator(shm, ignored))
        if (entry.path().filename().string().find(serverName) != std::string::npos)
            fs::remove_all(entry.path(), ignored);
}

// Empty once the server has been stopped, since the Child is gone.
std::string Server::log() { return process ? process->outputSoFar() : std::string(); }

// recordedSignal is sized to the channel count here, so recording() has one vector per channel
// even before play(). If either client fails to open, no port is registered and ok() is false; the
// destructor closes whichever client did open.
PlayRecordRig::PlayRecordRig(const std::string& server, const std::string& name, int channels)
    : recordedSignal(static_cast<size_t>(channels)) {
    player = openClient(server, name + "-player");
    recorder = openClient(server, name + "-recorder");
    if (!player || !recorder) return;
    for (int c = 0; c < channels; ++c) {
        const std::string out = "out_" + std::to_string(c + 1);
        const std::string in = "in_" + std::to_string(c + 1);
        // Port names count from 1 ("out_1"), while playerPort() and recorderPort() take a 0-based
        // index into these vectors.
        outputs.push_back(jack_port_register(player, out.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
        inputs.push_back(jack_port_register(recorder, in.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    jack_set_process_callback(player, &PlayRecordRig::playerProcess, this);
    jack_set_process_callback(recorder, &PlayRecordRig::recorderProcess, this);
    // Only the player counts xruns, so each xrun the server reports is counted once.
    jack_set_xrun_callback(
        player,
        [](void* self) {
            static_cast<PlayRecordRig*>(self)->xrunCount.fetch_add(1);
            return 0;
        },
        this);
    // Activation comes last because JACK takes callbacks only on a client that is not yet active.
    jack_activate(player);
    jack_activate(recorder);
}

PlayRecordRig::~PlayRecordRig() {
    // Closing a client deactivates it, so its callbacks stop before the vectors they use are
    // destroyed.
    if (player) jack_client_close(player);
    if (recorder) jack_client_close(recorder);
}

std::string PlayRecordRig::playerPort(int channel) const {
    // at() throws std::out_of_range for a channel beyond those registered, and for every channel
    // when the clients failed to open.
    return jack_port_name(outputs.at(static_cast<size_t>(channel)));
}

std::string PlayRecordRig::recorderPort(int channel) const {
    return jack_port_name(inputs.at(static_cast<size_t>(channel)));
}

bool PlayRecordRig::waitForConnections(double timeoutSeconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        // all_of over an empty `inputs` is true, so a rig without ports returns true at once.
        if (std::all_of(inputs.begin(), inputs.end(), [](jack_port_t* port) { return jack_port_connected(port) > 0; }))
            return true;
        sleepMs(10);
    }
    return false;
}

void PlayRecordRig::play(const std::vector<std::vector<float>>& signal, size_t recordFrames) {
    // Storage is filled before arming: the process callbacks only read and write within it.
    playedSignal = signal;
    // Old recordings are replaced: every channel becomes `recordFrames` zeros.
    for (auto& channel : recordedSignal) channel.assign(recordFrames, 0.0f);
    playPosition = 0;
    recorded.store(0);
    started.store(false);
    // `armed` is set last, after the counters are reset and `started` is cleared. The player
    // therefore notes a new start frame in its next cycle and never sees the flag before the
    // storage is ready.
    armed.store(true);
}

bool PlayRecordRig::waitForRecording(double timeoutSeconds) const {
    // The wanted count is the `recordFrames` of the last play(); before any play() it is 0, and
    // the wait returns true at once.
    const size_t wanted = recordedSignal.empty() ? 0 : recordedSignal.front().size();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (recorded.load() < wanted) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        sleepMs(10);
    }
    return true;
}

int PlayRecordRig::playerProcess(jack_nframes_t frames, void* self) {
    auto& rig = *static_cast<PlayRecordRig*>(self);
    // The first cycle that sees the rig armed notes its own start frame. startFrame is stored
    // before `started`, so the recorder never reads `started` as true together with a stale frame.
    if (rig.armed.load() && !rig.started.load()) {
        rig.startFrame.store(jack_last_frame_time(rig.player));
        rig.started.store(true);
    }
    for (size_t c = 0; c < rig.outputs.size(); ++c) {
        auto* out = static_cast<float*>(jack_port_get_buffer(rig.outputs[c], frames));
        std::fill(out, out + frames, 0.0f);
        // A channel stays silent before the start and when the signal has no vector for it; past a
        // channel's end, the inner loop leaves zeros.
        if (!rig.started.load() || c >= rig.playedSignal.size()) continue;
        const std::vector<float>& channel = rig.playedSignal[c];
        for (jack_nframes_t i = 0; i < frames && rig.playPosition + i < channel.size(); ++i)
            out[i] = channel[rig.playPosition + i];
    }
    // The position advances by the whole period, even past the end of the signal.
    if (rig.started.load()) rig.playPosition += frames;
    return 0;
}

int PlayRecordRig::recorderProcess(jack_nframes_t frames, void* self) {
    auto& rig = *static_cast<PlayRecordRig*>(self);
    // The player runs earlier in the same cycle (the graph is ordered by the connections), so the cycle in
    // which it started is the first one recorded.
    if (!rig.started.load() || jack_last_frame_time(rig.recorder) < rig.startFrame.load()) return 0;
    const size_t done = rig.recorded.load();
    const size_t wanted = rig.recordedSignal.front().size();
    // Caps the last copy at what is still wanted. With 1000 frames wanted and 128-frame periods,
    // after 7 cycles done = 896, so count = min(128, 104) = 104; later cycles copy 0.
    const size_t count = std::min<size_t>(frames, wanted - done);
    for (size_t c = 0; c < rig.inputs.size(); ++c) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(rig.inputs[c], frames));
        std::copy(in, in + count, rig.recordedSignal[c].begin() + static_cast<std::ptrdiff_t>(done));
    }
    // The count is published after the samples are copied, so a thread that reads `recorded` finds
    // the frames up to it already written.
    rig.recorded.store(done + count);
    return 0;
}

}  // namespace jacktest
