#include "ui/FileSelector.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>

extern char** environ;

namespace VSTGUI {
namespace {

/// Runs the program with the arguments, returning its standard output; false unless it exits 0.
bool runProgram(const std::vector<std::string>& arguments, std::string& output) {
    int pipeFds[2];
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
        const ssize_t n = read(pipeFds[0], buffer, sizeof(buffer));
        if (n > 0) output.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR) break;
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

CNewFileSelector* CNewFileSelector::create(CFrame*, Style style) { return new CNewFileSelector(style); }

bool CNewFileSelector::runModal() {
    selected.clear();
    std::vector<std::string> arguments{kProgram, "--file-selection"};
    if (style == kSelectSaveFile) arguments.emplace_back("--save");
    if (!title.empty()) arguments.push_back("--title=" + title);
    if (style == kSelectSaveFile && !defaultSaveName.empty()) arguments.push_back("--filename=" + defaultSaveName);
    if (style == kSelectFile && !initialPath.empty()) arguments.push_back("--filename=" + initialPath);
    if (!filter.empty()) {
        arguments.push_back("--file-filter=" + filter);
        arguments.emplace_back("--file-filter=All files | *");
    }
    std::string output;
    if (!runProgram(arguments, output)) return false;
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    if (output.empty()) return false;
    selected.push_back(output);
    return true;
}

UTF8StringPtr CNewFileSelector::getSelectedFile(uint32_t index) const {
    return index < selected.size() ? selected[index].c_str() : nullptr;
}

}  // namespace VSTGUI
