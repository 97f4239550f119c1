// cobalt-host render: a sound file through the plug-in, block by block, as an offline bounce.
#include "host/AudioFile.h"
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/HostMessage.h"
#include "host/ParameterSettings.h"
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"
#include "host/RenderAutomation.h"
#include "host/StateFile.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>

namespace cobalt::host {
namespace {

// Later occurrences of a single-valued option replace earlier ones, while list options collect
// every occurrence in order.
struct RenderOptions {
    std::string bundle;
    std::string inputPath;
    std::string outputPath;
    double rate = 0.0;  ///< 0: the input file's rate
    int32 blockSize = 512;
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> automations;  ///< NAME=T0:V0,... texts
    bool bypass = false;
    // Seconds of silence appended to the input so the plug-in's tail is rendered; never negative
    // after parsing.
    double tailSeconds = 0.0;
    std::string stateIn;
    std::string stateOut;
    std::vector<std::pair<int, std::string>> impulses;  ///< (side, file) to load after the state
    std::vector<std::pair<int, std::string>> captures;  ///< (side, capture file) to load after the state
    std::string outputsLog;                             ///< CSV of the output parameter changes
    int32 inputs = 0;                                   ///< 0: from the file (1 or 2)
    int32 outputs = 2;
    std::string preset;  ///< a factory preset's number or name; empty: none
    bool quiet = false;
};

// strtod must consume the whole text, so '12abc', an empty text, an out-of-range value such as
// '1e999' and infinities or NaN are rejected.
double parseNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        throw HostError("render: " + what + " '" + text + "' is not a number");
    return value;
}

int32 parseCount(const std::string& text, const std::string& what, int32 low, int32 high) {
    const double value = parseNumber(text, what);
    // Whole values written with a fraction pass: '2.0' gives 2, while '2.5' fails, as does
    // anything outside low to high.
    if (value != std::floor(value) || value < low || value > high)
        throw HostError("render: " + what + " must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return static_cast<int32>(value);
}

/// The entry of the program-change parameter `info` that `text` names: a whole number is its
/// position, anything else its name (exact first, then ignoring letter case).
int32 presetIndex(PluginInstance& plugin, const ParameterInfo& info, const std::string& text) {
    // A program-change parameter with stepCount N has N+1 entries, entry i at normalised i/N; with
    // stepCount 0 the single entry is at 0.
    const int32 entries = info.stepCount + 1;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text.c_str(), &end, 10);
    // Only a text that is wholly a decimal integer counts as a position; '-1', or '8' with 8
    // entries, is an error rather than a name lookup.
    if (!text.empty() && *end == '\0' && errno == 0) {
        if (number < 0 || number >= entries) throw HostError("render: preset " + text + " does not exist");
        return static_cast<int32>(number);
    }
    // Each entry's name is the text the controller shows for its normalised value.
    std::vector<std::string> names;
    for (int32 i = 0; i < entries; ++i) {
        String128 name{};
        const ParamValue normalized = info.stepCount > 0 ? static_cast<double>(i) / info.stepCount : 0.0;
        plugin.controller()->getParamStringByValue(info.id, normalized, name);
        names.push_back(toUtf8(name));
    }
    for (int32 i = 0; i < entries; ++i)
        if (names[static_cast<size_t>(i)] == text) return i;
    auto lower = [](std::string value) {
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return value;
    };
    // Case-insensitive matching only runs when no exact match exists, and the lowest matching
    // position wins.
    for (int32 i = 0; i < entries; ++i)
        if (lower(names[static_cast<size_t>(i)]) == lower(text)) return i;
    throw HostError("render: preset '" + text + "' does not exist");
}

RenderOptions parseOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    // Options match exactly; the first argument not starting with "--" becomes the bundle, and a
    // second such argument or any unknown option goes to rejectArgument.
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& { return optionValue("render", arguments, i); };
        if (argument == "--in") options.inputPath = value();
        else if (argument == "--out") options.outputPath = value();
        else if (argument == "--rate") options.rate = parseNumber(value(), "rate");
        else if (argument == "--block") options.blockSize = parseCount(value(), "block size", 1, 65536);
        else if (argument == "--set") options.settings.push_back(splitSetting("render", value()));
        else if (argument == "--automate") options.automations.push_back(value());
        else if (argument == "--bypass") options.bypass = true;
        else if (argument == "--tail") options.tailSeconds = parseNumber(value(), "tail");
        else if (argument == "--state-in") options.stateIn = value();
        else if (argument == "--state-out") options.stateOut = value();
        else if (argument == "--ir-left") options.impulses.emplace_back(0, value());
        else if (argument == "--ir-right") options.impulses.emplace_back(1, value());
        else if (argument == "--capture-left") options.captures.emplace_back(0, value());
        else if (argument == "--capture-right") options.captures.emplace_back(1, value());
        else if (argument == "--outputs-log") options.outputsLog = value();
        else if (argument == "--inputs") options.inputs = parseCount(value(), "--inputs", 1, 2);
        else if (argument == "--outputs") options.outputs = parseCount(value(), "--outputs", 1, 2);
        else if (argument == "--preset") options.preset = value();
        else if (argument == "--quiet") options.quiet = true;
        else if (options.bundle.empty() && argument.rfind("--", 0) != 0) options.bundle = argument;
        else rejectArgument("render", argument);
    }
    if (options.bundle.empty()) throw UsageError("render: missing BUNDLE");
    if (options.inputPath.empty()) throw UsageError("render: missing --in FILE");
    if (options.outputPath.empty()) throw UsageError("render: missing --out FILE");
    // A rate of 0 keeps the input file's rate; any explicit rate must be at least 1000, so 500
    // fails while 0 and 44100 pass.
    if (options.rate < 0.0 || (options.rate > 0.0 && options.rate < 1000.0))
        throw HostError("render: --rate must be at least 1000");
    if (options.tailSeconds < 0.0) throw HostError("render: --tail must not be negative");
    return options;
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // The file is truncated first, and the stream check afterwards covers both a failed open and a
    // failed write.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw HostError("cannot write state file '" + path + "'");
}

