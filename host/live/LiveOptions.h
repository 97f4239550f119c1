// The command line of `cobalt-host live`.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace cobalt::host::live {

struct LiveOptions {
    std::string bundle;
    std::string statePath;  ///< empty: no state file
    std::vector<std::pair<std::string, std::string>> settings;
    int inputs = 0;  ///< 0: the plug-in's main input bus
    std::vector<std::string> connectIn;
    std::vector<std::string> connectOut;
    bool editor = true;
    double seconds = 0.0;  ///< 0: until stopped
    std::string clientName = "cobaltine";
    bool quiet = false;
};

/// Parses the arguments after "live"; UsageError for a mistake in their shape, HostError for a bad value.
LiveOptions parseLiveOptions(const std::vector<std::string>& arguments);

}  // namespace cobalt::host::live
