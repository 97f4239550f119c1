// A private JACK server for one test, and test clients that play a known signal into a program's
// inputs and record its outputs, cycle by cycle.
#pragma once

#include "tests/support/Process.h"

#include <jack/jack.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace jacktest {

/// `jackd -n NAME -d dummy -r RATE -p PERIOD` under a name no other running test holds, so tests running at
/// once never share a server. Names come from a small pool, each claimed with a lock file: JACK's registry
/// has room for only a few servers and reclaims the entry of a dead server only for a server of the same
/// name, so fresh names would fill it after a few servers taken away with SIGKILL. Stopped (and its
/// leftovers in /dev/shm removed) when destroyed, also when a test fails; the server dies with the test
/// process if that is killed.
class Server {
public:
    /// Starts the server and waits until a client can connect; `ok()` tells whether it came up.
    Server(const std::filesystem::path& scratchFolder, int rate = 48000, int period = 128);
    ~Server();
    bool ok() const { return ready; }
    const std::string& name() const { return serverName; }
    /// "JACK_DEFAULT_SERVER=NAME", for a program that should use this server.
    std::string environment() const { return "JACK_DEFAULT_SERVER=" + serverName; }
    /// Sends the server a signal (SIGTERM stops it in order, SIGKILL takes it away at once) and reaps it.
    void stop(int signal);
    /// What the server printed.
    std::string log();

private:
    std::string serverName;
    int nameLock = -1;  ///< descriptor holding the lock on the name while the server may run
    std::unique_ptr<testprocess::Child> process;
    bool ready = false;
};

/// Two clients on a server: "NAME-player" with outputs out_1..N and "NAME-recorder" with inputs in_1..N. Once
/// armed, the player plays its signal from the start of the next cycle, and the recorder keeps what reaches its
/// inputs from that same cycle on.
class PlayRecordRig {
public:
    PlayRecordRig(const std::string& server, const std::string& name, int channels);
    ~PlayRecordRig();
    bool ok() const { return player && recorder; }
    std::string playerPort(int channel) const;    ///< e.g. "rig-player:out_1"
    std::string recorderPort(int channel) const;  ///< e.g. "rig-recorder:in_1"

    /// Waits until every recorder input is connected; false after `timeoutSeconds`.
    bool waitForConnections(double timeoutSeconds) const;
    /// Plays `signal` (one vector per channel), recording `recordFrames` frames from the same cycle on.
    void play(const std::vector<std::vector<float>>& signal, size_t recordFrames);
    /// Frames recorded so far.
    size_t recordedFrames() const { return recorded.load(); }
    /// Waits until the recording is complete; false after `timeoutSeconds`.
    bool waitForRecording(double timeoutSeconds) const;
    const std::vector<std::vector<float>>& recording() const { return recordedSignal; }
    /// Xruns the server reported to the rig.
    int xruns() const { return xrunCount.load(); }

private:
    static int playerProcess(jack_nframes_t frames, void* self);
    static int recorderProcess(jack_nframes_t frames, void* self);

    jack_client_t* player = nullptr;
    jack_client_t* recorder = nullptr;
    std::vector<jack_port_t*> outputs;
    std::vector<jack_port_t*> inputs;
    std::vector<std::vector<float>> playedSignal;
    std::vector<std::vector<float>> recordedSignal;
    std::atomic<bool> armed{false};
    std::atomic<bool> started{false};
    std::atomic<jack_nframes_t> startFrame{0};
    size_t playPosition = 0;
    std::atomic<size_t> recorded{0};
    std::atomic<int> xrunCount{0};
};

}  // namespace jacktest
