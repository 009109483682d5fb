// A whole file's bytes, read once (mapped where the system allows it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace psdkvx {

class TMappedFile {
  public:
    // Throws EFOpenError("Cannot open file <path>") when the file cannot be opened or read.
    explicit TMappedFile(const std::string& path);
    ~TMappedFile();
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

  private:
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

} // namespace psdkvx
