#include "Watch.h"

#include "Messages.h"
#include "Summary.h"
#include "platform/FolderChanges.h"
#include "platform/Interrupt.h"
#include "platform/Paths.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

namespace psdkvx {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a wait lasts, so that an interrupt that came just before it is seen soon.
constexpr std::chrono::milliseconds kLongestWait{250};

// An export that failed for a reason outside the file is tried again after the first wait,
// each later wait twice the one before, up to the longest.
constexpr std::chrono::milliseconds kFirstRetry{2000};
constexpr std::chrono::milliseconds kLongestRetry{60000};

// A folder and a name in it whose change changes the watched file: the path given, and where
// it leads when it is a symbolic link.
struct TPlace {
    std::string folder;
    std::string name;
    bool operator==(const TPlace&) const = default;
};

std::vector<TPlace> PlacesOf(const std::string& path) {
    std::vector<TPlace> places;
    for (const std::string& step : LinkChain(path))
        places.push_back({ExtractFilePath(step), ExtractFileName(step)});
    return places;
}

struct TWatchedFile {
    std::string path;
    std::vector<TPlace> places;
    // A change not yet exported, and when it was last seen: the file is exported once it has
    // been quiet for the settle time since.
    std::optional<Clock::time_point> changedAt;
    std::optional<TFileStamp> stamp; // as last seen, when looked at or exported
    bool goneSaid = false;           // that the file is gone was said; said again only after it came back
    // The last attempt could not read the file, which may have been in the middle of being
    // written: said only if the file is still the same, and unreadable, one settle time later.
    std::optional<std::optional<TFileStamp>> unreadableAt;
    // The last export failed for a reason outside the file: it is tried again at retryAt, after
    // waiting retryWait, unless the file changes first. retrySaid: the failure said last.
    std::optional<Clock::time_point> retryAt;
    std::chrono::milliseconds retryWait{0};
    std::string retrySaid;
};

} // namespace

class TWatch {
  public:
    explicit TWatch(const TOptions& options) : options_(options), memories_(options.files.size()) {
        for (const std::string& path : options.files)
            files_.push_back({path, PlacesOf(path), std::nullopt, FileStampOf(path)});
        try {
            // Where folders cannot be watched is rare; tests take that way by asking for it.
            if (const char* off = std::getenv("PSDKVX_NO_FOLDER_CHANGES"); off != nullptr && *off != '\0')
                throw std::runtime_error("turned off by PSDKVX_NO_FOLDER_CHANGES");
            folders_ = std::make_unique<TFolderChanges>();
            for (const TWatchedFile& file : files_)
                for (const TPlace& place : file.places)
                    folders_->Watch(place.folder);
        } catch (const std::exception& error) {
            // Without change notification the files are looked at from time to time instead.
            folders_.reset();
            std::cerr << "psdkvx-export: cannot watch folders for changes (" << error.what()
                      << "); looking at the files every " << LookInterval().count() << " ms instead"
                      << std::endl;
        }
    }

    TExportMemory& Memory(std::size_t i) { return memories_[i]; }

    void FirstExport(std::size_t i, const TExportResult& result) {
        // Said as the first exports' messages are, without the time of day.
        if (result.retry) RetryLater(files_[i], result.message, false, std::string());
    }

