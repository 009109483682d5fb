// The standard streams on Windows: a console is written in UTF-16 so that every name shows
// whole whatever the console's code page; a file or a pipe gets the UTF-8 bytes.
#include "platform/Console.h"

#include "WideText.h"

#include <algorithm>
#include <windows.h>

namespace psdkvx {

namespace {

HANDLE Handle(TStandardStream stream) {
    switch (stream) {
    case TStandardStream::Input:
        return ::GetStdHandle(STD_INPUT_HANDLE);
    case TStandardStream::Output:
        return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case TStandardStream::Error:
        break;
    }
    return ::GetStdHandle(STD_ERROR_HANDLE);
}

// Writes in pieces small enough for a console's buffer.
constexpr DWORD kMostPerCall = 16 << 10;

} // namespace

bool IsTerminal(TStandardStream stream) {
    DWORD mode = 0;
    const HANDLE handle = Handle(stream);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

std::size_t TerminalColumns(TStandardStream stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!IsTerminal(stream) || ::GetConsoleScreenBufferInfo(Handle(stream), &info) == 0) return 0;
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? static_cast<std::size_t>(columns) : 0;
}

bool WriteText(TStandardStream stream, std::string_view text) {
    const HANDLE handle = Handle(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return false;
    if (IsTerminal(stream)) {
        const std::wstring wide = windows::WideFromUtf8(text);
        for (std::size_t done = 0; done < wide.size();) {
            const DWORD count = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, kMostPerCall));
            DWORD written = 0;
            if (::WriteConsoleW(handle, wide.data() + done, count, &written, nullptr) == 0 || written == 0)
                return false;
            done += written;
        }
        return true;
    }
    for (std::size_t done = 0; done < text.size();) {
        const DWORD count = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, kMostPerCall));
        DWORD written = 0;
        if (::WriteFile(handle, text.data() + done, count, &written, nullptr) == 0 || written == 0)
            return false;
        done += written;
    }
    return true;
}

bool HasConsoleOfItsOwn() {
    // A command prompt's console lists the prompt too.
    DWORD processes[2];
    return IsTerminal(TStandardStream::Input) && ::GetConsoleProcessList(processes, 2) == 1;
}

} // namespace psdkvx
