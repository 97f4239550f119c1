// cobalt-host: a small command-line VST3 host.
#include "host/CommandLine.h"
#include "host/Commands.h"
#include "host/PluginModule.h"

#include <iostream>
#include <string>
#include <vector>

namespace {

// Each command name maps to its runner, whose return value becomes the exit status. An unknown
// name is a UsageError, so main prints the usage for it.
int dispatch(const std::string& command, const std::vector<std::string>& arguments) {
    if (command == "info") return cobalt::host::runInfo(arguments);
    if (command == "render") return cobalt::host::runRender(arguments);
    if (command == "editor") return cobalt::host::runEditor(arguments);
    if (command == "validate") return cobalt::host::runValidate(arguments);
    if (command == "live") return cobalt::host::runLive(arguments);
    throw cobalt::host::UsageError("unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
    using namespace cobalt::host;
    // With no command at all, the general usage is printed and the exit status is 2, the status
    // used for every usage mistake.
    if (argc < 2) {
        std::cerr << usageText("");
        return 2;
    }
    const std::string command = argv[1];
    const std::vector<std::string> given(argv + 2, argv + argc);
    // --version works either as the command or as the first argument after it, and is checked
    // before any argument splitting.
    if (command == "--version" || (!given.empty() && given.front() == "--version")) {
        std::cout << versionText() << "\n";
        return 0;
    }
    std::vector<std::string> arguments;
    try {
        // Splitting happens before the help checks, so a malformed argument is reported even when
        // help is asked for.
        arguments = splitOptionValues(command, given);
    } catch (const UsageError& error) {
        std::cerr << "cobalt-host: " << error.what() << "\n\n" << usageText(command);
        return 2;
    }
    if (command == "--help" || command == "-h" || command == "help") {
        // For "help", the first argument (if any) names the command whose usage is shown.
        std::cout << usageText(arguments.empty() ? "" : arguments.front());
        return 0;
    }
    if (asksForHelp(arguments)) {
        std::cout << usageText(command);
        return 0;
    }
    try {
        return dispatch(command, arguments);
    } catch (const UsageError& error) {
        std::cerr << "cobalt-host: " << error.what() << "\n\n" << usageText(command);
        return 2;
    } catch (const StatusError& error) {
        std::cerr << "cobalt-host: " << error.what() << "\n";
        return error.status();
    } catch (const std::exception& error) {
        std::cerr << "cobalt-host: " << error.what() << "\n";
        return 1;
    }
}
