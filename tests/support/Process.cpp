/*
 * Starts programs for tests in two ways. run goes through /bin/sh with every word single-quoted
 * and waits for the program to finish. Child forks and execs directly and keeps a pipe to the
 * program's standard input. Both send standard output and error to files in a scratch folder,
 * which readText reads back into an Outcome. A Child's final output is read by wait; if the Child
 * was never reaped, its destructor closes the input and then kills and reaps the program.
 */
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
    // Each embedded quote closes the quoted run, adds an escaped quote and reopens the run, so
    // it's becomes 'it'\''s'.
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

}  // namespace

std::string readText(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty range, and so empty text.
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
    // std::system returns a wait status; a program ended by a signal gives -1.
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    outcome.out = readText(out);
    outcome.err = readText(err);
    return outcome;
}

}  // namespace testprocess

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace testprocess {

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const std::filesystem::path& scratchFolder, const std::vector<std::string>& environment) {
    // The counter keeps each Child's output files apart within one process, and the pid part keeps
    // test processes sharing a folder apart.
    static int counter = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
    outPath = scratchFolder / ("child-" + tag + ".out");
    errPath = scratchFolder / ("child-" + tag + ".err");
    // Everything the child needs is built before fork: the test process may have other threads (JACK
    // clients), and only async-signal-safe calls are allowed between fork and exec.
    std::vector<std::string> variables = environment;
    // The extra variables come first, and any inherited variable of the same name is dropped, so
    // each name appears once; given FOO=1 with an inherited FOO=2, the child sees FOO=1.
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        const std::string name = variable.substr(0, variable.find('='));
        bool replaced = false;
        for (const std::string& extra : environment) replaced |= extra.rfind(name + "=", 0) == 0;
        if (!replaced) variables.push_back(variable);
    }
    std::vector<char*> envp;
    // The pointers point into variables and words, which live until the constructor returns, past
    // the fork and into execve.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::vector<std::string> words = arguments;
    words.insert(words.begin(), program);
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string outName = outPath.string();
    const std::string errName = errPath.string();

    ::signal(SIGPIPE, SIG_IGN);  // a child that exits early must not take the test down with a write
    int pipeFds[2];
    // If the pipe cannot be made, processId stays -1, so send, signal and wait do nothing and wait
    // returns status -1.
    if (pipe(pipeFds) != 0) return;
    const pid_t parent = getpid();
    processId = fork();
    if (processId == 0) {
        // The child dies with the test, so no program outlives a failed or killed test.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent is checked after the death signal is set, because a parent that died before
        // prctl would never trigger that signal.
        if (getppid() != parent) _exit(127);
        dup2(pipeFds[0], STDIN_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        const int out = open(outName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // execve returns only on failure; _exit then ends the child with 127 without running the
        // handlers or stdio flushes it copied from the parent.
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // The parent keeps only the write end; closing the read end here leaves the child as its only
    // reader.
    close(pipeFds[0]);
    inputFd = pipeFds[1];
    // Close-on-exec stops later children from inheriting this write end, which would keep the pipe
    // open after closeInput.
    fcntl(inputFd, F_SETFD, FD_CLOEXEC);
}

Child::~Child() {
    closeInput();
    if (processId > 0 && !reaped) {
        kill(processId, SIGKILL);
        waitpid(processId, nullptr, 0);
    }
}

void Child::send(const std::string& text) {
    if (inputFd < 0) return;
    // The result is ignored, including EPIPE once the child has exited; with SIGPIPE ignored, that
    // is an error return rather than the end of the test.
    const ssize_t written = write(inputFd, text.data(), text.size());
    (void)written;
}

void Child::closeInput() {
    if (inputFd >= 0) close(inputFd);
    inputFd = -1;
}

void Child::signal(int number) {
    // Once the program is reaped, its pid may belong to another process, so no signal is sent.
    if (processId > 0 && !reaped) kill(processId, number);
}

Outcome Child::wait(double timeoutSeconds) {
    Outcome outcome;
    if (processId <= 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    int raw = 0;
    // Polls every 10 ms without blocking until the program exits or the deadline passes; on
    // timeout the program is killed and reaped, and the status is -1.
    while (!reaped) {
        const pid_t done = waitpid(processId, &raw, WNOHANG);
        if (done == processId) {
            reaped = true;
            outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        } else if (std::chrono::steady_clock::now() >= deadline) {
            kill(processId, SIGKILL);
            waitpid(processId, &raw, 0);
            reaped = true;
            outcome.status = -1;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The files are read after the exit, so they hold everything the program wrote.
    outcome.out = readText(outPath);
    outcome.err = readText(errPath);
    return outcome;
}

// Reads the file as it stands, so output the program still holds in its own buffers does not show
// yet.
std::string Child::outputSoFar() const { return readText(outPath); }

}  // namespace testprocess
