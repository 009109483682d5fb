// Whether the bytes about to be written are exactly those of the file already there: a file
// whose bytes would not change is left as it is (its modification time, its identity, no
// temporary file), so that tools watching it, and version control, see no change.
#pragma once

#include "RandomAccessFile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {

class TExistingFileComparison {
  public:
    // Opens the file at path when it is a regular file that can be read; any other file (or
    // none) differs from whatever is written.
    explicit TExistingFileComparison(const std::string& path);
    ~TExistingFileComparison();
    TExistingFileComparison(const TExistingFileComparison&) = delete;
    TExistingFileComparison& operator=(const TExistingFileComparison&) = delete;

    // The next count bytes of what is written.
    void Compare(const std::uint8_t* data, std::size_t count);
    // Every byte written so far equals the file's, and the file has no more of them.
    bool Same() const { return same_ && compared_ == size_; }
    // Some byte written so far differs from the file's, or the file has fewer: it cannot be Same.
    bool Differs() const { return !same_; }

  private:
    std::unique_ptr<TRandomAccessFile> file_;
    std::uint64_t size_ = 0;
    std::uint64_t compared_ = 0;
    bool same_ = false;
    std::vector<std::uint8_t> buffer_;
};

// Whether the file at path holds exactly these bytes.
bool FileHolds(const std::string& path, const std::string& bytes);

} // namespace psdkvx
