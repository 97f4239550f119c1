/*
 * Connects the live engine to a JACK server: the constructor opens a client without starting a
 * server, registerPorts adds audio inputs, audio outputs and one MIDI input, activate installs the
 * callbacks and starts processing, and connect wires named ports to ours. onProcess runs on JACK's
 * processing thread, collects the cycle's port buffers and short MIDI messages, and hands them to
 * LiveEngine::process. Every other callback only stores into atomics or fixed storage (buffer
 * size, sample rate, xrun count, shutdown flag and reason) for the control thread to read.
 * registerPorts must come before activate, since onProcess fills buffer arrays sized there.
 */
#include "host/live/JackClient.h"

#include "host/CommandLine.h"

#include <jack/midiport.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace cobalt::host::live {
namespace {

/// The server's port names of one direction, for messages.
std::string portList(jack_client_t* client, unsigned long flags) {
    const char** ports = jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, flags);
    std::string list;
    // jack_get_ports may return null when nothing matches, which gives "none".
    for (size_t i = 0; ports && ports[i]; ++i) list += (i ? ", " : "") + std::string(ports[i]);
    if (ports) jack_free(ports);
    return list.empty() ? "none" : list;
}

void quietly(const char*) {}

void jackError(const char* message) { std::fprintf(stderr, "cobalt-host: jack: %s\n", message); }

}  // namespace

JackClient::JackClient(const std::string& requestedName) {
    // The library's own lines about a missing server would only repeat, less clearly, what this class says.
    jack_set_error_function(&quietly);
    // The info function stays silent after opening; only errors are printed again, with the
    // program's prefix.
    jack_set_info_function(&quietly);
    jack_status_t status{};
    // JackNoStartServer fails at once when no server is running instead of launching one.
    client = jack_client_open(requestedName.c_str(), JackNoStartServer, &status);
    jack_set_error_function(&jackError);
    if (!client) {
        const char* server = std::getenv("JACK_DEFAULT_SERVER");
        const std::string which = server ? "JACK server '" + std::string(server) + "'" : "JACK server";
        // JackServerFailed marks a missing server; any other failure reports the raw status bits.
        if (status & JackServerFailed)
            throw StatusError(kLiveNoServer,
                              "live: no " + which + " is running (start one, e.g. 'jackd -d alsa', or use PipeWire's)");
        throw StatusError(kLiveNoServer, "live: the " + which + " refused the client '" + requestedName +
                                             "' (JACK status " + std::to_string(static_cast<int>(status)) + ")");
    }
    clientName = jack_get_client_name(client);
    // Seeded with the current values so a reader sees valid numbers before any change callback
    // fires.
    newBufferSize.store(jack_get_buffer_size(client));
    newSampleRate.store(jack_get_sample_rate(client));
}

JackClient::~JackClient() {
    deactivate();
    // Runs after deactivate, which skips jack_deactivate once the server has shut down.
    jack_client_close(client);
}

double JackClient::sampleRate() const { return static_cast<double>(jack_get_sample_rate(client)); }
int32 JackClient::bufferSize() const { return static_cast<int32>(jack_get_buffer_size(client)); }

