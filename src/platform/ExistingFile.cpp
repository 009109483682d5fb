/*
 * Compares the bytes about to be written, in order, with the file already at the path. The
 * constructor sets same_ once the file is open; Compare advances compared_, and the first mismatch
 * clears same_ for good and closes the file. Same also needs compared_ to reach size_, so a file
 * that is merely longer still differs.
 */
#include "ExistingFile.h"

#include "FileErrors.h"
#include "Paths.h"

#include <algorithm>
#include <cstring>

namespace psdkvx {

namespace {

// Old bytes are read this much at a time, whatever size the writes come in.
constexpr std::size_t kCompareBytes = std::size_t{64} << 10;

} // namespace

TExistingFileComparison::TExistingFileComparison(const std::string& path) {
    if (!FileExists(path)) return;
    try {
        file_ = std::make_unique<TRandomAccessFile>(path);
    } catch (const EPlatformError&) {
        return; // unreadable: it is replaced like any file that differs
    }
    size_ = file_->Size();
    same_ = true;
}

TExistingFileComparison::~TExistingFileComparison() = default;

void TExistingFileComparison::Compare(const std::uint8_t* data, std::size_t count) {
    if (!same_) return;
    // Subtracting cannot wrap, since compared_ never passes size_. With size_ 10 and compared_ 8,
    // a count of 3 exceeds the 2 left and differs without a read.
    if (file_ == nullptr || count > size_ - compared_) {
        same_ = false;
        file_.reset();
        return;
    }
    while (count > 0) {
        const std::size_t n = std::min(count, kCompareBytes);
        buffer_.resize(std::max(buffer_.size(), n));
        if (!file_->ReadAt(compared_, buffer_.data(), n) || std::memcmp(buffer_.data(), data, n) != 0) {
            same_ = false;
            file_.reset();
            std::vector<std::uint8_t>().swap(buffer_);
            return;
        }
        compared_ += n;
        data += n;
        count -= n;
    }
}

bool FileHolds(const std::string& path, const std::string& bytes) {
    TExistingFileComparison comparison(path);
    comparison.Compare(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return comparison.Same();
}

} // namespace psdkvx
