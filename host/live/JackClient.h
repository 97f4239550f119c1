// The JACK side of `cobalt-host live`: a client with the plug-in's audio ports and a MIDI input,
// whose process callback hands each period to a LiveEngine. The JACK API itself is thread-safe;
// this class is created, connected and closed on the control thread, and its callbacks run on
// JACK's threads, touching only the engine's audio entry, preallocated buffers and atomics.
#pragma once

#include "host/live/LiveEngine.h"

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

namespace cobalt::host::live {

/// Exit statuses of the live command (also listed in its usage).
enum LiveStatus : int {
    kLiveStopped = 0,
    kLiveFailed = 1,
    kLiveUsage = 2,
    kLiveNoServer = 3,
    kLivePorts = 4,
    kLiveStateFile = 5,
};

class JackClient {
public:
    /// Control thread: connects to the running server (never starts one); StatusError kLiveNoServer when none answers.
    explicit JackClient(const std::string& requestedName);
    /// Control thread: deactivates and closes the client.
    ~JackClient();
    JackClient(const JackClient&) = delete;
    JackClient& operator=(const JackClient&) = delete;

    /// The name the server gave the client (it appends a number when the requested one is taken).
    const std::string& name() const { return clientName; }
    /// The server's sample rate now.
    double sampleRate() const;
    /// The server's period size in frames now.
    int32 bufferSize() const;

    /// Control thread, before activate: registers in_1.., out_1.. and midi_in for the engine's channel counts.
    void registerPorts(int32 inputs, int32 outputs);
    /// Control thread: checks that every port exists and is a source (`sources`) or a destination; StatusError
    /// kLivePorts.
    void checkPorts(const std::vector<std::string>& ports, bool sources) const;
    /// Control thread: starts the callbacks feeding `engine` (configured for the current rate and size); `latency` is
    /// the plug-in's latency in frames, added to the ports' latency ranges.
    void activate(LiveEngine& engine, std::uint32_t latency);
    /// Control thread, after activate: connects the sources to the inputs (one source feeds every input) and the
    /// outputs to the destinations, in order; StatusError kLivePorts when a connection is refused.
    void connect(const std::vector<std::string>& sources, const std::vector<std::string>& destinations);
    /// Control thread: stops the callbacks (the engine is no longer called afterwards).
    void deactivate();

    /// Full names of our ports ("client:in_1").
    std::vector<std::string> inputPortNames() const;
    std::vector<std::string> outputPortNames() const;
    /// Frames from the capture of `sources` to the playback of `destinations` (the ports' own latencies, which the
    /// server fixes from their periods), the plug-in's latency included; 0 for a port that does not exist.
    std::uint32_t roundTripLatency(const std::vector<std::string>& sources,
                                   const std::vector<std::string>& destinations) const;

    /// Any thread: xruns the server reported since activation.
    std::uint64_t xruns() const { return xrunCount.load(); }
    /// Any thread: the server shut the client down (stopped or died); `shutdownReason` says why.
    bool serverGone() const { return shutDown.load(); }
    std::string shutdownReason() const;
    /// Any thread: the period size and rate the server last announced (the engine follows them on the control thread).
    jack_nframes_t announcedBufferSize() const { return newBufferSize.load(); }
    jack_nframes_t announcedSampleRate() const { return newSampleRate.load(); }

private:
    static int onProcess(jack_nframes_t frames, void* self);
    static int onBufferSize(jack_nframes_t frames, void* self);
    static int onSampleRate(jack_nframes_t rate, void* self);
    static int onXrun(void* self);
    static void onShutdown(jack_status_t code, const char* reason, void* self);
    static void onLatency(jack_latency_callback_mode_t mode, void* self);

    jack_client_t* client = nullptr;
    std::string clientName;
    std::vector<jack_port_t*> inputPorts;
    std::vector<jack_port_t*> outputPorts;
    jack_port_t* midiPort = nullptr;
    bool active = false;

    // Used by the process callback only; sized before activation.
    LiveEngine* engine = nullptr;
    std::vector<const float*> inputBuffers;
    std::vector<float*> outputBuffers;
    std::array<MidiMessage, 1024> midiMessages{};

    std::atomic<std::uint32_t> pluginLatency{0};
    std::atomic<std::uint64_t> xrunCount{0};
    std::atomic<bool> shutDown{false};
    std::array<char, 256> shutdownText{};
    std::atomic<jack_nframes_t> newBufferSize{0};
    std::atomic<jack_nframes_t> newSampleRate{0};
};

}  // namespace cobalt::host::live
