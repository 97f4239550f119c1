#include "tests/support/Process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace testprocess {
namespace {

/// Single-quotes text for /bin/sh, so that it stays one word with no expansion.
std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

Outcome run(const std::string& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& scratchFolder) {
    const auto out = scratchFolder / "stdout.txt";
    const auto err = scratchFolder / "stderr.txt";
    std::string command = quoted(program);
    for (const std::string& argument : arguments) command += " " + quoted(argument);
    command += " >" + quoted(out.string()) + " 2>" + quoted(err.string()) + " </dev/null";
    const int raw = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readText(out);
    outcome.err = readText(err);
    return outcome;
}

}  // namespace testprocess
