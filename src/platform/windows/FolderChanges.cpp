// Folder changes on Windows: ReadDirectoryChangesW on each folder, overlapped, waited on together.
//
// A folder's handle stays with the folder when it is renamed away, and a folder removed while
// the handle is open lingers until it is closed (no folder of its name can be made meanwhile).
// So each path given is looked at again before every wait: the handle is closed when the path
// no longer names its folder, and the folder the path names then is watched anew.
#include "platform/FolderChanges.h"

#include "WideText.h"
#include "platform/FileErrors.h"
#include "platform/Interrupt.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <thread>
#include <vector>

namespace psdkvx {

namespace {

// Everything that shows a file being saved, whichever way the editor saves it.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                           FILE_NOTIFY_CHANGE_ATTRIBUTES;
constexpr DWORD kBufferBytes = 64 * 1024;

struct TIdentity {
    DWORD volume = 0;
    DWORD indexHigh = 0, indexLow = 0;
    bool operator==(const TIdentity&) const = default;
};

std::optional<TIdentity> IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0 ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return std::nullopt;
    return TIdentity{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

HANDLE OpenFolder(const std::wstring& path, DWORD access, DWORD flags) {
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
}

// The folder the path names now; nothing when it names none.
std::optional<TIdentity> FolderAt(const std::wstring& path) {
    const HANDLE handle = OpenFolder(path, 0, 0);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    const auto identity = IdentityOf(handle);
    ::CloseHandle(handle);
    return identity;
}

struct TFolder {
    std::string folder; // as given
    std::wstring path;  // what the system is given: "." for ""
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD)); // DWORD-aligned records
    bool armed = false;
    TIdentity watched; // the folder the handle is on, while it is open

    bool Arm() {
        ::ResetEvent(event);
        overlapped = {};
        overlapped.hEvent = event;
        armed = ::ReadDirectoryChangesW(handle, buffer.data(), kBufferBytes, FALSE, kChanges, nullptr,
                                        &overlapped, nullptr) != 0;
        return armed;
    }

    void Close() {
        if (handle == INVALID_HANDLE_VALUE) return;
        if (armed) {
            ::CancelIoEx(handle, &overlapped);
            DWORD ignored = 0;
            ::GetOverlappedResult(handle, &overlapped, &ignored, TRUE);
            armed = false;
        }
        ::CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
    }

    // Watches the folder at the path unless it is watched already; true when a new watch was
    // made (its files may have changed unseen). Throws what the system refuses but absence.
    bool Attach() {
        const auto now = FolderAt(path);
        if (handle != INVALID_HANDLE_VALUE && armed && now && *now == watched) return false;
        Close();
        if (!now) return false;
        handle = OpenFolder(path, FILE_LIST_DIRECTORY, FILE_FLAG_OVERLAPPED);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                error == ERROR_ACCESS_DENIED)
                return false; // gone again meanwhile, or still on its way out
            throw EInOutError(static_cast<int>(error));
        }
        const auto identity = IdentityOf(handle);
        if (!identity || !Arm()) {
            const DWORD error = ::GetLastError();
            Close();
            throw EInOutError(static_cast<int>(error));
        }
        watched = *identity;
        return true;
    }
};

} // namespace

struct TFolderChanges::TSystem {
    std::vector<TFolder> folders;
};

TFolderChanges::TFolderChanges() : system_(std::make_unique<TSystem>()) {
    // Room for as many folders as can be waited on: a folder never moves while read into.
    system_->folders.reserve(MAXIMUM_WAIT_OBJECTS);
}

TFolderChanges::~TFolderChanges() {
    for (TFolder& folder : system_->folders) {
        folder.Close();
        ::CloseHandle(folder.event);
    }
}

void TFolderChanges::Watch(const std::string& folder) {
    for (const TFolder& watched : system_->folders)
        if (watched.folder == folder) return;
    if (system_->folders.size() >= MAXIMUM_WAIT_OBJECTS) throw EInOutError(ERROR_TOO_MANY_OPEN_FILES);
    // Made in place, never moved: a pending read points into its buffer and overlapped.
    TFolder& added = system_->folders.emplace_back();
    added.folder = folder;
    added.path = windows::WidePath(folder.empty() ? "." : folder);
    added.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    try {
        if (added.event == nullptr) throw EInOutError(static_cast<int>(::GetLastError()));
        added.Attach();
    } catch (...) {
        if (added.event != nullptr) ::CloseHandle(added.event);
        system_->folders.pop_back();
        throw;
    }
}

std::vector<TFolderChange> TFolderChanges::Wait(std::chrono::milliseconds timeout) {
    std::vector<TFolderChange> changes;
    if (Interrupted() || system_->folders.empty()) return changes;
    // A folder replaced, gone or back since the last look.
    for (TFolder& folder : system_->folders) {
        const bool wasWatched = folder.armed;
        bool attached = false;
        try {
            attached = folder.Attach();
        } catch (const EPlatformError&) {
            // Cannot be watched just now: tried again next time.
        }
        if (attached || (wasWatched && !folder.armed)) changes.push_back({folder.folder, {}});
    }
    if (!changes.empty()) timeout = std::chrono::milliseconds(0);

    std::vector<HANDLE> events;
    for (const TFolder& folder : system_->folders)
        if (folder.armed) events.push_back(folder.event);
    const auto wait =
        static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
    if (events.empty()) {
        // Nothing to wait on until a folder comes back: looked for again after the wait.
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        return changes;
    }
    const DWORD ready =
        ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, wait);
    if (ready >= WAIT_OBJECT_0 + events.size()) return changes; // nothing came, or the wait failed
    for (TFolder& folder : system_->folders) {
        if (!folder.armed || ::WaitForSingleObject(folder.event, 0) != WAIT_OBJECT_0) continue;
        folder.armed = false;
        DWORD bytes = 0;
        if (!::GetOverlappedResult(folder.handle, &folder.overlapped, &bytes, FALSE) || bytes == 0) {
            // More changes than the buffer held (or the folder went): every name of the folder
            // may have changed.
            changes.push_back({folder.folder, {}});
        } else {
            const auto* record = reinterpret_cast<const std::uint8_t*>(folder.buffer.data());
            for (;;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(record);
                changes.push_back(
                    {folder.folder, windows::Utf8FromWide(std::wstring_view(
                                        info->FileName, info->FileNameLength / sizeof(WCHAR)))});
                if (info->NextEntryOffset == 0) break;
                record += info->NextEntryOffset;
            }
        }
        // A folder that can no longer be read is let go, and looked for again next time.
        if (!folder.Arm()) folder.Close();
    }
    return changes;
}

} // namespace psdkvx
