#include "platform/Process.h"

#include "platform/Paths.h"

#include <cerrno>
#include <climits>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace psdkvx {

std::string ExecutableFolder() {
    return ExtractFilePath(ExecutablePath());
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // A bare name would be taken from the working folder: never what is meant (it is what an
    // unknown executable folder leaves of the optimizer's path).
    if (program.find('/') == std::string::npos) return false;
    if (!FileExists(program) || ::access(program.c_str(), X_OK) != 0) return false;

    std::vector<std::string> strings;
    strings.reserve(arguments.size() + 1);
    strings.push_back(program);
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
    // We never wait for the program, but someone must collect its exit status or it stays
    // behind as a zombie for as long as we run.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // Without a thread the program still runs; it is only collected when we end.
    }
    return true;
}

} // namespace psdkvx
