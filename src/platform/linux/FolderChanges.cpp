// Folder changes on Linux: inotify, one descriptor for all folders, waited on with poll.
//
// inotify watches an inode, not a path: two spellings of one folder share a watch, and a watch
// stays with its folder when that is renamed away, or ends when it is removed. So each path
// given is looked at again before every wait, and watched anew when it names another folder.
#include "platform/FolderChanges.h"

#include "platform/FileErrors.h"
#include "platform/Interrupt.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace psdkvx {

namespace {

// Everything that shows a file being saved, whichever way the editor saves it, and the folder
// itself going away.
constexpr std::uint32_t kChanges = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM |
                                   IN_DELETE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;
// The watch no longer follows the folder at the path: it went, or the system dropped the watch.
constexpr std::uint32_t kFolderGone = IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT;

struct TIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const TIdentity&) const = default;
};

// The folder a path names now; nothing when it names none.
std::optional<TIdentity> FolderAt(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::nullopt;
    return TIdentity{st.st_dev, st.st_ino};
}

struct TFolder {
    std::string folder; // as given
    std::string path;   // what the system is given: "." for ""
    int wd = -1;        // -1: not watched now
    TIdentity watched;  // the folder the watch is on, while wd is one
};

} // namespace

struct TFolderChanges::TSystem {
    int fd = -1;
    std::vector<TFolder> folders;

    bool Shared(int wd, const TFolder* except) const {
        for (const TFolder& folder : folders)
            if (&folder != except && folder.wd == wd) return true;
        return false;
    }

    // Ends the watch of every spelling of this folder: it is no longer the one at the path.
    void Drop(int wd) {
        ::inotify_rm_watch(fd, wd); // refused when the system ended it already
        for (TFolder& folder : folders)
            if (folder.wd == wd) folder.wd = -1;
    }

    // Watches the folder at the path unless it is watched already; true when a new watch was
    // made (its files may have changed unseen). Throws what the system refuses but absence.
    bool Attach(TFolder& folder) {
        const auto now = FolderAt(folder.path);
        if (folder.wd >= 0 && now && *now == folder.watched) return false;
        if (folder.wd >= 0) {
            if (Shared(folder.wd, &folder))
                folder.wd = -1;
            else
                Drop(folder.wd);
        }
        if (!now) return false;
        const int wd = ::inotify_add_watch(fd, folder.path.c_str(), kChanges | IN_ONLYDIR);
        if (wd < 0) {
            if (errno == ENOENT || errno == ENOTDIR) return false; // gone again meanwhile
            throw EInOutError(errno);
        }
        folder.wd = wd;
        folder.watched = *now;
        return true;
    }
};

TFolderChanges::TFolderChanges() : system_(std::make_unique<TSystem>()) {
    system_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (system_->fd < 0) throw EInOutError(errno);
}

TFolderChanges::~TFolderChanges() {
    ::close(system_->fd);
}

void TFolderChanges::Watch(const std::string& folder) {
    for (const TFolder& watched : system_->folders)
        if (watched.folder == folder) return;
    TFolder added{folder, folder.empty() ? "." : folder};
    system_->Attach(added);
    system_->folders.push_back(std::move(added));
}

std::vector<TFolderChange> TFolderChanges::Wait(std::chrono::milliseconds timeout) {
    std::vector<TFolderChange> changes;
    if (Interrupted()) return changes;
    // A folder replaced, gone or back since the last look.
    for (TFolder& folder : system_->folders) {
        const bool wasWatched = folder.wd >= 0;
        bool attached = false;
        try {
            attached = system_->Attach(folder);
        } catch (const EPlatformError&) {
            // Cannot be watched just now (the system's limit of watches, say): tried again next time.
        }
        if (attached || (wasWatched && folder.wd < 0)) changes.push_back({folder.folder, {}});
    }
    if (!changes.empty()) timeout = std::chrono::milliseconds(0);

    pollfd waiting{system_->fd, POLLIN, 0};
    const int ready = ::poll(&waiting, 1,
                             static_cast<int>(std::min<std::chrono::milliseconds::rep>(
                                 std::max<std::chrono::milliseconds::rep>(timeout.count(), 0), INT_MAX)));
    if (ready <= 0) return changes; // nothing, or an interrupt
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(system_->fd, buffer, sizeof buffer);
        if (n <= 0) break;
        for (const char* p = buffer; p < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + event->len;
            if ((event->mask & IN_Q_OVERFLOW) != 0) {
                // Changes were lost: any file of any folder may have changed.
                for (const TFolder& folder : system_->folders)
                    changes.push_back({folder.folder, {}});
                continue;
            }
            const std::string name = event->len > 0 ? std::string(event->name) : std::string();
            bool gone = false;
            for (const TFolder& folder : system_->folders) {
                if (folder.wd != event->wd) continue;
                changes.push_back({folder.folder, (event->mask & kFolderGone) != 0 ? std::string() : name});
                gone = gone || (event->mask & kFolderGone) != 0;
            }
            // Watched again, at whatever the path names then, at the next wait.
            if (gone) system_->Drop(event->wd);
        }
    }
    return changes;
}

} // namespace psdkvx
