// Folder changes on a POSIX system without a change notification of its own: there is none to
// wait on, so the watch says it cannot watch and its caller looks at the files from time to time.
#include "platform/FolderWatch.h"

#include "platform/FileErrors.h"

namespace psdkvx {

struct TFolderWatch::TSystem {};

TFolderWatch::TFolderWatch() {
    throw EPlatformError("this system tells no folder changes");
}

TFolderWatch::~TFolderWatch() = default;

void TFolderWatch::Watch(const std::string&) {}

std::vector<TFolderChange> TFolderWatch::Wait(std::chrono::milliseconds) {
    return {};
}

} // namespace psdkvx
