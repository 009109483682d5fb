#include "platform/AtomicFile.h"

#include "WideText.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/TemporaryName.h"
#include "platform/Tuning.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <windows.h>

namespace psdkvx {

namespace {

HANDLE Handle(std::intptr_t handle) {
    return reinterpret_cast<HANDLE>(handle);
}

[[noreturn]] void ThrowLastError(const std::string& path) {
    throw EInOutError(static_cast<int>(::GetLastError()), path);
}

// A read-only file is not replaced, nor is a folder: the rename would put a file where the
// user asked for none to change.
bool IsWriteProtected(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
}

// Characters Windows takes in no file name: a target that holds one would be refused only by
// the rename at the end, after all the work.
bool IsValidFileName(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos)
            return false;
    return true;
}

// The longest file name (in UTF-16 units) the file systems of Windows take.
constexpr std::size_t kNameLimit = 255;

// WriteFile takes a 32-bit count: larger writes are made of pieces of this size.
constexpr std::size_t kMostPerWrite = std::size_t{1} << 30;

// Removes the file at path when nobody has it open: a temporary file is held open without
// sharing until it is in place, so one that can be removed was left by a program that was
// killed. True when the name is free now.
bool RemoveIfLeftOver(const std::string& path) {
    if (::DeleteFileW(windows::WidePath(path).c_str()) != 0) return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND;
}

} // namespace

TAtomicFile::TAtomicFile(std::string path, TCreateFailure onCreateFailure)
    : path_(std::move(path)), onCreateFailure_(onCreateFailure) {
    auto fail = [&](DWORD code) {
        if (onCreateFailure == TCreateFailure::InOutError) throw EInOutError(static_cast<int>(code), path_);
        throw EFCreateError(path_, InOutErrorText(static_cast<int>(code)));
    };
    if (IsWriteProtected(windows::WidePath(path_))) fail(ERROR_ACCESS_DENIED);
    // The final name must fit the file system too, or the rename would fail only at the end.
    const std::string name = ExtractFileName(path_);
    if (!IsValidFileName(name)) fail(ERROR_INVALID_NAME);
    if (windows::WideFromUtf8(name).size() > kNameLimit) fail(ERROR_FILENAME_EXCED_RANGE);
    const std::string folder = ExtractFilePath(path_);
    // What a killed program left while writing this target goes (one still running holds its file).
    for (unsigned slot = 0; slot < kTemporarySlots; ++slot)
        RemoveIfLeftOver(JoinPath(folder, TemporaryName(name, slot)));
    // Each name is tried once more after what a killed program left under it was removed.
    for (unsigned attempt = 0, slot = 0;; ++attempt) {
        if (slot == kTemporarySlots || attempt == 2 * kTemporarySlots) fail(ERROR_FILE_EXISTS);
        std::string candidate = JoinPath(folder, TemporaryName(name, slot));
        const HANDLE file = ::CreateFileW(windows::WidePath(candidate).c_str(), GENERIC_WRITE, 0, nullptr,
                                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            handle_ = reinterpret_cast<std::intptr_t>(file);
            tempPath_ = std::move(candidate);
            break;
        }
        const DWORD error = ::GetLastError();
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) fail(error);
        if (!RemoveIfLeftOver(candidate)) ++slot;
    }
    buffer_.reserve(kFileWriteBufferBytes);
}

TAtomicFile::~TAtomicFile() {
    if (handle_ != -1) ::CloseHandle(Handle(handle_));
    if (!committed_ && !tempPath_.empty()) ::DeleteFileW(windows::WidePath(tempPath_).c_str());
}

void TAtomicFile::CheckWritable() const {
    if (committed_ || handle_ == -1 || held_ != -1) throw EInOutError(ERROR_INVALID_HANDLE, path_);
}

void TAtomicFile::WriteAll(const std::uint8_t* data, std::size_t count) {
    while (count > 0) {
        DWORD written = 0;
        const DWORD piece = static_cast<DWORD>(std::min(count, kMostPerWrite));
        if (::WriteFile(Handle(handle_), data, piece, &written, nullptr) == 0) ThrowLastError(path_);
        if (written == 0) ThrowDiskFull();
        data += written;
        count -= written;
    }
}

void TAtomicFile::ThrowDiskFull() const {
    throw EInOutError(ERROR_DISK_FULL, path_);
}

void TAtomicFile::Close() {
    if (committed_ || handle_ == -1 || held_ != -1) throw EInOutError(ERROR_INVALID_HANDLE, path_);
    FlushBuffer();
    std::vector<std::uint8_t>().swap(buffer_); // a closed file waiting its turn holds no buffer
    // Kept open, unshared, until it is renamed into place: nobody may take it for a leftover.
    held_ = handle_;
}

void TAtomicFile::Commit() {
    if (committed_ || tempPath_.empty()) throw EInOutError(ERROR_INVALID_HANDLE, path_);
    if (held_ == -1) Close();
    // No flush to the disk: a failing disk shows in WriteFile and CloseHandle already, and
    // waiting for it on every PNG would cost more than the export itself. Closed only now, the
    // moment before the rename (which a file open without sharing would refuse).
    const HANDLE file = Handle(handle_);
    handle_ = held_ = -1;
    if (::CloseHandle(file) == 0) ThrowLastError(path_);
    // One step that either puts the new file in place or leaves the old one whole: a target
    // that another program holds open without letting it be deleted stays as it was.
    if (::MoveFileExW(windows::WidePath(tempPath_).c_str(), windows::WidePath(path_).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        if (onCreateFailure_ == TCreateFailure::FileCreateError)
            throw EFCreateError(path_, InOutErrorText(static_cast<int>(::GetLastError())));
        ThrowLastError(path_);
    }
    committed_ = true;
}

} // namespace psdkvx
