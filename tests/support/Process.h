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
