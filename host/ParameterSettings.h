// NAME=VALUE settings from a command line, resolved through the plug-in's own controller.
#pragma once

#include "host/PluginModule.h"

#include <string>
#include <utility>

namespace cobalt::host {

/// Splits "NAME=VALUE"; a UsageError naming `command` when there is no '=' or no name.
std::pair<std::string, std::string> splitSetting(const std::string& command, const std::string& setting);

/// The normalised value of parameter `id` (titled `name`) for `text`: the entry text of a list parameter
/// or a plain value within its range. Throws HostError ("COMMAND: value ... not valid / outside the range ...").
ParamValue settingValue(PluginInstance& plugin, ParamID id, const std::string& name, const std::string& text,
                        const std::string& command);

}  // namespace cobalt::host