/// A CSV field: quoted when it holds a comma, a quote or a line break (quotes doubled).
std::string csvField(const std::string& text) {
    // E.g. a,b becomes "a,b" and say "hi" becomes "say ""hi"""; other text is written as it is.
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

/// Writes the plug-in's output parameter changes of a render as CSV: one line per point, with the
/// time of its frame, the parameter's id and title, its plain value and the text the controller
/// shows for it (with its units).
class OutputsLog {
public:
    OutputsLog(const std::string& path, PluginInstance& instance, double sampleRate)
        : file(path, std::ios::trunc), plugin(instance), rate(sampleRate) {
        if (!file) throw HostError("render: cannot write outputs log '" + path + "'");
        // Titles and units are looked up by id, since output queues carry only parameter ids.
        for (const ParameterInfo& info : plugin.parameterInfos()) infos.emplace(info.id, info);
        file << "seconds,id,title,plain,display\n";
    }
    void record(std::size_t firstFrame, ParameterChanges& changes) {
        IEditController* controller = plugin.controller();
        // Each point of each queue becomes one line; queues or points the list cannot return are
        // skipped.
        for (int32 q = 0; q < changes.getParameterCount(); ++q) {
            IParamValueQueue* queue = changes.getParameterData(q);
            if (!queue) continue;
            const ParamID id = queue->getParameterId();
            const auto found = infos.find(id);
            for (int32 p = 0; p < queue->getPointCount(); ++p) {
                int32 offset = 0;
                ParamValue value = 0.0;
                if (queue->getPoint(p, offset, value) != kResultTrue) continue;
                String128 shown{};
                std::string display;
                // Without a controller the normalised value is logged as the plain value and the
                // display holds only the units.
                double plain = value;
                if (controller) {
                    plain = controller->normalizedParamToPlain(id, value);
                    if (controller->getParamStringByValue(id, value, shown) == kResultOk) display = toUtf8(shown);
                }
                std::string title;
                if (found != infos.end()) {
                    title = toUtf8(found->second.title);
                    const std::string units = toUtf8(found->second.units);
                    if (!units.empty()) display += " " + units;
                }
                char number[64];
                // Time is the block's first frame plus the point's offset (negative offsets count
                // as 0) over the rate: offset 0 of the block at frame 1024 at 48000 Hz gives
                // 0.021333.
                std::snprintf(number, sizeof number, "%.6f",
                              static_cast<double>(firstFrame + static_cast<std::size_t>(std::max(offset, 0))) / rate);
                file << number << ',' << id << ',' << csvField(title) << ',';
                std::snprintf(number, sizeof number, "%.9g", plain);
                file << number << ',' << csvField(display) << '\n';
            }
        }
    }
    void finish() {
        // Flushing before the check makes buffered write failures show up here.
        file.flush();
        if (!file) throw HostError("render: writing the outputs log failed");
    }

private:
    std::ofstream file;
    PluginInstance& plugin;
    double rate;
    std::map<ParamID, ParameterInfo> infos;
};

/// Inputs at least this long get a progress bar on a terminal.
constexpr double kProgressFromSeconds = 5.0;

/// Redraws the bar on the terminal whenever the whole percentage changes.
void showProgress(double fraction) {
    // The last drawn percentage lives across calls, so the bar is redrawn only when the truncated
    // percentage changes.
    static int shown = -1;
    const int percent = static_cast<int>(fraction * 100.0);
    if (percent == shown) return;
    shown = percent;
    const int width = 40;
    // E.g. 0.5 draws 20 '#' from the 40-character run, pads with 20 spaces and prints 50%.
    const int filled = static_cast<int>(fraction * width);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
                 percent);
    // The finished bar gets its own line so later output starts clean.
    if (fraction >= 1.0) std::fprintf(stderr, "\n");
    std::fflush(stderr);
}

