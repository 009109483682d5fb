#include "commands/ErrorText.h"

#include "commands/ProjectFile.h"
#include "platform/FileErrors.h"
#include "psd/PSDErrors.h"

#include <gtest/gtest.h>

#include <new>

namespace psdkvx {
namespace {

// The window shows the whole text; the exporter, whose line starts with the file, leaves that
// file out, and only that file.
TEST(ErrorText, TheWindowNamesTheFileTheExporterLeavesItToItsLine) {
    struct Case {
        const char* what;
        std::exception_ptr error;
        std::string file;     // the exporter's line names it first
        std::string window;   // the window's words
        std::string exporter; // the exporter's
    } cases[] = {
        {"reader error",
         std::make_exception_ptr(EPSDError("/art/a.psd", "the file is damaged or truncated (x)")),
         "/art/a.psd", "/art/a.psd: the file is damaged or truncated (x)",
         "the file is damaged or truncated (x)"},
        {"reader error named by its name", std::make_exception_ptr(EPSDError("a.psd", "fact")), "/art/a.psd",
         "a.psd: fact", "fact"},
        {"another file's error", std::make_exception_ptr(EPSDError("b.psd", "fact")), "/art/a.psd",
         "b.psd: fact", "b.psd: fact"},
        {"layer name not made", std::make_exception_ptr(ELayerFileNameNotMade("a.psd", 2, "x")), "a.psd",
         ELayerFileNameNotMade("a.psd", 2, "x").what(), ELayerFileNameNotMade("a.psd", 2, "x").Fact()},
        {"system file error", std::make_exception_ptr(EInOutError(5, "/out/r.json")), "/out/r.json",
         "/out/r.json: " + InOutErrorText(5), InOutErrorText(5)},
        {"system error about a PNG", std::make_exception_ptr(EInOutError(5, "/art/a_x(0,0).png")),
         "/art/a.psd", "/art/a_x(0,0).png: " + InOutErrorText(5), "/art/a_x(0,0).png: " + InOutErrorText(5)},
        // The window's texts for a file that cannot be opened or created stay as they are; the
        // exporter's line says why instead.
        {"document not opened", std::make_exception_ptr(EFOpenError("/art/a.psd", "File not found")),
         "/art/a.psd", "Cannot open file /art/a.psd", "File not found"},
        {"PNG not created", std::make_exception_ptr(EFCreateError("/art/a_x(0,0).png", "File access denied")),
         "/art/a.psd", "Cannot create file /art/a_x(0,0).png", "Cannot create file /art/a_x(0,0).png"},
        {"no file in it", std::make_exception_ptr(EDocumentChanged()), "a.psd",
         "the file changed while it was being exported", "the file changed while it was being exported"},
        {"memory", std::make_exception_ptr(std::bad_alloc()), "a.psd", std::bad_alloc().what(),
         "not enough memory to read or export this file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorText(c.error, TShownBy::Window), c.window) << c.what;
        EXPECT_EQ(ErrorText(c.error, TShownBy::Exporter, c.file), c.exporter) << c.what;
    }
}

} // namespace
} // namespace psdkvx
