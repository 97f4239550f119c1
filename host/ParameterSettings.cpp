/*
 * Turns a NAME=VALUE setting into a normalised parameter value. The name is split off first; the
 * value is then taken as a list entry text, or else as a plain number checked against the range
 * the controller reports.
 */
#include "host/ParameterSettings.h"

#include "host/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace cobalt::host {
namespace {

/// "A, B, C": the entry texts of a list parameter, in order.
std::string listEntries(IEditController& controller, const ParameterInfo& info) {
    std::string entries;
    for (int32 step = 0; step <= info.stepCount; ++step) {
        String128 shown{};
        // Uses the same step / stepCount spacing as the info listing; the caller asks for entries
        // only when stepCount is above zero.
        controller.getParamStringByValue(info.id, static_cast<ParamValue>(step) / info.stepCount, shown);
        entries += (step == 0 ? "" : ", ") + toUtf8(shown);
    }
    return entries;
}

}  // namespace

std::pair<std::string, std::string> splitSetting(const std::string& command, const std::string& setting) {
    // Splits at the first '=', so "Mix=a=b" gives name "Mix" and value "a=b"; an empty value is
    // left for settingValue to judge.
    const auto equals = setting.find('=');
    if (equals == std::string::npos || equals == 0)
        throw UsageError(command + ": --set takes NAME=VALUE, not '" + setting + "'");
    return {setting.substr(0, equals), setting.substr(equals + 1)};
}

ParamValue settingValue(PluginInstance& plugin, ParamID id, const std::string& name, const std::string& text,
                        const std::string& command) {
    IEditController* controller = plugin.controller();
    if (!controller) throw HostError(command + ": the plug-in has no edit controller");
    ParameterInfo info{};
    for (const ParameterInfo& candidate : plugin.parameterInfos())
        if (candidate.id == id) info = candidate;

    if ((info.flags & ParameterInfo::kIsList) != 0) {
        // List parameters take their entry text; the controller's answer must show that same text.
        String128 text16{};
        // Each byte is widened to one TChar, at most 127 of them, so the zeroed buffer keeps its
        // terminator.
        for (size_t i = 0; i < text.size() && i < 127; ++i)
            text16[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
        ParamValue normalized = 0.0;
        if (controller->getParamValueByString(id, text16, normalized) == kResultOk) {
            String128 shown{};
            controller->getParamStringByValue(id, normalized, shown);
            // A value is taken only when it displays exactly the text given; otherwise the text is
            // tried as a number.
            if (toUtf8(shown) == text) return normalized;
        }
    }
    char* end = nullptr;
    const double plain = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(plain)) {
        if ((info.flags & ParameterInfo::kIsList) != 0 && info.stepCount > 0)
            throw HostError(command + ": value '" + text + "' is not valid for " + name + "; it takes one of " +
                            listEntries(*controller, info));
        throw HostError(command + ": value '" + text + "' is not valid for " + name);
    }
    const double low = controller->normalizedParamToPlain(id, 0.0);
    const double high = controller->normalizedParamToPlain(id, 1.0);
    // For a range 0 .. 100 the tolerance is 1e-4, so 100.00005 still passes; min and max let a
    // reversed range work as well.
    const double tolerance = 1e-6 * std::max(1.0, std::fabs(high - low));
    if (plain < std::min(low, high) - tolerance || plain > std::max(low, high) + tolerance) {
        char range[96];
        std::snprintf(range, sizeof(range), "%g .. %g", low, high);
        throw HostError(command + ": value " + text + " is outside the range " + range + " of " + name);
    }
    return controller->plainParamToNormalized(id, plain);
}

}  // namespace cobalt::host
