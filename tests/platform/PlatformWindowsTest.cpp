// The platform services on Windows: the optimizer started without a shell with its arguments
// whole, files replaced in one step or not at all, the PSD held against writers while read,
// paths of any characters and length, the run-time library's error texts for Windows codes,
// and the processors the affinity mask allows.
#include "platform/AtomicFile.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Processors.h"
#include "platform/RandomAccessFile.h"
#include "platform/TemporaryName.h"
#include "platform/TestHooks.h"
#include "toolkit/WorkerPool.h"

#include "platform/TempFolder.h"
#include "platform/WindowsFiles.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdint>
#include <thread>

namespace psdkvx {
namespace {

using test::ReadUtf8Path;
using test::WinPath;
using test::WriteUtf8Path;

void Replace(const std::string& path, const std::string& text,
             TCreateFailure onCreateFailure = TCreateFailure::FileCreateError) {
    TAtomicFile file(path, onCreateFailure);
    file.Write(text);
    file.Commit();
}

// Only the names given: no temporary file left beside them.
void ExpectOnlyEntries(const std::string& folder, std::vector<std::string> names) {
    std::vector<std::string> entries = test::EntriesOf(folder);
    std::sort(entries.begin(), entries.end());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(entries, names) << folder;
}

// A handle another program would hold: opened with the given sharing.
class THeldOpen {
  public:
    THeldOpen(const std::string& path, DWORD access, DWORD share)
        : handle_(::CreateFileW(WinPath(path).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr)) {}
    ~THeldOpen() {
        if (Ok()) ::CloseHandle(handle_);
    }
    bool Ok() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    HANDLE handle_;
};

TEST(Process, ExecutableIsThisTestOnWindows) {
    const std::string path = ExecutablePath();
    EXPECT_EQ(ExtractFileName(path), "psdkvx_platform_tests.exe");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ExecutableFolder(), ExtractFilePath(path));
}

// The threads used by default are one per processor of the process's affinity mask: a process
// held to one processor (start /affinity 1) counts one.
TEST(ProcessorCount, IsWhatTheAffinityMaskAllowsOnWindows) {
    EXPECT_EQ(ThreadCount(0), ProcessorCount()) << "the toolkit asks the platform";
    DWORD_PTR process = 0, system = 0;
    ASSERT_NE(::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system), 0);
    EXPECT_EQ(ProcessorCount(), static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process))));
    const DWORD_PTR lowest = process & (~process + 1);
    ASSERT_NE(::SetProcessAffinityMask(::GetCurrentProcess(), lowest), 0);
    const unsigned held = ProcessorCount(), threads = ThreadCount(0);
    ::SetProcessAffinityMask(::GetCurrentProcess(), process);
    EXPECT_EQ(held, 1u);
    EXPECT_EQ(threads, 1u);
}

// The optimizer stand-in gets every argument whole: spaces, quotes, backslashes before quotes
// and at the end, an empty argument, characters of no code page; and it lies in a folder whose
// name has spaces and such characters.
TEST(StartProgram, PassesEachArgumentWholeByTheWindowsRules) {
    test::TTempDir dir;
    const std::string folder = dir / "Ünï cødé 日本";
    std::filesystem::create_directory(WinPath(folder));
    const std::string program = JoinPath(folder, "pngout.exe");
    std::filesystem::copy_file(WinPath(PSDKVX_ARGUMENT_ECHO), WinPath(program));
    const std::vector<std::string> arguments = {
        JoinPath(folder, "poster_Café ünï(1,2).png"),
        "/c6",
        "",
        "say \"hi\"",
        "back\\\"quote",
        "two\\\\\"quotes\\\\",
        "trailing\\",
        "trailing space\\ ",
        "tab\there",
        "a\\\\b\\c",
        "\"",
        "плакат 😀",
    };
    ASSERT_TRUE(StartProgram(program, arguments));
    ASSERT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(WinPath(program + ".args.done")); }))
        << "the stand-in did not finish";
    std::string expected;
    for (const std::string& argument : arguments)
        expected += "[" + argument + "]\n";
    EXPECT_EQ(ReadUtf8Path(program + ".args"), expected);
}

