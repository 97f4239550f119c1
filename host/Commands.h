// The commands of cobalt-host. Each returns the process exit status.
#pragma once

#include <string>
#include <vector>

namespace cobalt::host {

/// `info BUNDLE [--json] [--set NAME=VALUE ...] [--rate R]`: factory, classes, buses, parameters, program
/// lists, and the latency and tail the processor reports with those settings at that rate.
int runInfo(const std::vector<std::string>& arguments);
/// `render BUNDLE --in IN --out OUT [options]`: processes a sound file through the plug-in.
int runRender(const std::vector<std::string>& arguments);
/// `editor BUNDLE [--set NAME=VALUE ...] [--change NAME=VALUE ...] [--scale F] [--screenshot FILE] [--after MS]`:
/// the plug-in's editor in a window, held to the VST3 view contract.
int runEditor(const std::vector<std::string>& arguments);
/// `validate BUNDLE [--strictness 1..10] [--seed N] [--only TEXT]`: the conformance and stress battery.
int runValidate(const std::vector<std::string>& arguments);
/// `live BUNDLE [options]`: real-time processing as a JACK client, with the editor in a window.
int runLive(const std::vector<std::string>& arguments);

}  // namespace cobalt::host
