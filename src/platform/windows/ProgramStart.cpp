#include "platform/ProgramStart.h"

#include "StandardStreams.h"
#include "WideText.h"
#include "platform/Processors.h"
#include "toolkit/WorkerPool.h"

#include <clocale>
#include <windows.h>

#include <shellapi.h>

namespace psdkvx {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    SetProcessorCounter(ProcessorCount);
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
    // The messages are UTF-8 text (names included): a console gets them as Unicode whatever
    // its code page, which stays as the user set it.
    windows::SendStandardStreamsThroughWriteText();
}

} // namespace psdkvx
