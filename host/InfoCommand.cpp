// cobalt-host info: everything a host learns about a plug-in before using it.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/Json.h"
#include "host/ParameterSettings.h"
#include "host/PluginModule.h"
#include "host/ProcessingSession.h"

#include "pluginterfaces/vst/ivstunits.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace cobalt::host {
namespace {

// Everything the info command prints about one parameter: the controller's info, its plain range,
// its default as a plain value and as text, and, for a list parameter, one text per step.
struct ParameterReport {
    ParameterInfo info;
    double minimum;
    double maximum;
    double defaultPlain;
    std::string defaultText;
    std::vector<std::string> entries;
};

// One program list with its names in index order; a name the controller will not give is kept as
// an empty string, so positions still match program indices.
struct ProgramListReport {
    ProgramListInfo info;
    std::vector<std::string> programs;
};

/// What the processor answers once set up and active with the requested settings.
struct ProcessingReport {
    // collectProcessing always overwrites this with the rate it was asked for, so both printers
    // report the rate actually tried.
    double sampleRate = 48000.0;
    // Set only after setup, activation, the silent block and both queries; while false, problem
    // holds the reason and latency and tail stay zero.
    bool available = false;
    std::string problem;  ///< why it is not available
    uint32 latencySamples = 0;
    uint32 tailSamples = 0;
};

// Writes the 16 bytes of a class ID as 32 upper-case hex digits. Each snprintf writes two digits
// and a terminator, and the next pass overwrites that terminator, so the last call leaves the text
// terminated at index 32.
std::string cidText(const TUID cid) {
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", static_cast<unsigned char>(cid[i]));
    return text;
}

// Returns an empty string when the controller refuses, so a parameter without a display text still
// gets a report instead of an error.
std::string valueText(IEditController* controller, ParamID id, ParamValue normalized) {
    String128 text{};
    if (controller->getParamStringByValue(id, normalized, text) != kResultOk) return {};
    return toUtf8(text);
}

std::vector<ParameterReport> collectParameters(PluginInstance& plugin) {
    std::vector<ParameterReport> reports;
    IEditController* controller = plugin.controller();
    if (!controller) return reports;
    for (const ParameterInfo& info : plugin.parameterInfos()) {
        ParameterReport report{info,
                               controller->normalizedParamToPlain(info.id, 0.0),
                               controller->normalizedParamToPlain(info.id, 1.0),
                               controller->normalizedParamToPlain(info.id, info.defaultNormalizedValue),
                               valueText(controller, info.id, info.defaultNormalizedValue),
                               {}};
        // A list parameter with stepCount N has N + 1 entries at normalised values step / N; for
        // stepCount 2 these are 0, 0.5 and 1. A stepCount of zero gets no entries.
        if ((info.flags & ParameterInfo::kIsList) != 0 && info.stepCount > 0)
            for (int32 step = 0; step <= info.stepCount; ++step)
                report.entries.push_back(valueText(controller, info.id, static_cast<double>(step) / info.stepCount));
        reports.push_back(report);
    }
    return reports;
}

std::vector<ProgramListReport> collectProgramLists(PluginInstance& plugin) {
    std::vector<ProgramListReport> lists;
    if (!plugin.controller()) return lists;
    void* object = nullptr;
    // On success queryInterface adds a reference, which the release after the loop gives back; a
    // controller without unit info yields no lists.
    if (plugin.controller()->queryInterface(IUnitInfo::iid, &object) != kResultOk || !object) return lists;
    auto* units = static_cast<IUnitInfo*>(object);
    for (int32 i = 0; i < units->getProgramListCount(); ++i) {
        ProgramListReport list{};
        // A list whose info cannot be read is skipped, so fewer lists may be printed than
        // getProgramListCount reports.
        if (units->getProgramListInfo(i, list.info) != kResultOk) continue;
        for (int32 p = 0; p < list.info.programCount; ++p) {
            String128 name{};
            list.programs.push_back(units->getProgramName(list.info.id, p, name) == kResultOk ? toUtf8(name) : "");
        }
        lists.push_back(list);
    }
    units->release();
    return lists;
}

std::vector<BusInfo> collectBuses(IComponent* component) {
    std::vector<BusInfo> buses;
    // Buses come out grouped as audio inputs, audio outputs, event inputs, then event outputs; a
    // bus whose info cannot be read is left out.
    for (MediaType type : {kAudio, kEvent})
        for (BusDirection direction : {kInput, kOutput})
            for (int32 i = 0; i < component->getBusCount(type, direction); ++i) {
                BusInfo bus{};
                if (component->getBusInfo(type, direction, i, bus) == kResultOk) buses.push_back(bus);
            }
    return buses;
}

double parseRate(const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double rate = std::strtod(text.c_str(), &end);
    // Rejects an empty text, trailing characters such as "44.1k", overflow, infinity, NaN and
    // anything below 1000; "96000" gives 96000.0.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(rate) || rate < 1000.0)
        throw HostError("info: --rate takes a rate of at least 1000, not '" + text + "'");
    return rate;
}

/// Sets the processor up at `rate`, activates it, hands it the settings (to the controller and with
/// one silent block, as a host does) and reads its latency and tail through the ABI.
ProcessingReport collectProcessing(PluginInstance& plugin, double rate,
                                   const std::vector<std::pair<ParamID, ParamValue>>& settings) {
    ProcessingReport report;
    report.sampleRate = rate;
    // A missing audio processor is reported, not thrown, so info still prints everything else.
    if (!plugin.processor()) {
        report.problem = "not an audio processor";
        return report;
    }
    SessionConfig config;
    config.sampleRate = rate;
    config.maxBlockSize = 64;
    // The plug-in gets two input channels only when it declares at least one audio input bus;
    // otherwise it gets none.
    config.inputChannels = plugin.component()->getBusCount(kAudio, kInput) > 0 ? 2 : 0;
    try {
        // The session is built inside the try, so a setup or activation failure becomes the
        // report's problem; it is torn down when this scope ends.
        ProcessingSession session(plugin, config);
        // Each setting goes to the controller and, as a point at sample offset 0, into the next
        // block's changes, so processor and controller agree before latency and tail are read.
        for (const auto& [id, value] : settings) {
            if (plugin.controller()) plugin.controller()->setParamNormalized(id, value);
            session.nextChanges().add(id, 0, value);
        }
        std::vector<std::vector<float>> silence(static_cast<size_t>(config.inputChannels), std::vector<float>(64));
        session.render(silence.empty() ? std::vector<std::vector<float>>{} : silence, 64);
        // With no input channels, a further block goes straight to process with null inputs and a
        // scratch output of outputChannels × 64 samples, laid out one channel after another.
        if (silence.empty()) {
            std::vector<float> output(64 * static_cast<size_t>(config.outputChannels));
            std::vector<float*> outputs;
            for (int32 c = 0; c < config.outputChannels; ++c) outputs.push_back(output.data() + 64 * c);
            session.process(nullptr, outputs.data(), 64);
        }
        // Latency and tail are read after the silent block, once the settings have been processed.
        report.latencySamples = plugin.processor()->getLatencySamples();
        report.tailSamples = plugin.processor()->getTailSamples();
        report.available = true;
    } catch (const HostError& error) {
        report.problem = error.what();
    }
    return report;
}

void printText(IPluginFactory* factory, const std::vector<PClassInfo2>& classes, const std::vector<BusInfo>& buses,
               const std::vector<ParameterReport>& parameters, const std::vector<ProgramListReport>& lists,
               const ProcessingReport& processing) {
    PFactoryInfo factoryInfo{};
    factory->getFactoryInfo(&factoryInfo);
    std::cout << "Factory: " << factoryInfo.vendor << "  " << factoryInfo.url << "  " << factoryInfo.email << "  flags "
              << factoryInfo.flags << "\n";
    // Classes filled from a basic PClassInfo print empty sub-categories, version, SDK version and
    // vendor.
    for (const PClassInfo2& info : classes)
        std::cout << "Class: \"" << info.name << "\"  category \"" << info.category << "\"  sub-categories \""
                  << info.subCategories << "\"  version " << info.version << "  " << info.sdkVersion << "  vendor \""
                  << info.vendor << "\"  cid " << cidText(info.cid) << "\n";
    for (const BusInfo& bus : buses)
        std::cout << "Bus: " << (bus.mediaType == kAudio ? "audio " : "event ")
                  << (bus.direction == kInput ? "input  " : "output ") << (bus.busType == kMain ? "main " : "aux  ")
                  << "\"" << toUtf8(bus.name) << "\"  " << bus.channelCount << " channels  flags " << bus.flags << "\n";
    std::cout << "Parameters: " << parameters.size() << "\n";
    for (const ParameterReport& p : parameters) {
        std::cout << "  " << p.info.id << "  \"" << toUtf8(p.info.title) << "\"  units \"" << toUtf8(p.info.units)
                  << "\"  steps " << p.info.stepCount << "  flags " << p.info.flags << "  range " << p.minimum << " .. "
                  << p.maximum << "  default " << p.defaultPlain << " (" << p.info.defaultNormalizedValue << ") \""
                  << p.defaultText << "\"";
        if (!p.entries.empty()) {
            std::cout << "  entries:";
            for (const std::string& entry : p.entries) std::cout << " \"" << entry << "\"";
        }
        std::cout << "\n";
    }
    for (const ProgramListReport& list : lists) {
        std::cout << "Program list " << list.info.id << " \"" << toUtf8(list.info.name) << "\":";
        for (const std::string& program : list.programs) std::cout << " \"" << program << "\"";
        std::cout << "\n";
    }
    std::cout << "At " << processing.sampleRate << " Hz: ";
    // kInfiniteTail is spelled out as "infinite"; any other tail is printed as a sample count.
    if (!processing.available) std::cout << "not processing (" << processing.problem << ")\n";
    else
        std::cout << "latency " << processing.latencySamples << " samples, tail "
                  << (processing.tailSamples == kInfiniteTail ? std::string("infinite")
                                                              : std::to_string(processing.tailSamples) + " samples")
                  << "\n";
}

void printJson(IPluginFactory* factory, const std::vector<PClassInfo2>& classes, const std::vector<BusInfo>& buses,
               const std::vector<ParameterReport>& parameters, const std::vector<ProgramListReport>& lists,
               const ProcessingReport& processing) {
    PFactoryInfo factoryInfo{};
    factory->getFactoryInfo(&factoryInfo);
    // The whole document is built in a string stream and written to standard output in one piece.
    std::ostringstream out;
    out << "{\n  \"factory\": {\"vendor\": " << jsonString(factoryInfo.vendor)
        << ", \"url\": " << jsonString(factoryInfo.url) << ", \"email\": " << jsonString(factoryInfo.email)
        << ", \"flags\": " << factoryInfo.flags << "},\n  \"classes\": [";
    for (size_t i = 0; i < classes.size(); ++i) {
        const PClassInfo2& c = classes[i];
        // A newline comes before every element and a comma before every element after the first,
        // so no array ends in a trailing comma.
        out << (i ? ",\n" : "\n") << "    {\"cid\": " << jsonString(cidText(c.cid))
            << ", \"category\": " << jsonString(c.category) << ", \"name\": " << jsonString(c.name)
            << ", \"subCategories\": " << jsonString(c.subCategories) << ", \"vendor\": " << jsonString(c.vendor)
            << ", \"version\": " << jsonString(c.version) << ", \"sdkVersion\": " << jsonString(c.sdkVersion)
            << ", \"cardinality\": " << c.cardinality << ", \"classFlags\": " << c.classFlags << "}";
    }
    out << "\n  ],\n  \"buses\": [";
    for (size_t i = 0; i < buses.size(); ++i) {
        const BusInfo& b = buses[i];
        out << (i ? ",\n" : "\n") << "    {\"direction\": " << jsonString(b.direction == kInput ? "input" : "output")
            << ", \"type\": "
            << jsonString(std::string(b.mediaType == kAudio ? "audio" : "event") +
                          (b.busType == kMain ? "/main" : "/aux"))
            << ", \"name\": " << jsonString(toUtf8(b.name)) << ", \"channels\": " << b.channelCount
            << ", \"flags\": " << b.flags << "}";
    }
    out << "\n  ],\n  \"parameters\": [";
    for (size_t i = 0; i < parameters.size(); ++i) {
        const ParameterReport& p = parameters[i];
        out << (i ? ",\n" : "\n") << "    {\"id\": " << p.info.id << ", \"title\": " << jsonString(toUtf8(p.info.title))
            << ", \"units\": " << jsonString(toUtf8(p.info.units)) << ", \"stepCount\": " << p.info.stepCount
            << ", \"flags\": " << p.info.flags << ", \"min\": " << jsonNumber(p.minimum)
            << ", \"max\": " << jsonNumber(p.maximum) << ", \"defaultPlain\": " << jsonNumber(p.defaultPlain)
            << ", \"defaultNormalized\": " << jsonNumber(p.info.defaultNormalizedValue)
            << ", \"defaultText\": " << jsonString(p.defaultText) << ", \"unitId\": " << p.info.unitId;
        if (!p.entries.empty()) {
            out << ", \"entries\": [";
            for (size_t e = 0; e < p.entries.size(); ++e) out << (e ? ", " : "") << jsonString(p.entries[e]);
            out << "]";
        }
        out << "}";
    }
    out << "\n  ],\n  \"programLists\": [";
    for (size_t i = 0; i < lists.size(); ++i) {
        out << (i ? ",\n" : "\n") << "    {\"id\": " << lists[i].info.id
            << ", \"name\": " << jsonString(toUtf8(lists[i].info.name)) << ", \"programs\": [";
        for (size_t p = 0; p < lists[i].programs.size(); ++p)
            out << (p ? ", " : "") << jsonString(lists[i].programs[p]);
        out << "]}";
    }
    out << "\n  ],\n  \"sampleRate\": " << jsonNumber(processing.sampleRate);
    // The latency and tail keys appear only when processing worked; otherwise a processingProblem
    // key replaces both. The tail is written as its raw number, kInfiniteTail included.
    if (processing.available)
        out << ",\n  \"latencySamples\": " << processing.latencySamples
            << ",\n  \"tailSamples\": " << processing.tailSamples;
    else out << ",\n  \"processingProblem\": " << jsonString(processing.problem);
    out << "\n}\n";
    std::cout << out.str();
}

}  // namespace

