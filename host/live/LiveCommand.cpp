// cobalt-host live: plays through a plug-in in real time as a JACK client, with its editor in a
// window, and keeps the project state in a file across runs.
//
// The main thread is the control thread: it loads the plug-in, owns the controller and the editor,
// turns edits into queued parameter changes, passes the processor's output changes back to the
// controller, follows the server's rate and period size, and writes the state file at every end.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ParameterSettings.h"
#include "host/PluginModule.h"
#include "host/StateFile.h"
#include "host/live/CommandInput.h"
#include "host/live/JackClient.h"
#include "host/live/LiveEngine.h"
#include "host/live/LiveOptions.h"
#include "host/window/PlugViewWindow.h"

#include "pluginterfaces/gui/iplugview.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace cobalt::host::live {
namespace {

volatile sig_atomic_t stopSignal = 0;

void onStopSignal(int number) { stopSignal = number; }

/// Ctrl-C, SIGTERM and a closed terminal end the run in order.
void installSignalHandlers() {
    struct sigaction action {};
    action.sa_handler = &onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
}

/// A write over a size limit (the state file, or messages the JACK library prints to a redirected
/// standard error while the client opens) fails with an error instead of killing the process; so
/// does a write to a closed pipe. Set before anything is loaded or opened.
void ignoreWriteSignals() {
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
}

bool fileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

std::string milliseconds(double frames, double rate) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.1f ms", 1000.0 * frames / rate);
    return text;
}

/// One run: the plug-in, its engine and client, and everything the control thread does while it plays.
class LiveRun {
public:
    LiveRun(const LiveOptions& liveOptions, PluginModule& loaded, PluginInstance& instance)
        : options(liveOptions), module(loaded), plugin(instance) {}

    int run();

private:
    int32 busChannels(BusDirection direction) const;
    void loadState();
    std::vector<std::pair<ParamID, ParamValue>> resolveSettings();
    void sendEdit(ParamID id, ParamValue value);
    bool service(int waitMs);
    void command(const std::string& line);
    void printStart() const;
    int finish(int status);

    const LiveOptions& options;
    PluginModule& module;
    PluginInstance& plugin;
    std::unique_ptr<LiveEngine> engine;
    std::unique_ptr<JackClient> jack;
    CommandInput input{STDIN_FILENO};
    std::vector<ParameterChange> unsent;  ///< edits that found the queue full, sent again on the next tick
    std::chrono::steady_clock::time_point started;
    std::string endReason;
    bool newStateFile = false;
};

int32 LiveRun::busChannels(BusDirection direction) const {
    IComponent* component = plugin.component();
    for (int32 i = 0; i < component->getBusCount(kAudio, direction); ++i) {
        BusInfo bus{};
        if (component->getBusInfo(kAudio, direction, i, bus) == kResultOk && bus.busType == kMain)
            return std::min<int32>(std::max<int32>(bus.channelCount, 1), 2);
    }
    return 0;
}

/// Why the state cannot be saved at `path` (empty when it can): tried with a file of our own in its folder,
/// removed at once, so that a run never plays what it could not keep.
std::string whyStateNotWritable(const std::string& path) {
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0) return "the folder '" + folder + "' does not exist";
    if (!S_ISDIR(info.st_mode)) return "'" + folder + "' is not a folder";
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return "it is a folder";
    std::string probe = folder + "/.cobalt-host-probe.XXXXXX";
    const int fd = mkstemp(probe.data());
    if (fd < 0) return "the folder '" + folder + "' does not let files be written";
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

void LiveRun::loadState() {
    if (options.statePath.empty()) return;
    const std::string problem = whyStateNotWritable(options.statePath);
    if (!problem.empty())
        throw StatusError(kLiveStateFile, "live: cannot save the state to '" + options.statePath + "': " + problem +
                                              "; nothing was played");
    newStateFile = !fileExists(options.statePath);
    if (newStateFile) return;
    try {
        TUID classId{};
        audioClassId(module, classId);
        const ProjectState state = decodeStateFile(readFileBytes(options.statePath), classId, options.statePath);
        if (restoreProject(plugin, state) != kResultOk)
            throw HostError("the plug-in refused the state in '" + options.statePath + "'");
    } catch (const StatusError&) {
        throw;
    } catch (const HostError& error) {
        // Playing on would write over a file that could not be read: stop before anything changes.
        throw StatusError(kLiveStateFile, std::string("live: ") + error.what());
    }
}

std::vector<std::pair<ParamID, ParamValue>> LiveRun::resolveSettings() {
    std::vector<std::pair<ParamID, ParamValue>> values;
    for (const auto& [name, text] : options.settings) {
        const ParamID id = plugin.parameterByTitle(name);
        values.emplace_back(id, settingValue(plugin, id, name, text, "live"));
    }
    return values;
}

void LiveRun::sendEdit(ParamID id, ParamValue value) {
    if (!unsent.empty() || !engine->toProcessor().push({id, value})) unsent.push_back({id, value});
}

