// Temporary files without a name until they are complete, where the system makes them (Linux:
// O_TMPFILE, named through /proc/self/fd), so that a kill leaves nothing behind; elsewhere every
// temporary file has a name from the start. And holding the file a rename replaces, so that
// freeing its blocks waits for a background close (Linux: O_PATH, which needs no permission).
#pragma once

#include <string>

namespace psdkvx {

struct TUnnamedFile {
    int fd = -1;   // open for writing; -1 when none was made
    int error = 0; // why none was made, an errno value; 0 when this folder or system makes none
};

// A file without a name in folder ("" is the current folder).
TUnnamedFile OpenUnnamedFile(const std::string& folder);
// Gives an unnamed file the name path; false (errno set) when it cannot.
bool NameUnnamedFile(int fd, const std::string& path);
// A descriptor that holds the file at path without opening it for reading or writing; -1 when
// there is none or the system has no such descriptor.
int HoldReplacedFile(const std::string& path);

} // namespace psdkvx