TEST(StartProgram, MissingOrUnrunnableProgramIsReportedOnWindows) {
    test::TTempDir dir;
    EXPECT_FALSE(StartProgram(dir / "pngout.exe", {"a.png", "/c2"}));
    EXPECT_FALSE(StartProgram(dir.Path(), {}));
    WriteUtf8Path(dir / "plain.exe", "not a program");
    EXPECT_FALSE(StartProgram(dir / "plain.exe", {}));
}

// A read-only target is not replaced: the PNG's text or the project file's, and the old file
// stays whole with nothing left beside it.
TEST(AtomicFile, ReadOnlyTargetIsKept) {
    test::TTempDir dir;
    const std::string path = dir / "layer.png";
    WriteUtf8Path(path, "old");
    ASSERT_NE(::SetFileAttributesW(WinPath(path).c_str(), FILE_ATTRIBUTE_READONLY), 0);
    try {
        Replace(path, "new");
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EFCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
        EXPECT_EQ(e.Fact(), "File access denied");
    }
    try {
        Replace(path, "new", TCreateFailure::InOutError);
        ADD_FAILURE() << "a read-only file was replaced";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": File access denied");
    }
    EXPECT_EQ(ReadUtf8Path(path), "old");
    ExpectOnlyEntries(dir.Path(), {"layer.png"});
    ::SetFileAttributesW(WinPath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Another program reading the target without letting it be deleted: the replacement fails
// with an input/output error and the old file stays whole; once it is let go, the same works.
TEST(AtomicFile, TargetHeldOpenByAnotherProgramIsKept) {
    test::TTempDir dir;
    const std::string path = dir / "Poster.KVX";
    WriteUtf8Path(path, "old");
    {
        THeldOpen reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(reader.Ok());
        // Either way the text names the file that could not be replaced.
        try {
            Replace(path, "new", TCreateFailure::InOutError);
            ADD_FAILURE() << "a file held open was replaced";
        } catch (const EInOutError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(path + ": ", 0), 0u) << e.what();
        }
        try {
            Replace(path, "new");
            ADD_FAILURE() << "a file held open was replaced";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
        }
        EXPECT_EQ(ReadUtf8Path(path), "old");
        ExpectOnlyEntries(dir.Path(), {"Poster.KVX"});
    }
    Replace(path, "new");
    EXPECT_EQ(ReadUtf8Path(path), "new");
    ExpectOnlyEntries(dir.Path(), {"Poster.KVX"});
}

// A name with a character Windows takes in no file name fails before any work, as the PNG's
// "Cannot create file" with the path; and a disk that fails midway costs no old file.
TEST(AtomicFile, ForbiddenNamesAndFailingDisksCostNothing) {
    test::TTempDir dir;
    for (const char* name : {"poster_a?(0,0).png", "poster_<b>(0,0).png", "poster_c*(0,0).png",
                             "poster_\"d\"(0,0).png", "poster_e|(0,0).png"}) {
        const std::string path = dir / name;
        try {
            TAtomicFile file(path);
            ADD_FAILURE() << "created " << name;
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + path);
        }
    }
    const std::string path = dir / "layer.png";
    WriteUtf8Path(path, "old");
    SetWriteFaultAfter(10);
    try {
        TAtomicFile file(path);
        file.Write(std::string(1000, 'x'));
        file.Commit();
        ADD_FAILURE() << "a failing disk passed";
    } catch (const EInOutError& e) {
        EXPECT_EQ(std::string(e.what()), path + ": Disk full");
    }
    SetWriteFaultAfter(std::nullopt);
    EXPECT_EQ(ReadUtf8Path(path), "old");
    ExpectOnlyEntries(dir.Path(), {"layer.png"});
}

// Folders deeper than MAX_PATH with names of any characters: written, found and read.
// A program killed while writing a file leaves its temporary file behind. Writing the same
// target again removes those nobody holds open, and leaves one a running program holds.
TEST(AtomicFile, LeftoversOfKilledProgramsGoButNotARunningOnesFile) {
    test::TTempDir dir;
    const std::string target = "poster_Logo(12,30).png";
    const std::string held = dir / TemporaryName(target, 0);
    const std::string left = dir / TemporaryName(target, 3);
    for (const std::string& stray : {held, left})
        WriteUtf8Path(stray, "half a PNG");
    {
        const THeldOpen running(held, GENERIC_WRITE, 0);
        ASSERT_TRUE(running.Ok());
        Replace(dir / target, "new");
        EXPECT_EQ(ReadUtf8Path(dir / target), "new");
        ExpectOnlyEntries(dir.Path(), {target, ExtractFileName(held)});
    }
    Replace(dir / target, "newer");
    ExpectOnlyEntries(dir.Path(), {target});
}

