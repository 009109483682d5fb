// Folder changes on a POSIX system without a change notification of its own: there is none to
// wait on, so the watch says it cannot watch and its caller looks at the files from time to time.
#include "platform/FolderChanges.h"

#include "platform/FileErrors.h"

namespace psdkvx {

struct TFolderChanges::TSystem {};

TFolderChanges::TFolderChanges() {
    throw EPlatformError("this system tells no folder changes");
}

TFolderChanges::~TFolderChanges() = default;

void TFolderChanges::Watch(const std::string&) {}

std::vector<TFolderChange> TFolderChanges::Wait(std::chrono::milliseconds) {
    return {};
}

} // namespace psdkvx
