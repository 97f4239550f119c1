// Real pointer and keyboard input for the window tests: xdotool runs beside the test while the
// window's run loop goes on, and the test asks tick by tick whether it has finished.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <string>
#include <vector>

extern char** environ;

namespace EditorTest {

/// Runs one xdotool command line at a time.
class Pointer {
public:
    /// Starts xdotool with `script` (its arguments); false when it cannot be started.
    bool start(const std::vector<std::string>& script) {
        std::vector<std::string> arguments{"xdotool"};
        arguments.insert(arguments.end(), script.begin(), script.end());
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        pid_t started = 0;
        child = posix_spawnp(&started, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? started : 0;
        return child > 0;
    }
    /// True once the last command has exited (or none was started).
    bool finished() {
        if (child > 0 && waitpid(child, nullptr, WNOHANG) == child) child = 0;
        return child == 0;
    }
    /// Waits for the last command.
    void wait() {
        if (child > 0) waitpid(child, nullptr, 0);
        child = 0;
    }
    ~Pointer() { wait(); }
    Pointer() = default;
    Pointer(const Pointer&) = delete;
    Pointer& operator=(const Pointer&) = delete;

private:
    pid_t child = 0;
};

}  // namespace EditorTest
