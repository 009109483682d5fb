// Folder changes on Linux: inotify, one descriptor for all folders, waited on with poll.
#include "platform/FolderWatch.h"

#include "platform/FileErrors.h"
#include "platform/Interrupt.h"

#include <cerrno>
#include <climits>
#include <map>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace psdkvx {

namespace {

// Everything that shows a file being saved, whichever way the editor saves it.
constexpr std::uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

struct TFolderWatch::TSystem {
    int fd = -1;
    std::map<int, std::string> folders; // watch descriptor -> folder as given
};

TFolderWatch::TFolderWatch() : system_(std::make_unique<TSystem>()) {
    // Non-blocking, so that the read loop in Wait ends once the queue is drained instead of
    // hanging there. A program started from this one does not inherit the descriptor.
    system_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (system_->fd < 0) throw EInOutError(errno);
}

TFolderWatch::~TFolderWatch() {
    ::close(system_->fd);
}

void TFolderWatch::Watch(const std::string& folder) {
    // An empty folder is watched as the current directory but stored as given, so its changes are
    // reported under the empty name. IN_ONLYDIR makes a path that is no directory fail.
    const int wd =
        ::inotify_add_watch(system_->fd, folder.empty() ? "." : folder.c_str(), kChanges | IN_ONLYDIR);
    if (wd < 0) throw EInOutError(errno);
    // inotify gives one directory one descriptor, so watching it again under another spelling
    // replaces the name that Wait reports.
    system_->folders[wd] = folder;
}

std::vector<TFolderChange> TFolderWatch::Wait(std::chrono::milliseconds timeout) {
    std::vector<TFolderChange> changes;
    // An interrupt that was caught before poll began would not wake it.
    if (Interrupted()) return changes;
    pollfd waiting{system_->fd, POLLIN, 0};
    // poll takes an int in which a negative value means no time limit, so the timeout is held
    // between 0 and INT_MAX.
    const int ready = ::poll(&waiting, 1,
                             static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                 std::max<std::chrono::milliseconds::rep>(timeout.count(), 0), INT_MAX)));
    if (ready <= 0) return changes; // nothing, or an interrupt
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(system_->fd, buffer, sizeof buffer);
        if (n <= 0) break;
        // Events vary in length: a header, then len bytes of name padded with nulls. The step must
        // cover both to land on the next header.
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            const auto folder = system_->folders.find(event->wd);
            if (folder != system_->folders.end())
                changes.push_back(
                    {folder->second, event->len > 0 ? std::string(event->name) : std::string()});
            p += sizeof(inotify_event) + event->len;
        }
    }
    return changes;
}

} // namespace psdkvx
