#include "platform/AtomicFile.h"
#include "platform/FileErrors.h"
#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/Processors.h"
#include "platform/TemporaryName.h"
#include "platform/posix/StartedProgram.h"
#include "toolkit/WorkerPool.h"

#include "platform/TempFolder.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sched.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace psdkvx {
namespace {

TEST(Process, ExecutableIsThisTest) {
    const std::string path = ExecutablePath();
    EXPECT_EQ(ExtractFileName(path), "psdkvx_platform_tests");
    EXPECT_TRUE(FileExists(path));
    EXPECT_EQ(ExecutableFolder(), ExtractFilePath(path));
    // Where the system tells the path itself, the name the program was started under leads to
    // the same file.
    EXPECT_EQ(StartedProgram(), path);
}

// The threads used by default are one per processor the process may run on: a thread held to
// one processor (as a process under taskset -c 0 is, and every thread it starts) counts one.
// The plain POSIX half knows no affinity mask and counts every processor.
TEST(ProcessorCount, IsWhatTheAffinityMaskAllows) {
    EXPECT_EQ(ThreadCount(0), ProcessorCount()) << "the toolkit asks the platform";
    EXPECT_EQ(ThreadCount(3), 3u);
#ifdef __linux__
#ifdef PSDKVX_AFFINITY_MASK
    cpu_set_t allowed;
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(ProcessorCount(), static_cast<unsigned>(CPU_COUNT(&allowed)));
    const unsigned expectedHeld = 1;
#else
    const unsigned expectedHeld = std::max(1u, std::thread::hardware_concurrency());
#endif
    bool isHeld = false;
    unsigned held = 0, threads = 0, workers = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(static_cast<unsigned>(std::max(::sched_getcpu(), 0)), &one);
        isHeld = ::sched_setaffinity(0, sizeof one, &one) == 0; // this thread alone
        held = ProcessorCount();
        threads = ThreadCount(0);
        workers = WorkerCount(100, 0);
    }).join();
    ASSERT_TRUE(isHeld) << "the test thread could not be held to one processor";
    EXPECT_EQ(held, expectedHeld);
    EXPECT_EQ(threads, expectedHeld);
    EXPECT_EQ(workers, expectedHeld);
#endif
}

// Waits for a file the started program writes; the test checks content, not speed.
std::string WaitForFile(const std::string& path) {
    EXPECT_TRUE(test::WaitUntil([&] { return std::filesystem::exists(path + ".done"); })) << path;
    return test::ReadText(path);
}

TEST(StartProgram, PassesEachArgumentUnchangedWithoutAShell) {
    test::TTempDir dir;
    const std::string program = dir / "pngout.exe";
    test::WriteText(program, "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"$0.args\"\n"
                             ": > \"$0.args.done\"\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    // Characters a shell would act on stay part of the one argument.
    const std::string png = dir / "poster_a;touch${IFS}x'\"$(id)`id`&(1,2).png";
    EXPECT_TRUE(StartProgram(program, {png, "/c6"}));
    EXPECT_EQ(WaitForFile(program + ".args"), "[" + png + "]\n[/c6]\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "x"));
}

TEST(StartProgram, MissingOrUnrunnableProgramIsReported) {
    test::TTempDir dir;
    EXPECT_FALSE(StartProgram(dir / "pngout.exe", {"a.png", "/c2"}));
    EXPECT_FALSE(StartProgram(dir.Path(), {}));
    test::WriteText(dir / "plain", "not a program");
    ASSERT_EQ(::chmod((dir / "plain").c_str(), 0644), 0);
    EXPECT_FALSE(StartProgram(dir / "plain", {}));
}

std::size_t OpenDescriptors() {
    std::size_t count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr)
            ++count;
        ::closedir(dir);
    }
    return count;
}

void Replace(const std::string& path, const std::string& text) {
    TAtomicFile file(path);
    file.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    file.Commit();
}