    void Run(TTerminalProgress& progress, std::vector<TDocumentReport>& documents,
             const std::function<void()>& reportChanged) {
        progress_ = &progress;
        documents_ = &documents;
        reportChanged_ = &reportChanged;
        while (!Interrupted()) {
            const Clock::time_point now = Clock::now();
            std::chrono::milliseconds wait = kLongestWait;
            for (std::size_t i = 0; i < files_.size() && !Interrupted(); ++i) {
                TWatchedFile& file = files_[i];
                if (!file.changedAt && !file.retryAt) continue;
                // A change is exported once quiet; a retry waits for its time unless one comes.
                const Clock::time_point due =
                    file.changedAt ? *file.changedAt + options_.settle : *file.retryAt;
                if (now >= due)
                    Export(i);
                else
                    wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(due - now));
            }
            WaitForChanges(std::max(wait, std::chrono::milliseconds(1)));
        }
    }

  private:
    std::chrono::milliseconds LookInterval() const {
        return std::clamp(options_.settle / 2, std::chrono::milliseconds(10), kLongestWait);
    }

    void WaitForChanges(std::chrono::milliseconds wait) {
        if (folders_) {
            for (const TFolderChange& change : folders_->Wait(wait)) {
                for (TWatchedFile& file : files_) {
                    for (const TPlace& place : file.places) {
                        if (place.folder != change.folder) continue;
                        if (change.name.empty())
                            LookAgain(file);
                        else if (place.name == change.name)
                            file.changedAt = Clock::now();
                    }
                }
            }
            return;
        }
        std::this_thread::sleep_for(std::min(wait, LookInterval()));
        for (TWatchedFile& file : files_)
            LookAgain(file);
    }

    // Anything may have changed, unseen: the file counts as changed when it is not the one
    // last seen.
    static void LookAgain(TWatchedFile& file) {
        const auto stamp = FileStampOf(file.path);
        if (stamp != file.stamp) {
            file.stamp = stamp;
            file.changedAt = Clock::now();
        }
    }

    // A link may lead elsewhere now: the folders it leads through are watched too.
    void FollowLinks(TWatchedFile& file) {
        std::vector<TPlace> places = PlacesOf(file.path);
        if (places == file.places) return;
        file.places = std::move(places);
        if (!folders_) return;
        for (const TPlace& place : file.places) {
            try {
                folders_->Watch(place.folder);
            } catch (const std::exception&) {
                // A folder that cannot be watched: its changes show when the path's own do.
            }
        }
    }

    // Schedules the next attempt of an export that failed for a reason outside the file. The
    // failure is said once (the caller said it unless retrying), and again only when it changes.
    void RetryLater(TWatchedFile& file, const std::string& message, bool retrying,
                    const std::string& lineStart) {
        if (!retrying) {
            file.retryWait = kFirstRetry;
            file.retrySaid = message;
            if (!options_.quiet)
                Say(file.path,
                    "trying again in a few seconds, then less often, until it can be written or the file "
                    "changes",
                    lineStart);
        } else {
            if (message != file.retrySaid) Say(file.path, message, lineStart);
            file.retrySaid = message;
            file.retryWait = std::min(file.retryWait * 2, kLongestRetry);
        }
        file.retryAt = Clock::now() + file.retryWait;
    }

    void Export(std::size_t i) {
        TWatchedFile& file = files_[i];
        // A retry is one only while the file has not changed; a change is exported afresh.
        const bool retrying = file.retryAt && !file.changedAt;
        file.retryAt.reset();
        file.changedAt.reset();
        FollowLinks(file);
        const auto before = FileStampOf(file.path);
        file.stamp = before;
        if (!before) {
            if (!file.goneSaid)
                Say(file.path, "the file is gone; waiting for it to come back", TimeOfDayPrefix());
            file.goneSaid = true;
            file.unreadableAt.reset();
            return;
        }
        file.goneSaid = false;

        TDocumentReport report;
        const TExportResult result =
            ExportFile(file.path, {options_, *progress_, [] { return Interrupted(); }, memories_[i]}, report);
        // A stopped export is this file's last one, and the report says so like any other.
        if (result.unreadable) {
            const auto after = FileStampOf(file.path);
            // Changed while it was read, or not yet looked at again: it may still be being
            // written. Looked at again once it has been quiet for another settle time.
            if (after != before || !file.unreadableAt || *file.unreadableAt != after) {
                file.unreadableAt = after;
                if (!file.changedAt) file.changedAt = Clock::now();
                return;
            }
        }
        file.unreadableAt.reset();
        (*documents_)[i] = std::move(report);
        // The report first: whoever reads it on seeing the line finds this export in it.
        (*reportChanged_)();
        if (result.retry) {
            if (!retrying) Say(file.path, result.message, TimeOfDayPrefix());
            RetryLater(file, result.message, retrying, TimeOfDayPrefix());
            return;
        }
        if (!result.message.empty()) Say(file.path, result.message, TimeOfDayPrefix());
        if (Done((*documents_)[i]) && !options_.quiet && !options_.list)
            std::cout << TimeOfDayPrefix() << SummaryLine((*documents_)[i]) << std::endl;
    }

    const TOptions& options_;
    std::vector<TExportMemory> memories_; // file i's, what its last export put in place
    TTerminalProgress* progress_ = nullptr;
    std::vector<TDocumentReport>* documents_ = nullptr;
    const std::function<void()>* reportChanged_ = nullptr;
    std::vector<TWatchedFile> files_;
    std::unique_ptr<TFolderChanges> folders_;
};

TFileWatch::TFileWatch(const TOptions& options) : watch_(std::make_unique<TWatch>(options)) {}

TFileWatch::~TFileWatch() = default;

TExportMemory& TFileWatch::Memory(std::size_t i) {
    return watch_->Memory(i);
}

void TFileWatch::FirstExport(std::size_t i, const TExportResult& result) {
    watch_->FirstExport(i, result);
}

void TFileWatch::Run(TTerminalProgress& progress, std::vector<TDocumentReport>& documents,
                     const std::function<void()>& reportChanged) {
    watch_->Run(progress, documents, reportChanged);
}

} // namespace psdkvx
