// Running a program from a test and capturing what it answered.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace testprocess {

/// Exit status (-1 when the program did not exit normally) and the text it printed.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

/// Runs `program` with `arguments` (no shell interpretation of either), stdin from /dev/null;
/// its output goes through files in `scratchFolder`, which must exist.
Outcome run(const std::string& program, const std::vector<std::string>& arguments,
            const std::filesystem::path& scratchFolder);

/// A whole file as text (empty when it cannot be read).
std::string readText(const std::filesystem::path& path);

}  // namespace testprocess

namespace testprocess {

/// A program running beside the test, with a pipe to its standard input and its output in files.
/// The destructor kills (SIGKILL) and reaps it if it still runs; it also dies with the test process.
class Child {
public:
    /// Starts `program` with `arguments` and these extra environment variables ("NAME=VALUE").
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::filesystem::path& scratchFolder, const std::vector<std::string>& environment = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    /// Writes text to the program's standard input.
    void send(const std::string& text);
    /// Closes the program's standard input.
    void closeInput();
    /// Sends a signal.
    void signal(int number);
    /// Waits for the exit; after `timeoutSeconds` the program is killed and the status is -1.
    Outcome wait(double timeoutSeconds);
    /// What the program has printed so far on standard output.
    std::string outputSoFar() const;
    int pid() const { return processId; }

private:
    int processId = -1;
    int inputFd = -1;
    bool reaped = false;
    std::filesystem::path outPath;
    std::filesystem::path errPath;
};

}  // namespace testprocess