void JackClient::registerPorts(int32 inputs, int32 outputs) {
    for (int32 c = 0; c < inputs; ++c) {
        // Ports are numbered from 1: in_1, in_2, and so on.
        const std::string port = "in_" + std::to_string(c + 1);
        inputPorts.push_back(jack_port_register(client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));
    }
    for (int32 c = 0; c < outputs; ++c) {
        const std::string port = "out_" + std::to_string(c + 1);
        outputPorts.push_back(jack_port_register(client, port.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0));
    }
    midiPort = jack_port_register(client, "midi_in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    // A null pointer means the server refused that port; any refusal fails the whole set.
    const bool registered = midiPort && std::all_of(inputPorts.begin(), inputPorts.end(), [](auto* p) { return p; }) &&
                            std::all_of(outputPorts.begin(), outputPorts.end(), [](auto* p) { return p; });
    if (!registered) throw StatusError(kLivePorts, "live: the JACK server refused to register the client's ports");
    // Sized here so onProcess only stores pointers each cycle and never allocates.
    inputBuffers.assign(inputPorts.size(), nullptr);
    outputBuffers.assign(outputPorts.size(), nullptr);
}

void JackClient::checkPorts(const std::vector<std::string>& ports, bool sources) const {
    for (const std::string& name : ports) {
        jack_port_t* port = jack_port_by_name(client, name.c_str());
        // A source must be a port that outputs audio into ours, and a destination one that takes
        // input from ours.
        const unsigned long wanted = sources ? JackPortIsOutput : JackPortIsInput;
        const char* role = sources ? "source" : "destination";
        if (!port)
            throw StatusError(kLivePorts, "live: there is no JACK port '" + name + "' (" + role +
                                              "s: " + portList(client, wanted) + ")");
        if ((jack_port_flags(port) & wanted) == 0)
            throw StatusError(kLivePorts, "live: JACK port '" + name + "' is not a " + role + " (" + role +
                                              "s: " + portList(client, wanted) + ")");
        if (std::strcmp(jack_port_type(port), JACK_DEFAULT_AUDIO_TYPE) != 0)
            throw StatusError(kLivePorts, "live: JACK port '" + name + "' does not carry audio");
    }
}

void JackClient::activate(LiveEngine& liveEngine, std::uint32_t latency) {
    // Engine and latency are stored before the callbacks go in, because onProcess and onLatency
    // may run as soon as the client is active.
    engine = &liveEngine;
    pluginLatency.store(latency);
    jack_set_process_callback(client, &JackClient::onProcess, this);
    jack_set_buffer_size_callback(client, &JackClient::onBufferSize, this);
    jack_set_sample_rate_callback(client, &JackClient::onSampleRate, this);
    jack_set_xrun_callback(client, &JackClient::onXrun, this);
    jack_set_latency_callback(client, &JackClient::onLatency, this);
    jack_on_info_shutdown(client, &JackClient::onShutdown, this);
    if (jack_activate(client) != 0)
        throw StatusError(kLiveNoServer, "live: the JACK server refused to activate the client");
    active = true;
}

void JackClient::connect(const std::vector<std::string>& sources, const std::vector<std::string>& destinations) {
    auto link = [&](const std::string& from, const std::string& to) {
        const int result = jack_connect(client, from.c_str(), to.c_str());
        // EEXIST means the two ports are already connected, which counts as success.
        if (result != 0 && result != EEXIST)
            throw StatusError(kLivePorts, "live: the JACK server refused to connect '" + from + "' to '" + to + "'");
    };
    const std::vector<std::string> inputs = inputPortNames();
    const std::vector<std::string> outputs = outputPortNames();
    // One source feeds every input (a guitar into both sides); otherwise they pair in order.
    for (size_t i = 0; i < inputs.size() && !sources.empty(); ++i)
        if (sources.size() == 1 || i < sources.size()) link(sources.size() == 1 ? sources[0] : sources[i], inputs[i]);
    for (size_t i = 0; i < outputs.size() && i < destinations.size(); ++i) link(outputs[i], destinations[i]);
}

void JackClient::deactivate() {
    if (!active) return;
    active = false;
    if (!shutDown.load()) jack_deactivate(client);
}

std::vector<std::string> JackClient::inputPortNames() const {
    std::vector<std::string> names;
    for (jack_port_t* port : inputPorts) names.emplace_back(jack_port_name(port));
    return names;
}

std::vector<std::string> JackClient::outputPortNames() const {
    std::vector<std::string> names;
    for (jack_port_t* port : outputPorts) names.emplace_back(jack_port_name(port));
    return names;
}

std::uint32_t JackClient::roundTripLatency(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& destinations) const {
    // The far ends' latencies, not our ports': ours follow only once the server has gone through the new
    // connections, which it does in its own time after jack_connect returns.
    auto longest = [&](const std::vector<std::string>& names, jack_latency_callback_mode_t mode) {
        jack_nframes_t frames = 0;
        for (const std::string& name : names) {
            jack_port_t* port = jack_port_by_name(client, name.c_str());
            // A missing port adds nothing to the total.
            if (!port) continue;
            jack_latency_range_t range{};
            jack_port_get_latency_range(port, mode, &range);
            frames = std::max(frames, range.max);
        }
        return frames;
    };
    // Example: capture 256 frames, plugin 64 and playback 512 give 832.
    return longest(sources, JackCaptureLatency) + pluginLatency.load() + longest(destinations, JackPlaybackLatency);
}

std::string JackClient::shutdownReason() const {
    // Empty until the shutdown flag is raised, so a partly copied reason is never read.
    if (!shutDown.load()) return {};
    return std::string(shutdownText.data(), strnlen(shutdownText.data(), shutdownText.size()));
}

int JackClient::onProcess(jack_nframes_t frames, void* self) {
    auto& jack = *static_cast<JackClient*>(self);
    for (size_t c = 0; c < jack.inputPorts.size(); ++c)
        jack.inputBuffers[c] = static_cast<const float*>(jack_port_get_buffer(jack.inputPorts[c], frames));
    for (size_t c = 0; c < jack.outputPorts.size(); ++c)
        jack.outputBuffers[c] = static_cast<float*>(jack_port_get_buffer(jack.outputPorts[c], frames));

    int32 midiCount = 0;
    void* midi = jack_port_get_buffer(jack.midiPort, frames);
    const std::uint32_t events = jack_midi_get_event_count(midi);
    // Messages beyond midiMessages' fixed capacity are dropped for this cycle.
    for (std::uint32_t i = 0; i < events && midiCount < static_cast<int32>(jack.midiMessages.size()); ++i) {
        jack_midi_event_t event{};
        // Channel voice messages only: system messages and sysex are not for an effect's event bus.
        if (jack_midi_event_get(&event, midi, i) != 0 || event.size < 2 || event.size > 3) continue;
        MidiMessage& message = jack.midiMessages[static_cast<size_t>(midiCount++)];
        // event.time is the frame within this cycle at which the message arrived.
        message.offset = static_cast<int32>(event.time);
        message.size = static_cast<std::uint8_t>(event.size);
        std::memcpy(message.bytes, event.buffer, event.size);
    }
    jack.engine->process(jack.inputBuffers.data(), jack.outputBuffers.data(), static_cast<int32>(frames),
                         jack.midiMessages.data(), midiCount);
    // Returning 0 keeps the client running.
    return 0;
}

int JackClient::onBufferSize(jack_nframes_t frames, void* self) {
    // Only stored here; the control thread picks the new value up.
    static_cast<JackClient*>(self)->newBufferSize.store(frames);
    return 0;
}

int JackClient::onSampleRate(jack_nframes_t rate, void* self) {
    static_cast<JackClient*>(self)->newSampleRate.store(rate);
    return 0;
}

int JackClient::onXrun(void* self) {
    static_cast<JackClient*>(self)->xrunCount.fetch_add(1);
    return 0;
}

void JackClient::onShutdown(jack_status_t, const char* reason, void* self) {
    // Runs like a signal handler: copy into storage that already exists, then raise the flag.
    auto& jack = *static_cast<JackClient*>(self);
    // The reason is cut to one byte less than the storage, so the terminator always fits.
    const size_t length = reason ? strnlen(reason, jack.shutdownText.size() - 1) : 0;
    if (length > 0) std::memcpy(jack.shutdownText.data(), reason, length);
    jack.shutdownText[length] = '\0';
    // Raised after the text is written, so whoever sees the flag also sees the reason.
    jack.shutDown.store(true);
}

void JackClient::onLatency(jack_latency_callback_mode_t mode, void* self) {
    // Whatever reaches an input leaves every output `pluginLatency` frames later, and the reverse for playback.
    auto& jack = *static_cast<JackClient*>(self);
    const jack_nframes_t extra = jack.pluginLatency.load();
    // Capture latency flows from our inputs to our outputs, playback latency from our outputs back
    // to our inputs.
    const auto& from = mode == JackCaptureLatency ? jack.inputPorts : jack.outputPorts;
    const auto& to = mode == JackCaptureLatency ? jack.outputPorts : jack.inputPorts;
    // Starting min at its largest value and max at 0 lets the loop keep the lowest min and highest
    // max, e.g. inputs at 128..256 plus 64 extra give outputs 192..320.
    jack_latency_range_t total{~0u, 0};
    for (jack_port_t* port : from) {
        jack_latency_range_t range{};
        jack_port_get_latency_range(port, mode, &range);
        total.min = std::min(total.min, range.min);
        total.max = std::max(total.max, range.max);
    }
    // With no ports on the incoming side the range starts from 0, so only the plugin's latency is
    // published.
    if (from.empty()) total = {0, 0};
    total.min += extra;
    total.max += extra;
    for (jack_port_t* port : to) jack_port_set_latency_range(port, mode, &total);
}

}  // namespace cobalt::host::live
