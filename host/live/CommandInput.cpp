/*
 * Gathers bytes from a descriptor into complete text lines for a polling loop: each call waits at
 * most `waitMs`, reads at most once, and keeps any unfinished line in `pending` for later calls.
 */
#include "host/live/CommandInput.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace cobalt::host::live {

namespace {
/// A line longer than this is no command: it is dropped rather than held.
constexpr size_t kLongestLine = 4096;
}  // namespace

CommandInput::CommandInput(int descriptor) : fd(descriptor) {}

std::vector<std::string> CommandInput::lines(int waitMs) {
    std::vector<std::string> result;
    if (fd < 0) {
        // With no input left the call still takes `waitMs`, so a caller's loop keeps its pace
        // instead of spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return result;
    }
    pollfd watch{fd, POLLIN, 0};
    const int ready = poll(&watch, 1, waitMs);
    if (ready > 0) {
        char buffer[1024];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n > 0) pending.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || (errno != EINTR && errno != EAGAIN)) fd = -1;
    } else if (ready < 0 && errno != EINTR) {
        fd = -1;
    }
    for (size_t newline = pending.find('\n'); newline != std::string::npos; newline = pending.find('\n')) {
        std::string line = pending.substr(0, newline);
        pending.erase(0, newline + 1);
        // A trailing carriage return is removed, so CRLF input gives the same commands as LF.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        result.push_back(line);
    }
    // Only the unfinished tail is dropped; once its newline arrives, the rest of that line still
    // comes out as a line of its own.
    if (pending.size() > kLongestLine) pending.clear();
    return result;
}

}  // namespace cobalt::host::live
