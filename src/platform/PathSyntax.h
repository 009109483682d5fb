// What a path looks like on this system: its separators and the root it may start with. Each
// system's answer is in its own folder; Paths.cpp asks only these questions.
#pragma once

#include <cstddef>
#include <string>

namespace psdkvx::path_syntax {

// Whether c separates a folder from what is in it.
bool IsSeparator(char c);
// The separator put between a folder and a name.
char PreferredSeparator();
// How many characters at the start of path name its root ("/" here; a drive or a share on
// Windows), 0 for a relative path. A folder never ends before its root does.
std::size_t RootLength(const std::string& path);

} // namespace psdkvx::path_syntax
