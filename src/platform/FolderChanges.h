// Being told when the entries of folders change: a file created, written, renamed in or out,
// removed. A watched document is exported again once it has settled; editors save in many ways
// (writing in place, writing a temporary file renamed over the old one, truncating and
// rewriting), and all of them show in the folder.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

// A name that changed in a watched folder; folder is as it was given to Watch. An empty name
// says that anything in the folder may have changed: the folder was removed, replaced or made
// again, or the system lost track of its changes. Every file in it should be looked at again.
struct TFolderChange {
    std::string folder;
    std::string name;
};

class TFolderChanges {
  public:
    // Throws EPlatformError when the system cannot watch folders (the caller may then look at
    // its files from time to time instead).
    TFolderChanges();
    ~TFolderChanges();
    TFolderChanges(const TFolderChanges&) = delete;
    TFolderChanges& operator=(const TFolderChanges&) = delete;

    // Starts watching the folder that path names ("" is the current folder); once per
    // spelling, however often it is asked. Changes are told for every spelling given of the
    // same folder. The path is followed, not the folder: when the folder is removed, or renamed
    // away, and a folder of that name comes (back), that one is watched. A folder that is not
    // there yet is watched once it is. Throws EPlatformError when it cannot be watched.
    void Watch(const std::string& folder);
    // Waits at most timeout for changes and returns them (empty when none came). Returns at
    // once when an interrupt is caught.
    std::vector<TFolderChange> Wait(std::chrono::milliseconds timeout);

  private:
    struct TSystem;
    std::unique_ptr<TSystem> system_;
};

} // namespace psdkvx
