// Where encoded bytes go. A sink either takes every byte it is given or throws:
// a short write can never pass unnoticed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace psdkvx {

class TByteSink {
  public:
    virtual ~TByteSink() = default;
    // Writes all count bytes or throws (EInOutError for a failing disk).
    virtual void Write(const std::uint8_t* data, std::size_t count) = 0;
    void Write(const std::string& text) {
        Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    }
};

} // namespace psdkvx
