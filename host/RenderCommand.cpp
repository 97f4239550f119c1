// cobalt-host render: a sound file through the plug-in, block by block, as an offline bounce.
#include "host/AudioFile.h"
#include "host/Commands.h"
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>

namespace cobalt::host {
namespace {

struct RenderOptions {
    std::string bundle;
    std::string inputPath;
    std::string outputPath;
    double rate = 0.0;  ///< 0: the input file's rate
    int32 blockSize = 512;
    std::vector<std::pair<std::string, std::string>> settings;
    bool bypass = false;
    double tailSeconds = 0.0;
    std::string stateIn;
    std::string stateOut;
    int32 inputs = 0;  ///< 0: from the file (1 or 2)
    int32 outputs = 2;
    int preset = -1;
};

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
    if (value != std::floor(value) || value < low || value > high)
        throw HostError("render: " + what + " must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return static_cast<int32>(value);
}

RenderOptions parseOptions(const std::vector<std::string>& arguments) {
    RenderOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) throw HostError("render: " + argument + " needs a value");
            return arguments[++i];
        };
        if (argument == "--in") options.inputPath = value();
        else if (argument == "--out") options.outputPath = value();
        else if (argument == "--rate") options.rate = parseNumber(value(), "rate");
        else if (argument == "--block") options.blockSize = parseCount(value(), "block size", 1, 65536);
        else if (argument == "--set") {
            const std::string& setting = value();
            const auto equals = setting.find('=');
            if (equals == std::string::npos || equals == 0)
                throw HostError("render: --set takes NAME=VALUE, not '" + setting + "'");
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (argument == "--bypass") options.bypass = true;
        else if (argument == "--tail") options.tailSeconds = parseNumber(value(), "tail");
        else if (argument == "--state-in") options.stateIn = value();
        else if (argument == "--state-out") options.stateOut = value();
        else if (argument == "--inputs") options.inputs = parseCount(value(), "--inputs", 1, 2);
        else if (argument == "--outputs") options.outputs = parseCount(value(), "--outputs", 1, 2);
        else if (argument == "--preset") options.preset = parseCount(value(), "--preset", 0, 1 << 20);
        else if (options.bundle.empty() && argument.rfind("--", 0) != 0) options.bundle = argument;
        else throw HostError("render: unexpected argument '" + argument + "'");
    }
    if (options.bundle.empty()) throw HostError("render: missing BUNDLE");
    if (options.inputPath.empty()) throw HostError("render: missing --in FILE");
    if (options.outputPath.empty()) throw HostError("render: missing --out FILE");
    if (options.rate < 0.0 || (options.rate > 0.0 && options.rate < 1000.0))
        throw HostError("render: --rate must be at least 1000");
    if (options.tailSeconds < 0.0) throw HostError("render: --tail must not be negative");
    return options;
}

std::vector<std::uint8_t> readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw HostError("cannot read state file '" + path + "'");
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw HostError("cannot write state file '" + path + "'");
}

/// The normalised value of NAME=VALUE through the controller's own conversions.
ParamValue settingValue(PluginInstance& plugin, ParamID id, const std::string& name, const std::string& text) {
    IEditController* controller = plugin.controller();
    ParameterInfo info{};
    for (const ParameterInfo& candidate : plugin.parameterInfos())
        if (candidate.id == id) info = candidate;

    const bool isList = (info.flags & ParameterInfo::kIsList) != 0;
    if (isList) {
        // List parameters take their entry text.
        String128 text16{};
        for (size_t i = 0; i < text.size() && i < 127; ++i)
            text16[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
        ParamValue normalized = 0.0;
        if (controller->getParamValueByString(id, text16, normalized) == kResultOk) {
            String128 shown{};
            controller->getParamStringByValue(id, normalized, shown);
            if (toUtf8(shown) == text) return normalized;
        }
    }
    char* end = nullptr;
    const double plain = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(plain))
        throw HostError("render: value '" + text + "' is not valid for " + name);
    const double low = controller->normalizedParamToPlain(id, 0.0);
    const double high = controller->normalizedParamToPlain(id, 1.0);
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(high - low));
    if (plain < std::min(low, high) - tolerance || plain > std::max(low, high) + tolerance) {
        char range[96];
        std::snprintf(range, sizeof(range), "%g .. %g", low, high);
        throw HostError("render: value " + text + " is outside the range " + range + " of " + name);
    }
    return controller->plainParamToNormalized(id, plain);
}

