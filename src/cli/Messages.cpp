/*
 * Prints one-line messages on standard error and formats the local time that may start them.
 */
#include "Messages.h"

#include <ctime>
#include <iostream>

namespace psdkvx {

void Say(const std::string& file, const std::string& text, const std::string& lineStart) {
    std::cerr << lineStart << file << ": " << text << std::endl;
}

std::string TimeOfDayPrefix() {
    const std::time_t now = std::time(nullptr);
    char text[16] = {};
    // When localtime fails, the zeroed buffer gives an empty prefix.
    if (const std::tm* local = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S ", local);
    return text;
}

} // namespace psdkvx
