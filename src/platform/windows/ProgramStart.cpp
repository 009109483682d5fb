#include "platform/ProgramStart.h"

#include "WideText.h"

#include <clocale>
#include <cstdlib>
#include <windows.h>

#include <shellapi.h>

namespace psdkvx {

namespace {

UINT consoleOutputCodePage = 0; // the console's own, put back when the program ends

void RestoreConsoleOutput() {
    if (consoleOutputCodePage != 0) ::SetConsoleOutputCP(consoleOutputCodePage);
}

BOOL WINAPI RestoreOnInterrupt(DWORD) {
    RestoreConsoleOutput();
    return FALSE; // and end as the system ends an interrupted program
}

} // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) return {argv + (argc > 0 ? 1 : 0), argv + argc};
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(windows::Utf8FromWide(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

void ReachStartingConsole() {
    const DWORD streams[] = {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    const auto missing = [](DWORD stream) {
        const HANDLE handle = ::GetStdHandle(stream);
        return handle == nullptr || handle == INVALID_HANDLE_VALUE;
    };
    if (!missing(streams[0]) && !missing(streams[1])) return;
    if (::AttachConsole(ATTACH_PARENT_PROCESS) == 0) return; // started without a console
    for (const DWORD stream : streams) {
        if (!missing(stream)) continue;
        const HANDLE console =
            ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                          nullptr, OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) ::SetStdHandle(stream, console);
    }
}

void PrepareBatchProgram() {
    // The user's locale decides letter case; the number format follows it as on other systems.
    std::setlocale(LC_ALL, "");
    // The messages are UTF-8 text (names included): a console shows them as such for the run,
    // and gets its own code page back however the program ends.
    const UINT current = ::GetConsoleOutputCP();
    if (current != 0 && current != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) {
        consoleOutputCodePage = current;
        std::atexit(RestoreConsoleOutput);
        ::SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
    }
}

} // namespace psdkvx
