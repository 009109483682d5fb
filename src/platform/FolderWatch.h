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

// A name that changed in a watched folder; folder is as it was given to Watch.
struct TFolderChange {
    std::string folder;
    std::string name;
};

class TFolderWatch {
  public:
    // Throws EPlatformError when the system cannot watch folders (the caller may then look at
    // its files from time to time instead).
    TFolderWatch();
    ~TFolderWatch();
    TFolderWatch(const TFolderWatch&) = delete;
    TFolderWatch& operator=(const TFolderWatch&) = delete;

    // Starts watching folder ("" is the current folder); once, however often it is asked.
    // Throws EPlatformError when it cannot be watched.
    void Watch(const std::string& folder);
    // Waits at most timeout for changes and returns them (empty when none came). Returns at
    // once when an interrupt is caught.
    std::vector<TFolderChange> Wait(std::chrono::milliseconds timeout);

  private:
    struct TSystem;
    std::unique_ptr<TSystem> system_;
};

} // namespace psdkvx