void showProgress(double fraction) {
    const int width = 40;
    const int filled = static_cast<int>(fraction * width);
    std::fprintf(stderr, "\r[%.*s%*s] %3d%%", filled, "########################################", width - filled, "",
                 static_cast<int>(fraction * 100.0));
    if (fraction >= 1.0) std::fprintf(stderr, "\n");
}

/// The input channels the plug-in bus receives: the file's first channels, the first repeated if needed.
std::vector<std::vector<float>> busChannels(const Audio& audio, int32 channels, size_t tailFrames) {
    std::vector<std::vector<float>> bus;
    for (int32 c = 0; c < channels; ++c) {
        const size_t source = std::min<size_t>(static_cast<size_t>(c), audio.channels.size() - 1);
        std::vector<float> channel = audio.channels[source];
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
    PluginInstance plugin(module, module.firstAudioClass());

    SessionConfig config;
    config.sampleRate = options.rate > 0.0 ? options.rate : input.sampleRate;
    config.maxBlockSize = options.blockSize;
    config.inputChannels =
        options.inputs > 0 ? options.inputs : std::min<int32>(2, static_cast<int32>(input.channels.size()));
    config.outputChannels = options.outputs;

    // Resolve every setting before touching the plug-in's state, so a bad one changes nothing.
    std::vector<std::pair<ParamID, ParamValue>> changes;
    if (options.preset >= 0) {
        ParamID presets = 0;
        if (!plugin.findParameterWithFlag(ParameterInfo::kIsProgramChange, presets))
            throw HostError("render: the plug-in offers no presets");
        ParameterInfo info{};
        for (const ParameterInfo& candidate : plugin.parameterInfos())
            if (candidate.id == presets) info = candidate;
        if (options.preset > info.stepCount)
            throw HostError("render: preset " + std::to_string(options.preset) + " does not exist");
        changes.emplace_back(presets, info.stepCount > 0 ? static_cast<double>(options.preset) / info.stepCount : 0.0);
    }
    for (const auto& [name, text] : options.settings) {
        const ParamID id = plugin.parameterByTitle(name);
        changes.emplace_back(id, settingValue(plugin, id, name, text));
    }
    if (options.bypass) {
        ParamID bypass = 0;
        if (!plugin.findParameterWithFlag(ParameterInfo::kIsBypass, bypass))
            throw HostError("render: the plug-in has no bypass parameter");
        changes.emplace_back(bypass, 1.0);
    }

    if (!options.stateIn.empty()) plugin.restoreState(readBytes(options.stateIn));

    ProcessingSession session(plugin, config);
    for (const auto& [id, value] : changes) {
        if (plugin.controller()) plugin.controller()->setParamNormalized(id, value);
        session.nextChanges().add(id, 0, value);
    }

    const auto tailFrames = static_cast<size_t>(options.tailSeconds * config.sampleRate);
    const bool terminal = isatty(STDERR_FILENO) != 0;
    Audio output;
    output.sampleRate = config.sampleRate;
    output.channels = session.render(busChannels(input, config.inputChannels, tailFrames), options.blockSize,
                                     terminal ? &showProgress : nullptr);
    writeWavFloat(options.outputPath, output);

    if (!options.stateOut.empty()) writeBytes(options.stateOut, plugin.saveState());
    return 0;
}

}  // namespace cobalt::host
