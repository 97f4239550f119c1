/*
 * Derives the LV2 port layout from the parameter registry: each parameter except meters and null
 * entries gets a control port numbered consecutively from firstControlPort, with a unique
 * C-identifier symbol. firstTailPort rebuilds that same list and counts it, so the tail ports
 * always follow the last control port.
 */
#include "lv2/LV2Ports.h"

#include "parameters/ParameterRegistry.h"
#include "parameters/PluginParameter.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace lv2ports {

std::string portSymbol(const std::string& title) {
    std::string symbol;
    // Each byte that is not a letter or digit becomes '_', so "2nd Gain" becomes "2nd_Gain", then
    // "p_2nd_Gain"; an empty title gives "p_".
    for (const char c : title) symbol += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    if (symbol.empty() || std::isdigit(static_cast<unsigned char>(symbol[0]))) symbol.insert(0, "p_");
    return symbol;
}

std::vector<ControlPort> controlPorts(const ParameterRegistry& registry) {
    std::vector<ControlPort> ports;
    std::set<std::string> taken;
    std::uint32_t index = firstControlPort;
    for (const PluginParameter* parameter : registry.allParameters()) {
        // Skipped entries take no index, so the port numbers have no gaps.
        if (!parameter || parameter->getKind() == kindMeter) continue;
        ControlPort port;
        port.index = index++;
        port.parameter = parameter;
        port.output = parameter->isOutput();
        port.symbol = portSymbol(parameter->getName());
        // Titles that differ only in punctuation would share a symbol: the id tells them apart.
        if (!taken.insert(port.symbol).second) {
            // For example "Gain!" and "Gain?" both give "Gain_"; the later one gets "_" and its
            // control id appended.
            port.symbol += "_" + std::to_string(parameter->getControlID());
            taken.insert(port.symbol);
        }
        ports.push_back(std::move(port));
    }
    return ports;
}

std::uint32_t firstTailPort(const ParameterRegistry& registry) {
    return firstControlPort + static_cast<std::uint32_t>(controlPorts(registry).size());
}

bool isToggle(const PluginParameter& parameter) {
    if (parameter.getKind() != kindStringList || parameter.getListEntryCount() != 2) return false;
    const auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        return text;
    };
    const std::string off = lower(parameter.getListEntry(0));
    const std::string on = lower(parameter.getListEntry(1));
    const auto endsWith = [](const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    };
    // Case-insensitive suffix match: "Boost OFF" then "Boost On" is a toggle; "On" first is not.
    return endsWith(off, "off") && endsWith(on, "on");
}

}  // namespace lv2ports
