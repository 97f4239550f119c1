/*
 * Turns the arguments after "live" into a LiveOptions by walking them once, in order, and filling
 * one field for each recognised option. Option values come from optionValue, which gets the
 * argument list and the current index. The first argument that does not start with '-' becomes the
 * bundle, and any later one goes to rejectArgument. A mistake in shape, such as an empty port
 * name, too many ports or a missing bundle, raises UsageError, while an out-of-range value raises
 * HostError.
 */
#include "host/live/LiveOptions.h"

#include "host/CommandLine.h"
#include "host/ParameterSettings.h"

#include <jack/jack.h>

#include <cmath>
#include <cstdlib>

namespace cobalt::host::live {
namespace {

/// "a,b" as its non-empty parts.
std::vector<std::string> portNames(const std::string& option, const std::string& text) {
    // Splits at each comma. The loop runs while start <= size, so an empty text or a trailing
    // comma yields a final empty part, which comma == start rejects. For "a,b" the parts are "a"
    // at start 0 and "b" at start 2, and then start becomes 4, which ends the loop. For "a,,b" the
    // second comma is found at start 2 and the text is rejected.
    std::vector<std::string> names;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = std::min(text.find(',', start), text.size());
        if (comma == start) throw UsageError("live: " + option + " takes PORT[,PORT], not '" + text + "'");
        names.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    // Three or more parts get through the loop and are rejected only here, once the whole text is
    // split.
    if (names.size() > 2) throw UsageError("live: " + option + " takes at most two ports");
    return names;
}

}  // namespace

LiveOptions parseLiveOptions(const std::vector<std::string>& arguments) {
    LiveOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        auto value = [&]() -> const std::string& { return optionValue("live", arguments, i); };
        if (argument == "--state") options.statePath = value();
        else if (argument == "--set") options.settings.push_back(splitSetting("live", value()));
        else if (argument == "--inputs") {
            const std::string& text = value();
            // Only the exact texts "1" and "2" pass, so " 2" or "02" are rejected. Without this
            // option, inputs stays 0.
            if (text != "1" && text != "2") throw HostError("live: --inputs takes 1 or 2, not '" + text + "'");
            options.inputs = text == "1" ? 1 : 2;
        } else if (argument == "--connect-in") options.connectIn = portNames(argument, value());
        else if (argument == "--connect-out") options.connectOut = portNames(argument, value());
        else if (argument == "--no-editor") options.editor = false;
        else if (argument == "--seconds") {
            const std::string& text = value();
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            // end must reach the terminating zero, so trailing text such as "5s" fails. The
            // separate empty test is needed because strtod leaves end on the zero of an empty
            // text. NaN and infinity fail isfinite, and zero, negatives and anything above 1e7 are
            // out of range.
            if (text.empty() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0.0 || seconds > 1e7)
                throw HostError("live: --seconds takes a positive number, not '" + text + "'");
            options.seconds = seconds;
        } else if (argument == "--client-name") {
            options.clientName = value();
            // JACK's limit, counted without the terminating zero.
            const auto longest = static_cast<size_t>(jack_client_name_size() - 1);
            // The colon is refused because JACK full port names use it to separate the client from
            // the port.
            if (options.clientName.empty() || options.clientName.size() > longest ||
                options.clientName.find(':') != std::string::npos)
                throw HostError("live: --client-name takes 1 to " + std::to_string(longest) +
                                " characters without ':'");
        } else if (argument == "--quiet") options.quiet = true;
        else if (options.bundle.empty() && argument.rfind("-", 0) != 0) options.bundle = argument;
        else rejectArgument("live", argument);
    }
    // The bundle is the one argument that has no default.
    if (options.bundle.empty()) throw UsageError("live: missing BUNDLE");
    return options;
}

}  // namespace cobalt::host::live
