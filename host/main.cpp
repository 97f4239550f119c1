// cobalt-host: a small command-line VST3 host.
#include "host/Commands.h"
#include "host/PluginModule.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

void printUsage() {
    std::cerr << "usage:\n"
                 "  cobalt-host info BUNDLE [--json]\n"
                 "  cobalt-host render BUNDLE --in IN --out OUT [--rate R] [--block N] [--set NAME=VALUE ...]\n"
                 "                     [--preset N] [--bypass] [--tail SECONDS] [--state-in FILE] [--state-out FILE]\n"
                 "                     [--inputs 1|2] [--outputs 1|2]\n"
                 "  cobalt-host editor BUNDLE [--set NAME=VALUE ...] [--change NAME=VALUE ...] [--scale F]\n"
                 "                    [--screenshot FILE] [--after MS]\n"
                 "  cobalt-host validate BUNDLE [--strictness 1..10] [--seed N] [--only TEXT] [--timeout SECONDS]\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage();
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> arguments(argv + 2, argv + argc);
    try {
        if (command == "info") return cobalt::host::runInfo(arguments);
        if (command == "render") return cobalt::host::runRender(arguments);
        if (command == "editor") return cobalt::host::runEditor(arguments);
        if (command == "validate") return cobalt::host::runValidate(arguments);
        if (command == "--help" || command == "-h" || command == "help") {
            printUsage();
            return 0;
        }
        std::cerr << "cobalt-host: unknown command '" << command << "'\n";
        printUsage();
        return 2;
    } catch (const cobalt::host::HostError& error) {
        std::cerr << "cobalt-host: " << error.what() << "\n";
        return 1;
    } catch (const std::exception& error) {
        std::cerr << "cobalt-host: " << error.what() << "\n";
        return 1;
    }
}
