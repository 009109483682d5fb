// The error the reader raises for a file it cannot read.
#pragma once

#include <stdexcept>

namespace psdkvx {

// A file that is an RGB 8-bit PSD but cannot be read: damaged, truncated, or beyond the
// table's limits. what() is "<file>: <what is wrong>".
class EPSDError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace psdkvx
