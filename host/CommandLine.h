// What every cobalt-host command shares on its command line: usage texts, help and the errors
// that choose the exit status (0 success, 1 failure, 2 a mistake in the command line).
#pragma once

#include "host/PluginModule.h"

#include <string>
#include <vector>

namespace cobalt::host {

/// A mistake in the command line (unknown option, missing argument): the message, then the command's usage; status 2.
class UsageError : public HostError {
public:
    using HostError::HostError;
};

/// A failure with an exit status of its own (the live command documents several); the message alone is printed.
class StatusError : public HostError {
public:
    StatusError(int status, const std::string& message) : HostError(message), exitStatus(status) {}
    int status() const { return exitStatus; }

private:
    int exitStatus;
};

/// The usage of a command ("info", "render", "editor", "validate", "live"), or the overview for any other name.
const char* usageText(const std::string& command);

/// Whether the arguments ask for help: "--help" or "-h" anywhere.
bool asksForHelp(const std::vector<std::string>& arguments);

/// Throws the UsageError for an argument a command does not take: "unknown option" or "unexpected argument".
[[noreturn]] void rejectArgument(const std::string& command, const std::string& argument);

/// "cobalt-host VERSION": what `--version` prints (one line).
std::string versionText();

/// Splits every "--option=value" into "--option" and "value", so that each command reads both forms;
/// a UsageError for a value given to an option that takes none ("--quiet=yes").
std::vector<std::string> splitOptionValues(const std::string& command, const std::vector<std::string>& arguments);

/// The manual page (man(7) markup) built from the overview and every command's usage text.
std::string manualPage();

/// The value after an option (advancing `index`), or a UsageError naming the option.
const std::string& optionValue(const std::string& command, const std::vector<std::string>& arguments, size_t& index);

}  // namespace cobalt::host
