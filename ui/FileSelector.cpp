/*
 * Runs a file dialog as a separate program and reads the chosen path from its standard output.
 * runModal blocks until the program exits. run starts the program, and a repeating timer then
 * calls poll every 50 ms; poll drains the pipe without blocking and, once the child has ended,
 * stores the answer and calls the done callback. cancel terminates a running dialog and drops the
 * callback, and the destructor calls cancel. run, poll and cancel share the child pid, the pipe
 * descriptor and the timer; poll and cancel reset child to 0 and outputFd to -1 when the dialog
 * ends.
 */
#include "ui/FileSelector.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

// The child gets this process's environment.
extern char** environ;

namespace VSTGUI {
namespace {

/// How often the run loop looks at an open dialog.
constexpr uint32_t pollMs = 50;

/// Starts the program with its standard output into a pipe; the read end in `outputFd`. False when it
/// cannot be started.
bool startProgram(const std::vector<std::string>& arguments, pid_t& child, int& outputFd) {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the program. The copy that dup2 makes on standard
    // output does not carry the flag, so the child can still write there.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read sees end of file once the child exits.
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        child = 0;
        return false;
    }
    outputFd = pipeFds[0];
    return true;
}

/// Runs the program with the arguments, returning its standard output; false unless it exits 0.
bool runProgram(const std::vector<std::string>& arguments, std::string& output) {
    int pipeFds[2];
    // This pipe has no close-on-exec flag, so the file actions close both originals in the child.
    if (pipe(pipeFds) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return false;
    }
    char buffer[4096];
    while (true) {
        // Output is read to end of file before waiting, so the child cannot block on a full pipe.
        // An EINTR retries the read; any other error stops it.
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Only a normal exit with status 0 counts as success.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

CNewFileSelector* CNewFileSelector::create(CFrame*, Style style) { return new CNewFileSelector(style); }

CNewFileSelector::~CNewFileSelector() { cancel(); }

std::vector<std::string> CNewFileSelector::programArguments() const {
    std::vector<std::string> arguments{kProgram, "--file-selection"};
    // The save style adds --save. A filter is followed by a second filter that matches all files.
    if (style == kSelectSaveFile) arguments.emplace_back("--save");
    if (!title.empty()) arguments.push_back("--title=" + title);
    if (style == kSelectSaveFile && !defaultSaveName.empty()) arguments.push_back("--filename=" + defaultSaveName);
    if (style == kSelectFile && !initialPath.empty()) arguments.push_back("--filename=" + initialPath);
    if (!filter.empty()) {
        arguments.push_back("--file-filter=" + filter);
        arguments.emplace_back("--file-filter=All files | *");
    }
    return arguments;
}

void CNewFileSelector::takeAnswer(const std::string& answer, int status) {
    selected.clear();
    // Any result other than a normal exit with status 0 leaves the selection empty.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return;
    std::string path = answer;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
    if (!path.empty()) selected.push_back(path);
}

bool CNewFileSelector::runModal() {
    selected.clear();
    std::string answer;
    const bool exited = runProgram(programArguments(), answer);
    // The bool is turned into a wait status that takeAnswer reads: 0 for success, or 1 << 8 (exit
    // code 1) otherwise. This lets both paths share the same check.
    takeAnswer(answer, exited ? 0 : 1 << 8);
    return !selected.empty();
}

bool CNewFileSelector::run(DoneFunc done) {
    if (isRunning()) return false;
    selected.clear();
    output.clear();
    if (!startProgram(programArguments(), child, outputFd)) return false;
    // Non-blocking reads keep poll from stalling the run loop while the dialog is open.
    fcntl(outputFd, F_SETFL, fcntl(outputFd, F_GETFL) | O_NONBLOCK);
    onDone = std::move(done);
    pollTimer = owned(new CVSTGUITimer([this](CVSTGUITimer*) { poll(); }, pollMs, true));
    return true;
}

void CNewFileSelector::poll() {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(outputFd, buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(child, &status, WNOHANG)) < 0 && errno == EINTR) {
    }
    // WNOHANG makes waitpid return 0 while the child is still running.
    if (ended == 0) return;  // still open
    while ((n = read(outputFd, buffer, sizeof(buffer))) > 0) output.append(buffer, static_cast<size_t>(n));
    close(outputFd);
    outputFd = -1;
    child = 0;
    pollTimer->stop();
    // A waitpid error counts as a failed dialog, so there is no selection.
    takeAnswer(output, ended < 0 ? 1 << 8 : status);
    // The callback may start another dialog or release this selector: keep it alive until it returns.
    SharedPointer<CNewFileSelector> keepAlive(this);
    // The callback is moved out and cleared first, so a run() started inside it can set a new
    // onDone without that being wiped afterwards.
    DoneFunc done = std::move(onDone);
    onDone = nullptr;
    if (done) done(this);
}

void CNewFileSelector::cancel() {
    if (!isRunning()) return;
    // The blocking wait after SIGTERM reaps the child, so no zombie is left behind.
    kill(child, SIGTERM);
    while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    close(outputFd);
    outputFd = -1;
    child = 0;
    // A cancelled dialog never calls its done callback.
    onDone = nullptr;
    if (pollTimer) pollTimer->stop();
}

bool CNewFileSelector::programAvailable() {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = std::min(folders.find(':', start), folders.size());
        // An empty PATH entry means the current directory, so "/usr/bin::/bin" checks /usr/bin,
        // then ".", then /bin. The <= bound also checks the empty entry after a trailing colon,
        // and an unset PATH checks only ".".
        const std::string folder = colon == start ? "." : folders.substr(start, colon - start);
        const std::string candidate = folder + "/" + kProgram;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = colon + 1;
    }
    return false;
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32_t index) const {
    // An out-of-range index gives null.
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

}  // namespace VSTGUI
