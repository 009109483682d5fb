// On POSIX systems the system's text is UTF-8: every Unicode text is its own counterpart.
#include "platform/SystemText.h"

namespace psdkvx {

std::optional<std::string> SystemTextFromUnicode(const std::string& utf8) {
    return utf8;
}

std::string UnicodeFromSystemText(const std::string& text) {
    // A file name is bytes here: a stored name that is not UTF-8 names its file as it stands.
    return text;
}

std::optional<std::string> FileNameFromSystemText(const std::string& name) {
    return name; // a file name is bytes here
}

} // namespace psdkvx
