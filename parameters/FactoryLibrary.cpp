/*
 * Parses a library text line by line into new presets and appends them to the registry only if
 * every line is valid. Each [Name] header starts a preset from preset 0's values. The category,
 * description and Title = value lines that follow fill in the newest preset, with titles matched
 * to parameters by name. Presets stay in a local list until the end, so an error leaves the
 * registry untouched.
 */
#include "parameters/FactoryLibrary.h"

#include "parameters/ParameterRegistry.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

namespace {

// Strips spaces, tabs and carriage returns at both ends, so CRLF text reads like LF text; an
// all-blank line becomes empty.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Searches by host title in registry order and skips null entries, so if two parameters share a
// title the first one wins.
const PluginParameter* parameterTitled(const ParameterRegistry& registry, const std::string& title) {
    for (const PluginParameter* parameter : registry.allParameters())
        if (parameter && parameter->getName() == title) return parameter;
    return nullptr;
}

/// The plain value `text` gives `parameter`: a list's entry text, or a number inside the range.
bool plainValueOf(const PluginParameter& parameter, const std::string& text, double& plain, std::string& error) {
    if (parameter.getKind() == kindStringList) {
        const int entry = parameter.findListEntry(text);
        if (entry < 0) {
            error = "'" + text + "' is not an entry of " + parameter.getName();
            return false;
        }
        plain = entry;
        return true;
    }
    char* end = nullptr;
    errno = 0;
    plain = std::strtod(text.c_str(), &end);
    // strtod reads empty text as 0, stops at trailing junk such as the x of 5x, reports overflow
    // through ERANGE and accepts inf and nan, so each of these needs its own test.
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(plain)) {
        error = "'" + text + "' is not a number";
        return false;
    }
    // The bounds are inclusive: for a range of 0 to 10, both 0 and 10 pass and 10.5 fails.
    if (plain < parameter.getMin() || plain > parameter.getMax()) {
        error = text + " is outside the range of " + parameter.getName();
        return false;
    }
    return true;
}

}  // namespace

bool declareFactoryLibrary(ParameterRegistry& registry, const std::string& text, std::string& error) {
    const PresetInfo* base = registry.getPreset(0);
    if (!base) {
        error = "the library needs preset 0 to start from";
        return false;
    }
    std::vector<std::unique_ptr<PresetInfo>> read;
    std::istringstream lines(text);
    std::string line;
    // Counts every physical line, blanks and comments included, so the reported numbers match the
    // text.
    int number = 0;
    auto fail = [&](const std::string& reason) {
        error = "line " + std::to_string(number) + ": " + reason;
        return false;
    };
    // Checks only the newest preset. It runs before each new header and once after the loop, so
    // every preset is checked once; the final check reports the last line read.
    auto complete = [&]() -> bool {
        if (read.empty()) return true;
        const PresetInfo& last = *read.back();
        if (last.category.empty() || last.description.empty())
            return fail("preset '" + last.name + "' lacks a category or a description");
        return true;
    };
    while (std::getline(lines, line)) {
        ++number;
        const std::string content = trimmed(line);
        if (content.empty() || content[0] == '#') continue;
        if (content.front() == '[') {
            if (content.back() != ']' || content.size() < 3) return fail("a preset name is written [Name]");
            if (!complete()) return false;
            const std::string name = trimmed(content.substr(1, content.size() - 2));
            for (uint32_t i = 0; i < registry.getPresetCount(); ++i)
                if (registry.getPresetName(i) == name) return fail("preset '" + name + "' appears twice");
            for (const auto& preset : read)
                if (preset->name == name) return fail("preset '" + name + "' appears twice");
            // Indices continue after the registry's presets: with only Factory Preset present, the
            // first preset read gets index 1 and the next gets 2.
            auto preset = std::make_unique<PresetInfo>(registry.getPresetCount() + read.size(), name);
            preset->presetParameters = base->presetParameters;
            read.push_back(std::move(preset));
            continue;
        }
        const auto equals = content.find('=');
        if (equals == std::string::npos) return fail("expected Title = value");
        if (read.empty()) return fail("a setting before the first [Name]");
        // Only the first equals sign splits the line, so description = a=b keeps a=b as the value.
        const std::string key = trimmed(content.substr(0, equals));
        const std::string value = trimmed(content.substr(equals + 1));
        PresetInfo& preset = *read.back();
        if (key == "category") {
            preset.category = value;
        } else if (key == "description") {
            preset.description = value;
        } else {
            const PluginParameter* parameter = parameterTitled(registry, key);
            if (!parameter || parameter->isOutput()) return fail("no control is titled '" + key + "'");
            double plain = 0.0;
            std::string reason;
            if (!plainValueOf(*parameter, value, plain, reason)) return fail(reason);
            ParameterRegistry::setPresetParameter(preset.presetParameters, parameter->getControlID(), plain);
        }
    }
    if (!complete()) return false;
    // Ownership passes to the registry only here; on any earlier return the local unique pointers
    // delete the partial presets.
    for (auto& preset : read) registry.addPreset(preset.release());
    return true;
}
