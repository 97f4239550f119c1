// Commands typed or piped into `cobalt-host live` on standard input, one per line, read without
// ever blocking the control thread.
#pragma once

#include <string>
#include <vector>

namespace cobalt::host::live {

class CommandInput {
public:
    /// Control thread: reads from `fd` (standard input) until it ends.
    explicit CommandInput(int fd);
    /// Control thread: the complete lines that have arrived (waiting at most `waitMs` for the first bytes).
    std::vector<std::string> lines(int waitMs);
    /// Whether the input is still open (false after end of file or an error).
    bool open() const { return fd >= 0; }

private:
    int fd;
    std::string pending;
};

}  // namespace cobalt::host::live
