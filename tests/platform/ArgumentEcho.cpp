// A stand-in for the optimizer on Windows: writes the arguments it was given, read from the
// wide command line as Windows splits it, at the end of "<its own path>.args" (UTF-8, each as
// "[argument]" on a line, all in one write so that runs started together do not mix), then
// creates "<its own path>.args.done".
#include <windows.h>

#include <shellapi.h>

#include <string>

namespace {

std::string Utf8(const wchar_t* wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    text.resize(text.size() - 1);
    return text;
}

bool Append(const std::wstring& path, const std::string& text) {
    const HANDLE file = ::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool ok = ::WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0 &&
                    written == text.size();
    return ::CloseHandle(file) != 0 && ok;
}

} // namespace

int main() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (arguments == nullptr) return 1;
    std::string text;
    for (int i = 1; i < count; ++i) {
        text += '[';
        text += Utf8(arguments[i]);
        text += "]\n";
    }
    ::LocalFree(arguments);
    std::wstring self(32768, L'\0');
    self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
    if (!Append(self + L".args", text)) return 1;
    return Append(self + L".args.done", "") ? 0 : 1;
}
