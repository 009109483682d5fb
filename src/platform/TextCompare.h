// Locale-aware text comparison, as the user's default locale sees names.
#pragma once

#include <string>

namespace psdkvx {

// True when a and b are the same text regardless of letter case, by the rules of the
// user's locale (bytes that are not valid text there are taken as Latin-1).
bool AnsiSameText(const std::string& a, const std::string& b);

} // namespace psdkvx