// Parses the arguments, lists the factory's classes, opens the first audio effect class, resolves
// any --set values and prints text or JSON. It returns 0; failures are thrown.
int runInfo(const std::vector<std::string>& arguments) {
    std::string bundle;
    bool json = false;
    double rate = 48000.0;
    std::vector<std::pair<std::string, std::string>> settings;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--json") json = true;
        else if (argument == "--rate") rate = parseRate(optionValue("info", arguments, i));
        else if (argument == "--set") settings.push_back(splitSetting("info", optionValue("info", arguments, i)));
        else if (bundle.empty() && argument.rfind("--", 0) != 0) bundle = argument;
        else rejectArgument("info", argument);
    }
    if (bundle.empty()) throw UsageError("info: missing BUNDLE");

    PluginModule module(bundle);
    std::vector<PClassInfo2> classes;
    void* object = nullptr;
    IPluginFactory2* factory2 = nullptr;
    // IPluginFactory2 is optional. With it, each class gives its full info; without it, or when
    // its call fails, the basic fields are copied into a zeroed PClassInfo2.
    if (module.factory()->queryInterface(IPluginFactory2::iid, &object) == kResultOk)
        factory2 = static_cast<IPluginFactory2*>(object);
    for (int32 i = 0; i < module.factory()->countClasses(); ++i) {
        PClassInfo2 info{};
        if (factory2 && factory2->getClassInfo2(i, &info) == kResultOk) {
            classes.push_back(info);
        } else {
            PClassInfo basic{};
            if (module.factory()->getClassInfo(i, &basic) != kResultOk) continue;
            std::memcpy(info.cid, basic.cid, sizeof(TUID));
            info.cardinality = basic.cardinality;
            std::memcpy(info.category, basic.category, sizeof(basic.category));
            std::memcpy(info.name, basic.name, sizeof(basic.name));
            classes.push_back(info);
        }
    }
    // Gives back the reference queryInterface added; the factory itself stays owned by the module.
    if (factory2) factory2->release();

    // firstAudioClass gives -1 when no class has the audio effect category, and the instance
    // constructor then throws.
    PluginInstance plugin(module, module.firstAudioClass());
    const auto buses = collectBuses(plugin.component());
    const auto parameters = collectParameters(plugin);
    const auto lists = collectProgramLists(plugin);
    // Settings are resolved before processing starts, so a bad one is reported before anything runs.
    std::vector<std::pair<ParamID, ParamValue>> changes;
    // Resolving names and values needs a controller, so a missing one is an error only when
    // settings were given.
    if (!settings.empty() && !plugin.controller()) throw HostError("info: the plug-in has no edit controller");
    for (const auto& [name, text] : settings) {
        // parameterByTitle and settingValue throw on an unknown or ambiguous name or an invalid
        // value, so processing never starts with a partly resolved list.
        const ParamID id = plugin.parameterByTitle(name);
        changes.emplace_back(id, settingValue(plugin, id, name, text, "info"));
    }
    const ProcessingReport processing = collectProcessing(plugin, rate, changes);
    if (json) printJson(module.factory(), classes, buses, parameters, lists, processing);
    else printText(module.factory(), classes, buses, parameters, lists, processing);
    return 0;
}

}  // namespace cobalt::host
