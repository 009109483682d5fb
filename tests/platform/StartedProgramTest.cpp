// Finding the program's own file from the name it was started under, as a system with no call
// for it does: as the shell that started it found it, then to the real file.
#include "platform/posix/StartedProgram.h"

#include "platform/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace psdkvx {
namespace {

TEST(StartedProgram, IsFoundAsTheShellFoundIt) {
    test::TTempDir dir;
    const std::string root = std::filesystem::canonical(dir.Path()).string();
    for (const char* folder : {"bin", "other", "tools"})
        std::filesystem::create_directory(root + "/" + folder);
    auto program = [&](const std::string& path, mode_t mode) {
        test::WriteText(root + "/" + path, "#!/bin/sh\n");
        ASSERT_EQ(::chmod((root + "/" + path).c_str(), mode), 0);
    };
    program("bin/psdkvx", 0755);
    program("other/psdkvx", 0755);
    program("tools/psdkvx", 0644); // not executable: the shell goes on looking
    std::filesystem::create_symlink(root + "/bin/psdkvx", root + "/other/link");
    const std::string bin = root + "/bin/psdkvx";

    const struct {
        const char* name;
        std::string workingFolder, searchPath, found;
    } cases[] = {
        {"psdkvx", "/", root + "/tools:" + root + "/missing:" + root + "/bin:" + root + "/other", bin},
        {"psdkvx", root, "tools:other:bin",
         root + "/other/psdkvx"}, // folders of PATH from the working folder
        {"psdkvx", root + "/bin", "/nowhere::" + root + "/other", bin}, // an empty one is the working folder
        {"psdkvx", root, "tools", ""},
        {"missing", root, root + "/bin", ""},
        {"bin/psdkvx", root, root + "/other", bin}, // a name with a folder is not looked up in PATH
        {"./psdkvx", root + "/bin", "", bin},
        {"../bin/psdkvx", root + "/other", "", bin},
        {"link", root + "/other", ".", bin}, // links lead to the real file
        {"", root, root + "/bin", ""},
        {"bin", root, root, ""},                   // a folder
        {"tools/psdkvx", root, root + "/bin", ""}, // not executable
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindStartedProgram(c.name, c.workingFolder, c.searchPath), c.found)
            << c.name << " from " << c.workingFolder << " in " << c.searchPath;
    EXPECT_EQ(FindStartedProgram(bin, "/nowhere", ""), bin) << "an absolute name";
    EXPECT_EQ(FindStartedProgram(root + "/other/link", "", ""), bin);
}

} // namespace
} // namespace psdkvx
