// The texts of the reader's errors, shared by loading and by rows decoded after it.
#pragma once

#include "PSDErrors.h"
#include "image/ImageSize.h"
#include "platform/SystemText.h"

#include <cstdint>
#include <string>

namespace psdkvx {

inline std::string ChannelText(int layer, std::int16_t id) {
    return "layer " + std::to_string(layer) + ", channel " + std::to_string(id);
}

// "<file>: the file is damaged or truncated (<where>)"
inline EPSDError DamagedError(const std::string& file, const std::string& where) {
    return EPSDError(file, "the file is damaged or truncated (" + where + ")");
}

// "<file>: layer N "NAME" (W x H pixels) needs more memory than is available"; the name, the
// system's text, read as Unicode like the path around it.
inline EPSDError TooLargeError(const std::string& file, int layer, const std::string& name,
                               std::uint32_t width, std::uint32_t height) {
    return EPSDError(file, "layer " + std::to_string(layer) + " \"" + UnicodeFromSystemText(name) + "\" (" +
                               SizeText(width, height) + ") needs more memory than is available");
}

// Where the reader is in a file, for its errors: the file's name, and what a read running
// past the end of the data means at this point.
struct TReadPlace {
    const std::string& file;
    std::string context;

    [[noreturn]] void Fail(const std::string& problem) const { throw EPSDError(file, problem); }
    [[noreturn]] void Damaged(const std::string& where) const { throw DamagedError(file, where); }
};

} // namespace psdkvx