void LiveRun::command(const std::string& line) {
    const auto start = line.find_first_not_of(" \t");
    if (start == std::string::npos) return;
    const std::string text = line.substr(start);
    if (text == "quit") {
        endReason = "quit";
        return;
    }
    if (text.rfind("set ", 0) == 0) {
        try {
            const auto [name, value] = splitSetting("live", text.substr(4));
            const ParamID id = plugin.parameterByTitle(name);
            const ParamValue normalized = settingValue(plugin, id, name, value, "live");
            // As an editor does: the controller first, then the edit through the component handler to the processor.
            plugin.controller()->setParamNormalized(id, normalized);
            plugin.handler().beginEdit(id);
            plugin.handler().performEdit(id, normalized);
            plugin.handler().endEdit(id);
        } catch (const HostError& error) {
            std::cerr << "cobalt-host: " << error.what() << "\n";
        }
        return;
    }
    std::cerr << "cobalt-host: live: unknown command '" << text << "' (commands: set NAME=VALUE, quit)\n";
}

bool LiveRun::service(int waitMs) {
    for (const std::string& line : input.lines(waitMs)) command(line);

    // Edits that did not fit the queue go first, in their order.
    size_t sent = 0;
    while (sent < unsent.size() && engine->toProcessor().push(unsent[sent])) ++sent;
    unsent.erase(unsent.begin(), unsent.begin() + static_cast<std::ptrdiff_t>(sent));

    ParameterChange change;
    while (engine->toController().pop(change))
        if (plugin.controller()) plugin.controller()->setParamNormalized(change.id, change.value);

    const auto size = static_cast<int32>(jack->announcedBufferSize());
    const auto rate = static_cast<double>(jack->announcedSampleRate());
    if (!jack->serverGone() && size > 0 && rate > 0.0 &&
        (size != engine->periodFrames() || rate != engine->sampleRate())) {
        engine->configure(rate, size);
        if (!options.quiet)
            std::cout << "cobalt-host live: now " << rate << " Hz, " << size << " frames per period" << std::endl;
    }

    if (endReason.empty() && stopSignal != 0) endReason = stopSignal == SIGINT ? "Ctrl-C" : "signal";
    if (endReason.empty() && jack->serverGone()) endReason = "server";
    if (endReason.empty() && options.seconds > 0.0 &&
        std::chrono::steady_clock::now() - started >= std::chrono::duration<double>(options.seconds))
        endReason = "time";
    return endReason.empty();
}

void LiveRun::printStart() const {
    if (options.quiet) return;
    const double rate = engine->sampleRate();
    std::cout << "cobalt-host live: client '" << jack->name() << "' at " << rate << " Hz, " << engine->periodFrames()
              << " frames per period (" << milliseconds(engine->periodFrames(), rate) << ")\n";
    const auto inputs = jack->inputPortNames();
    const auto outputs = jack->outputPortNames();
    for (size_t i = 0; i < inputs.size(); ++i) {
        std::cout << "  " << inputs[i];
        if (!options.connectIn.empty())
            std::cout << " <- " << (options.connectIn.size() == 1 ? options.connectIn[0] : options.connectIn[i]);
        std::cout << "\n";
    }
    for (size_t i = 0; i < outputs.size(); ++i) {
        std::cout << "  " << outputs[i];
        if (i < options.connectOut.size()) std::cout << " -> " << options.connectOut[i];
        std::cout << "\n";
    }
    if (!options.connectIn.empty() && !options.connectOut.empty()) {
        const std::uint32_t latency = jack->roundTripLatency(options.connectIn, options.connectOut);
        std::cout << "  latency from input to output: " << latency << " frames (" << milliseconds(latency, rate)
                  << ")\n";
    }
    if (newStateFile)
        std::cout << "  state file " << options.statePath << " does not exist yet: starting from the defaults\n";
    std::cout << "Stop with Ctrl-C" << (options.editor ? " or by closing the editor" : "")
              << "; type 'set NAME=VALUE' to change a parameter." << std::endl;
}

int LiveRun::finish(int status) {
    const bool serverGone = jack->serverGone();
    const std::uint64_t xruns = jack->xruns();
    jack->deactivate();
    engine->stop();
    ParameterChange change;
    while (engine->toController().pop(change))
        if (plugin.controller()) plugin.controller()->setParamNormalized(change.id, change.value);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (!options.quiet) {
        char elapsed[32];
        std::snprintf(elapsed, sizeof(elapsed), "%.1f", seconds);
        std::cout << "cobalt-host live: stopped after " << elapsed << " s (" << endReason << "); xruns: " << xruns
                  << std::endl;
    }
    if (serverGone) {
        const std::string reason = jack->shutdownReason();
        std::cerr << "cobalt-host: live: the JACK server went away" << (reason.empty() ? "" : " (" + reason + ")")
                  << "\n";
        if (status == kLiveStopped) status = kLiveNoServer;
    }
    if (!options.statePath.empty()) {
        TUID classId{};
        audioClassId(module, classId);
        std::string error;
        if (writeFileAtomically(options.statePath, encodePresetFile(classId, captureProject(plugin)), error)) {
            if (!options.quiet) std::cout << "cobalt-host live: state saved to " << options.statePath << std::endl;
        } else {
            std::cerr << "cobalt-host: live: cannot write state file '" << options.statePath << "': " << error
                      << (fileExists(options.statePath) ? "; the old file is kept" : "") << "\n";
            status = kLiveStateFile;
        }
    }
    return status;
}

