// What writing a PNG can fail with, before any byte reaches the sink's file.
#pragma once

#include <stdexcept>

namespace psdkvx {

// Raised when an image without rows or columns is to be saved: the PNG format admits none.
class EEmptyImage : public std::logic_error {
  public:
    using std::logic_error::logic_error;
};

// Raised when zlib cannot start or carry on compressing (memory exhausted).
class EDeflateError : public std::runtime_error {
  public:
    explicit EDeflateError(int zlibResult);
    int ZlibResult() const { return zlibResult_; }

  private:
    int zlibResult_;
};

} // namespace psdkvx