// A replaced file is let go of after the rename (in the background): many replacements leave
// the newest text, no descriptor behind, and a symbolic link is replaced, not what it names.
TEST(AtomicFile, ReplacedFilesAreReleased) {
    test::TTempDir dir;
    const std::string path = dir / "layer.png";
    Replace(path, "first");
    const std::size_t before = OpenDescriptors();
    for (int i = 0; i < 200; ++i)
        Replace(path, "version " + std::to_string(i));
    EXPECT_EQ(test::ReadText(path), "version 199");
    test::WaitUntil([&] { return OpenDescriptors() <= before; });
    EXPECT_EQ(OpenDescriptors(), before);

    const std::string real = dir / "real.png";
    const std::string link = dir / "link.png";
    Replace(real, "kept");
    std::filesystem::create_symlink(real, link);
    Replace(link, "new");
    EXPECT_FALSE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadText(link), "new");
    EXPECT_EQ(test::ReadText(real), "kept");
}

// A program killed while writing a file leaves its temporary file behind (where the file
// system cannot make one without a name, or in the moment before the rename). Writing the same
// target again removes those nobody holds, and leaves the one a running program holds (locked).
TEST(AtomicFile, LeftoversOfKilledProgramsGoButNotARunningOnesFile) {
    test::TTempDir dir;
    const std::string path = dir / "poster_Logo(12,30).png";
    const std::string held = dir / TemporaryName("poster_Logo(12,30).png", 0);
    const std::string left = dir / TemporaryName("poster_Logo(12,30).png", 3);
    const std::string other = dir / TemporaryName("poster_Moon(5,6).png", 1);
    for (const std::string& stray : {held, left, other})
        test::WriteText(stray, "half a PNG");
    const int running = ::open(held.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX), 0);

    Replace(path, "new");
    EXPECT_EQ(test::ReadText(path), "new");
    EXPECT_FALSE(std::filesystem::exists(left)) << "a killed program's leftover stays";
    EXPECT_EQ(test::ReadText(held), "half a PNG") << "a running program's file was touched";
    EXPECT_TRUE(std::filesystem::exists(other)) << "another target's file is not this one's to remove";
    ::close(running);
    Replace(path, "newer");
    EXPECT_FALSE(std::filesystem::exists(held)) << "let go of, it is a leftover like any other";
}

// A new file gets the permissions a file created as usual would have: 0666 less the umask
// the program started with, which is read once before any thread could be creating files
// (reading it means setting it) and not again, even should the umask change later.
TEST(AtomicFile, NewFilesGetThePermissionsOfTheStartingUmask) {
    test::TTempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const mode_t atStart = ::umask(0); // this child runs one thread
        ::umask(atStart);
        Replace(dir / "first.png", "1");
        ::umask(atStart == 077 ? 022 : 077);
        Replace(dir / "second.png", "2");
        struct stat first {
        }, second{};
        const bool statted = ::stat((dir / "first.png").c_str(), &first) == 0 &&
                             ::stat((dir / "second.png").c_str(), &second) == 0;
        const mode_t expected = 0666 & ~atStart;
        ::_exit(statted && (first.st_mode & 0777) == expected && (second.st_mode & 0777) == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a file's permissions are not 0666 less the starting umask";
}

// The run-time library's texts for access denied and disk full belong to the errno values
// that mean them; every other errno is an "I/O error" with its own number, including those
// that share a number with the library's codes (EIO is 5, EHOSTDOWN 112).
TEST(InOutError, TextsFollowTheErrnoValue) {
    const struct {
        int errnoValue;
        const char* text;
    } cases[] = {
        {EACCES, "File access denied"}, {EPERM, "File access denied"}, {EROFS, "File access denied"},
        {ENOSPC, "Disk full"},          {EDQUOT, "Disk full"},         {EFBIG, "Disk full"},
        {EIO, "I/O error 5"},           {EHOSTDOWN, "I/O error 112"},  {ENAMETOOLONG, "I/O error 36"},
    };
    for (const auto& c : cases) {
        const EInOutError error(c.errnoValue);
        EXPECT_STREQ(error.what(), c.text) << c.errnoValue;
        EXPECT_EQ(error.Code(), c.errnoValue);
    }
}

} // namespace
} // namespace psdkvx