int LiveRun::run() {
    if (!plugin.controller()) throw HostError("live: the plug-in has no edit controller");
    if (options.editor && !std::getenv("DISPLAY"))
        throw HostError("live: no X display for the editor (DISPLAY is not set); use --no-editor to play without it");

    const int32 inputs = options.inputs > 0 ? options.inputs : busChannels(kInput);
    const int32 outputs = busChannels(kOutput);
    if (outputs == 0) throw HostError("live: the plug-in has no audio output bus");
    if (options.connectIn.size() > 1 && static_cast<int32>(options.connectIn.size()) > inputs)
        throw UsageError("live: --connect-in names more ports than the " + std::to_string(inputs) + " input(s)");
    if (static_cast<int32>(options.connectOut.size()) > outputs)
        throw UsageError("live: --connect-out names more ports than the " + std::to_string(outputs) + " output(s)");

    // Everything that can be refused is checked before anything runs, so a failure changes nothing.
    loadState();
    const auto settings = resolveSettings();
    IPlugView* view = nullptr;
    if (options.editor) {
        view = plugin.controller()->createView(ViewType::kEditor);
        if (!view) throw HostError("live: the plug-in offers no editor view; use --no-editor");
    }
    std::unique_ptr<IPlugView, void (*)(IPlugView*)> viewOwner(view, [](IPlugView* v) {
        if (v) v->release();
    });

    engine = std::make_unique<LiveEngine>(plugin, inputs, outputs);
    jack = std::make_unique<JackClient>(options.clientName);
    jack->registerPorts(inputs, outputs);
    jack->checkPorts(options.connectIn, true);
    jack->checkPorts(options.connectOut, false);

    // The controller's edits go to the processor's queue for as long as this run lasts.
    struct EditRoute {
        ComponentHandler& handler;
        ~EditRoute() { handler.setEditCallback(nullptr); }
    } route{plugin.handler()};
    plugin.handler().setEditCallback([this](ParamID id, ParamValue value) { sendEdit(id, value); });
    for (const auto& [id, value] : settings) {
        plugin.controller()->setParamNormalized(id, value);
        sendEdit(id, value);
    }
    engine->configure(jack->sampleRate(), jack->bufferSize());
    engine->deliverQueuedEdits();
    jack->activate(*engine, plugin.processor()->getLatencySamples());
    installSignalHandlers();
    started = std::chrono::steady_clock::now();
    try {
        jack->connect(options.connectIn, options.connectOut);
    } catch (const StatusError&) {
        // Nothing was played yet: leave the state file as it was.
        jack->deactivate();
        engine->stop();
        throw;
    }
    printStart();

    int status = kLiveStopped;
    try {
        if (view) {
            Cobalt::Host::PlugViewWindowOptions window;
            window.title = "cobalt-host live: " + jack->name();
            window.onTick = [this](Cobalt::Host::PlugViewWindowSession&) { return service(0); };
            const int result = Cobalt::Host::runPlugViewWindow(view, window);
            if (endReason.empty()) endReason = "window closed";
            if (result != 0) {
                std::cerr << "cobalt-host: live: the editor cannot be shown ("
                          << (result == 1 ? "cannot open the X display" : "the view cannot be attached") << ")\n";
                status = kLiveFailed;
            }
        } else {
            while (service(50)) {
            }
        }
    } catch (const std::exception& error) {
        std::cerr << "cobalt-host: live: " << error.what() << "\n";
        endReason = "error";
        status = kLiveFailed;
    }
    return finish(status);
}

}  // namespace
}  // namespace cobalt::host::live

namespace cobalt::host {

int runLive(const std::vector<std::string>& arguments) {
    live::ignoreWriteSignals();
    const live::LiveOptions options = live::parseLiveOptions(arguments);
    std::unique_ptr<PluginModule> module;
    std::unique_ptr<PluginInstance> plugin;
    try {
        module = std::make_unique<PluginModule>(options.bundle);
        plugin = std::make_unique<PluginInstance>(*module, module->firstAudioClass());
    } catch (const HostError& error) {
        throw StatusError(live::kLiveFailed, error.what());
    }
    return live::LiveRun(options, *module, *plugin).run();
}

}  // namespace cobalt::host
