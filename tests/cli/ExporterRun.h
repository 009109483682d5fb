// Running the exporter as a program: with files for its outputs, or on a pseudo-terminal.
#pragma once

#include "commands/TestFiles.h"

#include "platform/posix/ModifiedTime.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pty.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

// Starts a program as a child process, waits for it to end and hands back its exit status with the
// text it wrote. Both runners build argument and environment arrays the same way, then differ in
// plumbing: one sends the outputs to files in a temporary folder, the other reads a
// pseudo-terminal while the child runs. Output files are read only after the child has been waited
// for, so they hold all that it wrote.
extern char** environ;

namespace psdkvx::test {

// A status of -1 means that no child was started; a finished child gives 0 or more.
struct RunResult {
    int status = -1;
    std::string out, err;
};

using TEnvironment = std::vector<std::pair<std::string, std::string>>;

// This process's environment with the given variables set.
inline std::vector<std::string> EnvironmentWith(const TEnvironment& extra) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        // The "=" is part of the match, so setting HOME replaces "HOME=/root" but leaves
        // "HOMEPAGE=x" alone.
        for (const auto& [name, value] : extra)
            replaced = replaced || entry.rfind(name + "=", 0) == 0;
        if (!replaced) entries.push_back(entry);
    }
    for (const auto& [name, value] : extra)
        entries.push_back(name + "=" + value);
    return entries;
}

// The result points into the strings' own buffers, so the vector must outlive it and stay
// unmodified. The closing null is how exec and spawn find the end of the array.
inline std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reaps the child, so call it once per pid. Death by a signal is folded into the shell's
// convention: SIGTERM is 15, giving 128 + 15 = 143. A wait interrupted by a signal is retried.
inline int ExitStatus(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs the command with stdin from a file (by default /dev/null: no terminal) and captures
// both outputs.
inline RunResult RunProgram(const std::vector<std::string>& command, const std::string& input = "/dev/null",
                            const TEnvironment& environment = {}) {
    test::TTempDir outputs;
    const std::string outPath = outputs / "out", errPath = outputs / "err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Copied because argv needs writable char pointers and the command is const.
    std::vector<std::string> strings = command;
    std::vector<char*> argv = Pointers(strings);
    std::vector<std::string> env = EnvironmentWith(environment);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = 0;
    RunResult result;
    // No PATH search is done, so the command's first element must be a path to the program, and
    // the command must not be empty.
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
        result.status = ExitStatus(pid);
    posix_spawn_file_actions_destroy(&actions);
    result.out = test::ReadText(outPath);
    result.err = test::ReadText(errPath);
    return result;
}

// Whether this machine can give a program a pseudo-terminal (containers may have none).
inline bool PseudoTerminalAvailable() {
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    ::close(master);
    ::close(slave);
    return true;
}

// Runs the command with stdin and stderr on a new pseudo-terminal (200 columns) and stdout
// to a file; err receives everything written to the terminal. Once the program has written
// `prompt` there, `reply` is typed a moment later, as a person would (the terminal turns
// Ctrl+C, "\x03", into an interrupt).
inline RunResult RunOnTerminal(const std::vector<std::string>& command, const TEnvironment& environment = {},
                               const std::string& prompt = {}, const std::string& reply = {}) {
    test::TTempDir outputs;
    const std::string outPath = outputs / "out";
    std::vector<std::string> strings = command;
    std::vector<char*> argv = Pointers(strings);
    std::vector<std::string> env = EnvironmentWith(environment);
    std::vector<char*> envp = Pointers(env);
    RunResult result;
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return result;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 200;
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, &size);
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::dup2(out, STDOUT_FILENO);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out);
    if (pid < 0) return result;
    std::string waitingFor = prompt;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break; // EIO once the program has closed the terminal
        result.err.append(buffer, static_cast<std::size_t>(n));
        if (!waitingFor.empty() && result.err.find(waitingFor) != std::string::npos) {
            ::usleep(300000);
            if (::write(terminal, reply.data(), reply.size()) < 0) break;
            waitingFor.clear();
        }
    }
    ::close(terminal);
    result.status = ExitStatus(pid);
    result.out = test::ReadText(outPath);
    return result;
}

// Takes the arguments by value, so putting the program's path in front leaves the caller's list
// unchanged.
inline RunResult Export(std::vector<std::string> arguments, const TEnvironment& environment = {}) {
    arguments.insert(arguments.begin(), PSDKVX_EXPORT_EXE);
    return RunProgram(arguments, "/dev/null", environment);
}

// Each file's identity and modification time, by its path under folder (the folders within
// too): what tools that watch files, and version control, look at.
inline std::map<std::string, std::pair<ino_t, std::int64_t>> Stamps(const std::string& folder) {
    std::map<std::string, std::pair<ino_t, std::int64_t>> stamps;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        stamps[std::filesystem::relative(entry.path(), folder)] = {st.st_ino, ModifiedNanoseconds(st)};
    }
    return stamps;
}

inline bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace psdkvx::test
