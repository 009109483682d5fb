/*
 * Queries the standard streams and writes to their descriptors directly, bypassing stdio and
 * iostream buffers, so text still pending there can come out later.
 */
#include "platform/Console.h"

#include <cerrno>
#include <sys/ioctl.h>
#include <unistd.h>

namespace psdkvx {

namespace {

int Descriptor(TStandardStream stream) {
    switch (stream) {
    case TStandardStream::Input:
        return STDIN_FILENO;
    case TStandardStream::Output:
        return STDOUT_FILENO;
    case TStandardStream::Error:
        break;
    }
    return STDERR_FILENO;
}

} // namespace

bool IsTerminal(TStandardStream stream) {
    return ::isatty(Descriptor(stream)) == 1;
}

std::size_t TerminalColumns(TStandardStream stream) {
    winsize size{};
    // A file or pipe refuses this call, so 0 means no known width; a terminal may report 0 itself.
    if (::ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0) return size.ws_col;
    return 0;
}

bool WriteText(TStandardStream stream, std::string_view text) {
    const char* p = text.data();
    std::size_t left = text.size();
    // A write may take only part: if 4 of 10 bytes go, the next pass sends the other 6.
    while (left > 0) {
        const ssize_t n = ::write(Descriptor(stream), p, left);
        if (n < 0 && errno == EINTR) continue;
        // Part of the text may already be out when this returns false.
        if (n <= 0) return false;
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

bool HasConsoleOfItsOwn() {
    return false; // a terminal outlives the programs run in it
}

} // namespace psdkvx
