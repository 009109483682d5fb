#include "ByteSource.h"

#include "platform/FileErrors.h"
#include "platform/RandomAccessFile.h"

namespace psdkvx {

std::uint64_t TFileSource::Size() const {
    return file_.Size();
}

std::span<const std::uint8_t> TFileSource::View(std::uint64_t offset, std::size_t count,
                                                TReadBuffer& buffer) const {
    std::uint8_t* bytes = buffer.Reserve(count);
    // A file cut short by another program since it was opened cannot be read any further.
    if (!file_.ReadAt(offset, bytes, count)) throw EFOpenError(path_);
    return {bytes, count};
}

void TFileSource::WillRead(std::uint64_t offset) const {
    if (offset < file_.Size()) file_.WillRead(offset, file_.Size() - offset);
}

} // namespace psdkvx
