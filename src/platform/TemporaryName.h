// The names of the temporary files a file is written through, beside it: hidden, short
// whatever the target's name is, and the same for every program that writes the same target.
// A program that was killed leaves such a file behind; whoever writes the same target next
// finds it under one of these few names, sees that nobody holds it, and removes it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace psdkvx {

// Programs writing the same target at once each take a name of their own.
inline constexpr unsigned kTemporarySlots = 16;

// ".psdkvx-" with a hash of the target's file name (32-bit FNV-1a) and the slot.
inline std::string TemporaryName(const std::string& targetName, unsigned slot) {
    std::uint32_t hash = 2166136261u;
    for (const char c : targetName) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    char name[32];
    std::snprintf(name, sizeof name, ".psdkvx-%08x-%u", static_cast<unsigned>(hash), slot);
    return name;
}

} // namespace psdkvx
