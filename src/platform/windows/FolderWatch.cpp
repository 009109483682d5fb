// Folder changes on Windows: ReadDirectoryChangesW on each folder, overlapped, waited on together.
#include "platform/FolderWatch.h"

#include "WideText.h"
#include "platform/FileErrors.h"
#include "platform/Interrupt.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace psdkvx {

namespace {

// Everything that shows a file being saved, whichever way the editor saves it.
constexpr DWORD kChanges = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE |
                           FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_CREATION |
                           FILE_NOTIFY_CHANGE_ATTRIBUTES;
// 64 KB is also the most ReadDirectoryChangesW takes for a folder on the network.
constexpr DWORD kBufferBytes = 64 * 1024;

struct TFolder {
    std::string folder; // as given
    HANDLE handle = INVALID_HANDLE_VALUE;
    HANDLE event = nullptr;
    OVERLAPPED overlapped{};
    std::vector<DWORD> buffer = std::vector<DWORD>(kBufferBytes / sizeof(DWORD)); // DWORD-aligned records
    bool armed = false;
};

// Starts one request for changes directly in the folder, not in its subfolders. A request reports
// once, so Wait calls this again after each report. The event is cleared first, or the next wait
// would return at once on the old signal.
bool Arm(TFolder& folder) {
    ::ResetEvent(folder.event);
    folder.overlapped = {};
    folder.overlapped.hEvent = folder.event;
    folder.armed = ::ReadDirectoryChangesW(folder.handle, folder.buffer.data(), kBufferBytes, FALSE, kChanges,
                                           nullptr, &folder.overlapped, nullptr) != 0;
    return folder.armed;
}

} // namespace

struct TFolderWatch::TSystem {
    std::vector<TFolder> folders;
};

TFolderWatch::TFolderWatch() : system_(std::make_unique<TSystem>()) {}

TFolderWatch::~TFolderWatch() {
    for (TFolder& folder : system_->folders) {
        if (folder.armed) {
            ::CancelIoEx(folder.handle, &folder.overlapped);
            // Cancelling only asks: the system may write to the buffer until the request has
            // ended, so its end is waited for before anything is freed.
            DWORD ignored = 0;
            ::GetOverlappedResult(folder.handle, &folder.overlapped, &ignored, TRUE);
        }
        ::CloseHandle(folder.handle);
        ::CloseHandle(folder.event);
    }
}

// Folders are compared as spelled, so two spellings of one folder are watched twice. An empty name
// opens the current folder but is still reported as empty.
void TFolderWatch::Watch(const std::string& folder) {
    for (const TFolder& watched : system_->folders)
        if (watched.folder == folder) return;
    // WaitForMultipleObjects takes no more handles than this in one call, and each folder needs
    // one.
    if (system_->folders.size() >= MAXIMUM_WAIT_OBJECTS) throw EInOutError(ERROR_TOO_MANY_OPEN_FILES);
    TFolder& added = system_->folders.emplace_back();
    added.folder = folder;
    added.handle =
        ::CreateFileW(windows::WidePath(folder.empty() ? "." : folder).c_str(), FILE_LIST_DIRECTORY,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
    // Manual reset: the event must stay set after the common wait, so that Wait can then ask each
    // folder's event whether it fired.
    added.event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (added.handle == INVALID_HANDLE_VALUE || added.event == nullptr || !Arm(added)) {
        const DWORD error = ::GetLastError();
        if (added.handle != INVALID_HANDLE_VALUE) ::CloseHandle(added.handle);
        if (added.event != nullptr) ::CloseHandle(added.event);
        // Arm comes last in the condition, so no request is pending here and the entry can go.
        system_->folders.pop_back();
        throw EInOutError(static_cast<int>(error));
    }
}

std::vector<TFolderChange> TFolderWatch::Wait(std::chrono::milliseconds timeout) {
    std::vector<TFolderChange> changes;
    if (Interrupted() || system_->folders.empty()) return changes;
    std::vector<HANDLE> events;
    for (const TFolder& folder : system_->folders)
        events.push_back(folder.event);
    // A negative timeout becomes 0, a mere poll, and a huge one stops at INFINITE - 1, so that it
    // never means waiting without end.
    const auto wait =
        static_cast<DWORD>(std::clamp<std::chrono::milliseconds::rep>(timeout.count(), 0, INFINITE - 1));
    const DWORD ready =
        ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, wait);
    if (ready >= WAIT_OBJECT_0 + events.size()) return changes; // nothing came, or the wait failed
    for (TFolder& folder : system_->folders) {
        // The common wait names only one ready event; others may be set too, so each folder is
        // looked at.
        if (::WaitForSingleObject(folder.event, 0) != WAIT_OBJECT_0) continue;
        DWORD bytes = 0;
        if (!::GetOverlappedResult(folder.handle, &folder.overlapped, &bytes, FALSE) || bytes == 0) {
            // More changes than the buffer held: every name of the folder may have changed.
            changes.push_back({folder.folder, {}});
        } else {
            const auto* record = reinterpret_cast<const std::uint8_t*>(folder.buffer.data());
            for (;;) {
                const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(record);
                // FileNameLength counts bytes and the name has no closing null: "a.psd" has length
                // 10, which gives 5 characters.
                changes.push_back(
                    {folder.folder, windows::Utf8FromWide(std::wstring_view(
                                        info->FileName, info->FileNameLength / sizeof(WCHAR)))});
                if (info->NextEntryOffset == 0) break;
                record += info->NextEntryOffset;
            }
        }
        // Only now that the records are copied out may a new request write into the same buffer.
        Arm(folder);
    }
    return changes;
}

} // namespace psdkvx
