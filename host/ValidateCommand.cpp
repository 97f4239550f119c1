// cobalt-host validate: the conformance and stress battery on a plug-in bundle.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/ParameterSettings.h"
#include "host/PluginModule.h"
#include "host/validation/Battery.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>

namespace cobalt::host {
namespace {

// Leading whitespace and a sign are accepted, as strtol allows; empty text, trailing characters,
// overflow and values outside low to high all throw.
long parseWhole(const std::string& text, const std::string& what, long low, long high) {
    char* end = nullptr;
    // Cleared first so that a stale ERANGE from an earlier call cannot reject a valid number.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        throw HostError("validate: " + what + " must be a whole number from " + std::to_string(low) + " to " +
                        std::to_string(high) + ", not '" + text + "'");
    return value;
}

validation::BatteryOptions parseOptions(const std::vector<std::string>& arguments) {
    validation::BatteryOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Wrapped in a lambda so that only options that take a value ask optionValue for one.
        auto value = [&]() -> const std::string& { return optionValue("validate", arguments, i); };
        // Options given twice keep their last value, while --set, --ir-* and --capture-*
        // accumulate in the order given.
        if (argument == "--strictness")
            options.strictness = static_cast<int>(parseWhole(value(), "--strictness", 1, 10));
        else if (argument == "--seed")
            options.seed = static_cast<std::uint32_t>(parseWhole(value(), "--seed", 0, 4294967295L));
        else if (argument == "--only") options.only = value();
        else if (argument == "--set") options.settings.push_back(splitSetting("validate", value()));
        else if (argument == "--timeout")
            options.timeoutSeconds = static_cast<int>(parseWhole(value(), "--timeout", 1, 86400));
        else if (argument == "--ir-left") options.impulses.emplace_back(0, value());
        else if (argument == "--ir-right") options.impulses.emplace_back(1, value());
        else if (argument == "--capture-left") options.captures.emplace_back(0, value());
        else if (argument == "--capture-right") options.captures.emplace_back(1, value());
        else if (options.bundle.empty() && argument.rfind("--", 0) != 0) options.bundle = argument;
        else rejectArgument("validate", argument);
    }
    // Checked after the loop, so the bundle may appear before or after the options.
    if (options.bundle.empty()) throw UsageError("validate: missing BUNDLE");
    return options;
}

}  // namespace

int runValidate(const std::vector<std::string>& arguments) {
    // The block below closes before the battery runs, so its module and instance are destroyed
    // first and do not overlap with what the battery loads.
    const validation::BatteryOptions options = parseOptions(arguments);
    {
        // A bundle that cannot be loaded at all is a usage problem, not a list of failed checks.
        PluginModule module(options.bundle);
        if (module.firstAudioClass() < 0) throw HostError("plug-in '" + options.bundle + "' has no audio effect class");
        // Settings that name no parameter or give no valid value are refused before any check runs.
        PluginInstance instance(module, module.firstAudioClass());
        // The value is computed only for the errors it throws; this throwaway instance is not the
        // one the battery tests.
        for (const auto& [name, text] : options.settings)
            settingValue(instance, instance.parameterByTitle(name), name, text, "validate");
    }
    std::cout << "validating " << options.bundle << " at strictness " << options.strictness << ", seed " << options.seed
              << std::endl;
    // Side 0 is printed as left and 1 as right, matching the --ir-left and --ir-right options.
    for (const auto& [side, path] : options.impulses)
        std::cout << "with the " << (side ? "right" : "left") << " cabinet impulse " << path << std::endl;
    for (const auto& [side, path] : options.captures)
        std::cout << "with the " << (side ? "right" : "left") << " capture " << path << std::endl;
    // The battery's result becomes the command's exit status.
    return validation::runBattery(options, std::cout);
}

}  // namespace cobalt::host