/// The input channels the plug-in bus receives: the file's first channels, the first repeated if needed.
std::vector<std::vector<float>> busChannels(const Audio& audio, int32 channels, size_t tailFrames) {
    std::vector<std::vector<float>> bus;
    for (int32 c = 0; c < channels; ++c) {
        // Channel c reads file channel min(c, last), so a mono file feeding a stereo bus sends
        // channel 0 to both; channels beyond the bus are dropped.
        const size_t source = std::min<size_t>(static_cast<size_t>(c), audio.channels.size() - 1);
        std::vector<float> channel = audio.channels[source];
        // The tail is zeros appended to each channel, which lengthens render's output by the same
        // amount.
        channel.resize(channel.size() + tailFrames, 0.0f);
        bus.push_back(std::move(channel));
    }
    return bus;
}

}  // namespace

int runRender(const std::vector<std::string>& arguments) {
    const RenderOptions options = parseOptions(arguments);
    const Audio input = readAudioFile(options.inputPath);
    PluginModule module(options.bundle);
    // Options are parsed and the input file read before the module is loaded and its first audio
    // class instantiated.
    PluginInstance plugin(module, module.firstAudioClass());

    SessionConfig config;
    // Without --rate the session runs at the file's rate; without --inputs it uses the file's
    // channel count capped at 2.
    config.sampleRate = options.rate > 0.0 ? options.rate : input.sampleRate;
    config.maxBlockSize = options.blockSize;
    config.inputChannels =
        options.inputs > 0 ? options.inputs : std::min<int32>(2, static_cast<int32>(input.channels.size()));
    config.outputChannels = options.outputs;

    // Resolve every setting before touching the plug-in's state, so a bad one changes nothing.
    std::vector<std::pair<ParamID, ParamValue>> changes;
    // The preset becomes a change of the program-change parameter: index 3 with stepCount 7 gives
    // 3/7.
    if (!options.preset.empty()) {
        ParamID presets = 0;
        if (!plugin.findParameterWithFlag(ParameterInfo::kIsProgramChange, presets))
            throw HostError("render: the plug-in offers no presets");
        ParameterInfo info{};
        // The parameter's info is copied so its step count and entry names can be read.
        for (const ParameterInfo& candidate : plugin.parameterInfos())
            if (candidate.id == presets) info = candidate;
        const int32 index = presetIndex(plugin, info, options.preset);
        changes.emplace_back(presets, info.stepCount > 0 ? static_cast<double>(index) / info.stepCount : 0.0);
    }
    for (const auto& [name, text] : options.settings) {
        const ParamID id = plugin.parameterByTitle(name);
        changes.emplace_back(id, settingValue(plugin, id, name, text, "render"));
    }
    std::vector<RenderAutomation> automations;
    // Automations are parsed with the session's rate so their point frames line up with the frames
    // render counts.
    for (const std::string& text : options.automations) automations.emplace_back(plugin, text, config.sampleRate);
    if (options.bypass) {
        ParamID bypass = 0;
        if (!plugin.findParameterWithFlag(ParameterInfo::kIsBypass, bypass))
            throw HostError("render: the plug-in has no bypass parameter");
        // The bypass parameter is switched on at normalised 1.0.
        changes.emplace_back(bypass, 1.0);
    }

    // The saved state is restored before the impulses and captures are loaded and before the
    // settings are applied, so --set, --preset and --bypass values go on top of it.
    if (!options.stateIn.empty()) {
        TUID classId{};
        audioClassId(module, classId);
        restoreProject(plugin, decodeStateFile(readFileBytes(options.stateIn), classId, options.stateIn));
    }
    for (const auto& [side, path] : options.impulses) {
        const std::string problem = loadCabinetImpulse(plugin, side, path);
        if (!problem.empty())
            throw HostError(std::string("render: ") + (side ? "--ir-right: " : "--ir-left: ") + problem);
    }
    for (const auto& [side, path] : options.captures) {
        const std::string problem = loadCapture(plugin, side, path);
        if (!problem.empty())
            throw HostError(std::string("render: ") + (side ? "--capture-right: " : "--capture-left: ") + problem);
    }

    // Activation follows every state change; the settings are then written to the controller and
    // queued at offset 0 of the first block so controller and processor start from the same
    // values.
    ProcessingSession session(plugin, config);
    for (const auto& [id, value] : changes) {
        if (plugin.controller()) plugin.controller()->setParamNormalized(id, value);
        session.nextChanges().add(id, 0, value);
    }

    // Tail length is truncated to whole frames: 2.5 seconds at 44100 Hz give 110250.
    const auto tailFrames = static_cast<size_t>(options.tailSeconds * config.sampleRate);
    // The bar needs a terminal on stderr, no --quiet and an input of at least 5 seconds at the
    // file's own rate.
    const bool bar = !options.quiet && isatty(STDERR_FILENO) != 0 &&
                     static_cast<double>(input.frames()) >= kProgressFromSeconds * input.sampleRate;
    std::unique_ptr<OutputsLog> outputsLog;
    if (!options.outputsLog.empty())
        outputsLog = std::make_unique<OutputsLog>(options.outputsLog, plugin, config.sampleRate);
    Audio output;
    output.sampleRate = config.sampleRate;
    // afterBlock logs each block's output changes; beforeBlock queues every automation's points
    // for the coming block alongside anything already queued.
    output.channels = session.render(
        busChannels(input, config.inputChannels, tailFrames), options.blockSize, bar ? &showProgress : nullptr,
        [&](std::size_t firstFrame) {
            if (outputsLog) outputsLog->record(firstFrame, session.lastOutputChanges());
        },
        [&](std::size_t firstFrame, int32 frames) {
            for (const RenderAutomation& automation : automations)
                automation.addPoints(session.nextChanges(), firstFrame, frames);
        });
    // The output file is written before the log is finished, and the state is saved last, after
    // rendering, so it holds the plug-in's state at the end of the render.
    writeWavFloat(options.outputPath, output);
    if (outputsLog) outputsLog->finish();

    if (!options.stateOut.empty()) writeBytes(options.stateOut, plugin.saveState());
    // Failures leave through exceptions, so reaching here means success.
    return 0;
}

}  // namespace cobalt::host
