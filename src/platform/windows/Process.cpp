#include "platform/Process.h"

#include "WideText.h"
#include "platform/Paths.h"

#include <windows.h>

namespace psdkvx {

namespace {

// One argument as the Microsoft C run-time and CommandLineToArgvW read it back: quoted when it
// is empty or holds a space, a tab or a quote; inside quotes, backslashes are doubled where a
// quote (or the closing quote) follows them, and each quote is escaped.
void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

std::string ExecutablePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return windows::Utf8FromWide(buffer);
        }
        if (buffer.size() >= 32768) return {}; // longer than any Windows path
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableFolder() {
    return ExtractFilePath(ExecutablePath());
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments) {
    // A bare name would be taken from the working folder: never what is meant.
    if (program.find_first_of("\\/") == std::string::npos) return false;
    if (!FileExists(program)) return false;
    const std::wstring application = windows::WidePath(program);
    // The program's own name comes first, quoted whole: it is read up to the next quote.
    std::wstring line = L"\"" + windows::WideFromUtf8(program) + L"\"";
    for (const std::string& argument : arguments) {
        line += L' ';
        AppendQuoted(line, windows::WideFromUtf8(argument));
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // No shell, no console window, no handles of ours; the program is not waited for.
    if (::CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr,
                         nullptr, &startup, &started) == 0)
        return false;
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return true;
}

} // namespace psdkvx