TEST(Files, LongUnicodePathsWork) {
    test::TTempDir dir;
    std::string folder = test::LongForm(std::filesystem::absolute(dir.Path()).string());
    std::string plain = dir.Path();
    for (int i = 0; i < 6; ++i) {
        const std::string part = "Ünï cødé ффф 日本語 folder number " + std::to_string(i);
        folder += "\\" + part;
        plain += "\\" + part;
        ASSERT_TRUE(std::filesystem::create_directory(WinPath(folder))) << i;
    }
    ASSERT_GT(plain.size(), 300u);
    const std::string path = plain + "\\poster_é 😀(0,0).png";
    Replace(path, "pixels");
    EXPECT_TRUE(FileExists(path));
    EXPECT_FALSE(FileExists(plain));
    const TRandomAccessFile file(path);
    ASSERT_EQ(file.Size(), 6u);
    std::uint8_t bytes[3] = {};
    ASSERT_TRUE(file.ReadAt(2, bytes, 3));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), 3), "xel");
    EXPECT_FALSE(file.ReadAt(4, bytes, 3)); // past the end
    EXPECT_EQ(ReadUtf8Path(folder + "\\poster_é 😀(0,0).png"), "pixels");
}

// The PSD being read cannot be written by anyone; one that another program writes cannot be
// opened; and only files on a disk are read.
TEST(RandomAccessFile, WritersAreRefusedBothWays) {
    test::TTempDir dir;
    const std::string path = dir / "poster.psd";
    WriteUtf8Path(path, "8BPS");
    {
        const TRandomAccessFile file(path);
        const THeldOpen writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_FALSE(writer.Ok()) << "the file was opened for writing while being read";
        const THeldOpen reader(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
        EXPECT_TRUE(reader.Ok()) << "readers are welcome";
    }
    {
        const THeldOpen writer(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
        ASSERT_TRUE(writer.Ok());
        try {
            const TRandomAccessFile file(path);
            ADD_FAILURE() << "a file being written was opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file " + path);
            EXPECT_EQ(e.Fact(), "File in use by another program");
        }
    }
    // Each says why, as the exporter's line shows it.
    const struct {
        std::string path;
        const char* why;
    } refused[] = {
        {dir.Path(), "not a regular file"},
        {"NUL", "not a regular file"},
        {dir / "missing.psd", "File not found"},
    };
    for (const auto& c : refused) {
        try {
            const TRandomAccessFile file(c.path);
            ADD_FAILURE() << c.path << " was opened";
        } catch (const EFOpenError& e) {
            EXPECT_EQ(e.Path(), c.path);
            EXPECT_EQ(e.Fact(), c.why) << c.path;
        }
    }
}

// The common file errors have words of their own; every other code is an "I/O error" with its
// number. With a path, the text names the file first.
TEST(InOutError, TextsFollowTheWindowsErrorCode) {
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {ERROR_ACCESS_DENIED, "File access denied"},
        {ERROR_DISK_FULL, "Disk full"},
        {ERROR_HANDLE_DISK_FULL, "Disk full"},
        {ERROR_SHARING_VIOLATION, "File in use by another program"},
        {ERROR_LOCK_VIOLATION, "File in use by another program"},
        {ERROR_FILE_NOT_FOUND, "File not found"},
        {ERROR_PATH_NOT_FOUND, "Folder not found"},
        {ERROR_INVALID_NAME, "Invalid file name"},
        {ERROR_FILENAME_EXCED_RANGE, "File name too long"},
        {ERROR_WRITE_PROTECT, "Disk is write-protected"},
        {ERROR_BAD_NETPATH, "Network path not found"},
        {ERROR_CRC, "I/O error 23"},
    };
    for (const auto& c : cases) {
        const EInOutError error(c.code);
        EXPECT_STREQ(error.what(), c.text) << c.code;
        EXPECT_EQ(error.Code(), c.code);
    }
    EXPECT_STREQ(EInOutError(ERROR_PATH_NOT_FOUND, "C:\\no\\report.json").what(),
                 "C:\\no\\report.json: Folder not found");
}

} // namespace
} // namespace psdkvx
