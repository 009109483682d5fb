// Opening a document: chosen in the file dialog, named on the command line or dropped on the
// window, every way gives the same outcome for every kind of file, a named pipe among them; a
// drop is refused unless "Load PSD" is available; the program's command line.
#include "WindowTestSupport.h"
#include "platform/qt/PathText.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#ifdef _WIN32
#include <random>
#include <windows.h>
#else
#include "support/NamedPipe.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace psdkvx {
namespace {

using test::AProgressBoxIsShown;
using test::MainWindowTest;
using test::TTestDocument;
using test::TTestLayer;
using test::WhenTheProgressBoxShows;

struct TDropResult {
    bool Accepted = false;
    Qt::DropAction Action = Qt::IgnoreAction;
};

// Drops urls on the window over its grid as the window system delivers a drop: enter, move and
// drop sent to the window's handle, which finds the widget under the pointer. The load a drop
// starts runs just after the drop, before this returns.
TDropResult DropOn(TForm1& window, const QList<QUrl>& urls,
                   Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction) {
    QMimeData data;
    data.setUrls(urls);
    QWindow* handle = window.windowHandle();
    const QPoint at = window.StringGrid1->viewport()->mapTo(&window, QPoint(20, 20));
    TDropResult result;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(handle, &enter);
    if (enter.isAccepted()) {
        QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        if (move.isAccepted()) {
            QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(handle, &drop);
            result = {drop.isAccepted(), drop.dropAction()};
        }
    }
    if (!result.Accepted) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(handle, &leave);
    }
    QApplication::processEvents();
    return result;
}

QList<QUrl> Files(std::initializer_list<std::string> paths) {
    QList<QUrl> urls;
    for (const std::string& path : paths)
        urls.append(QUrl::fromLocalFile(QString::fromStdString(path)));
    return urls;
}

#ifdef _WIN32
// A Windows named pipe whose name ends in .psd, waiting for a client: opening it for reading
// succeeds at once (it is no file on a disk, which is what the reader must refuse).
class TWindowsPipe {
  public:
    TWindowsPipe() {
        path_ = "\\\\.\\pipe\\psdkvx-ui-" + std::to_string(std::random_device()()) + ".psd";
        const std::wstring wide(path_.begin(), path_.end());
        handle_ = ::CreateNamedPipeW(wide.c_str(), PIPE_ACCESS_OUTBOUND, PIPE_TYPE_BYTE | PIPE_WAIT,
                                     PIPE_UNLIMITED_INSTANCES, 4096, 4096, 0, nullptr);
    }
    ~TWindowsPipe() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    TWindowsPipe(const TWindowsPipe&) = delete;
    TWindowsPipe& operator=(const TWindowsPipe&) = delete;

    const std::string& Path() const { return path_; }
    bool Made() const { return handle_ != INVALID_HANDLE_VALUE; }

  private:
    std::string path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};
#endif

// The three ways a document reaches the window.
enum class TWay { FileDialog, CommandLine, Dropped };

void Open(TForm1& window, TScriptedDialogs& dialogs, TWay way, const std::string& path) {
    switch (way) {
    case TWay::FileDialog:
        dialogs.Files.emplace_back(path);
        window.BitBtn2Click();
        break;
    case TWay::CommandLine:
        window.LoadFile(path);
        break;
    case TWay::Dropped:
        EXPECT_TRUE(DropOn(window, Files({path})).Accepted);
        break;
    }
}

// Every way a load can end, as the buttons, the grid, the message and the error show it, and the
// same whether the file was chosen in the dialog, named on the command line or dropped.
TEST_F(MainWindowTest, EveryLoadOutcomeIsTheSameWhicheverWayTheFileCame) {
    TTestDocument grey;
    grey.mode = 1;
    grey.layers = {TTestLayer::Solid("A", 0, 0, 2, 2, 1, 1, 1)};
    TTestDocument two;
    two.layers = {TTestLayer::Solid("A", 0, 0, 40, 40, 1, 1, 1),
                  TTestLayer::Solid("B", 0, 0, 40, 40, 1, 1, 1)};
    std::vector<std::uint8_t> damaged = test::WritePsd(two);
    damaged.resize(damaged.size() - 4000);
    std::vector<std::uint8_t> cutHeader = test::WritePsd(two);
    cutHeader.resize(12);
    const auto file = [&](const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = (folder / name).string();
        test::WriteFileBytes(path, bytes);
        return path;
    };
    const std::string missing = (folder / "missing.psd").string();
    const std::string folderNamedPsd = (folder / "folder.psd").string();
    test::fs::create_directory(folderNamedPsd);
#ifdef _WIN32
    const TWindowsPipe pipe;
    ASSERT_TRUE(pipe.Made());
#else
    test::TNamedPipe pipe((folder / "pipe.psd").string());
#endif
    struct Case {
        const char* what;
        std::string path;
        bool saveAvailable;
        int rows;
        std::string message; // the repeated-names message, if any
        std::string error;   // the default error handler's text, if any
    } cases[] = {
        {"cannot open", missing, true, 2, "", "Cannot open file " + missing + "."},
        {"a named pipe", pipe.Path(), true, 2, "", "Cannot open file " + pipe.Path() + "."},
        {"a folder", folderNamedPsd, true, 2, "", "Cannot open file " + folderNamedPsd + "."},
        {"refused", file("grey.psd", test::WritePsd(grey)), true, 2, "", ""},
        {"damaged", file("damaged.psd", damaged), false, 2, "",
         "damaged.psd: the file is damaged or truncated"},
        {"header cut short", file("cut.psd", cutHeader), false, 2, "",
         (folder / "cut.psd").string() + ": the file is damaged or truncated (the header is cut short)."},
        // Folders and closing markers with pixels take part in the test: the two closing markers'
        // empty names repeat, so their PNGs would overwrite each other.
        {"markers with pixels", file("markers.psd", test::WritePsd(test::FoldersWithPixelsOfOneName())),
         false, 7, "Egyforma layer nevek! Nem lehet \xC3\xADgy elmenteni!\r\n,", ""},
        {"loaded", file("two.psd", test::WritePsd(two)), true, 3, "", ""},
    };
    const struct {
        const char* name;
        TWay way;
    } ways[] = {
        {"file dialog", TWay::FileDialog}, {"command line", TWay::CommandLine}, {"dropped", TWay::Dropped}};
    for (const auto& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(way.name) + ": " + c.what);
            auto scripted = std::make_unique<TScriptedDialogs>();
            TScriptedDialogs* answers = scripted.get();
            TForm1 window(std::move(scripted));
            window.show();
            errors.clear();
            Open(window, *answers, way.way, c.path);
            EXPECT_EQ(answers->FileRequests, way.way == TWay::FileDialog ? 1 : 0);
            EXPECT_FALSE(window.LayerInfoCheckBox->isChecked());
            EXPECT_FALSE(window.BitBtn2->isEnabled()) << "one load per run, even after an error";
            EXPECT_EQ(window.BitBtn1->isEnabled(), c.saveAvailable);
            EXPECT_EQ(window.StringGrid1->RowCount(), c.rows);
            EXPECT_EQ(window.Document.FileName, c.path);
            EXPECT_EQ(answers->Messages,
                      c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
            if (c.error.empty()) {
                EXPECT_TRUE(errors.empty());
            } else {
                ASSERT_EQ(errors.size(), 1u);
                EXPECT_TRUE(errors[0].second.contains(QString::fromStdString(c.error)))
                    << errors[0].second.toStdString();
            }
            // The one load was made: neither the command line nor a drop loads again.
            window.LoadFile(c.path);
            EXPECT_FALSE(DropOn(window, Files({c.path})).Accepted);
            EXPECT_EQ(answers->FileRequests, way.way == TWay::FileDialog ? 1 : 0);
            EXPECT_EQ(errors.size(), c.error.empty() ? 0u : 1u);
        }
    }
#ifndef _WIN32
    EXPECT_FALSE(pipe.ReaderWaited()) << "the window waited for a writer on the pipe";
#endif
}

// A PSD whose name does not end in .psd (a file manager knows a PSD by its content and offers the
// program for any name) would be saved under names cut as if .psd ended it: it is refused with
// the reason, whether named on the command line or chosen in the file dialog, nothing is read
// and nothing can be saved; a drop refuses it before it starts a load.
TEST_F(MainWindowTest, AFileNotNamedPsdIsRefusedWithTheReasonAndNothingCanBeSaved) {
    TTestDocument document;
    document.layers = {TTestLayer::Solid("Logo", 12, 30, 8, 8, 1, 2, 3)};
    const std::vector<std::uint8_t> bytes = test::WritePsd(document);
    for (const char* name : {"poster", "poster.psd.bak", "poster.ps", "poster.psdx", "poster.psbx"}) {
        for (TWay way : {TWay::CommandLine, TWay::FileDialog}) {
            SCOPED_TRACE(std::string(name) + (way == TWay::CommandLine ? " on the command line" : " chosen"));
            const test::fs::path art = folder / "art";
            test::fs::remove_all(art);
            test::fs::create_directory(art);
            const std::string path = (art / name).string();
            test::WriteFileBytes(path, bytes);
            auto scripted = std::make_unique<TScriptedDialogs>();
            TScriptedDialogs* answers = scripted.get();
            TForm1 window(std::move(scripted));
            window.show();
            errors.clear();
            Open(window, *answers, way, path);
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].first, ApplicationTitle());
            EXPECT_EQ(errors[0].second.toStdString(),
                      path + ": the file name does not end in .psd or .psb, and the files a save writes are "
                             "named after the name without it.");
            EXPECT_TRUE(answers->Messages.empty());
            EXPECT_EQ(window.Document.LayerCount, 0);
            EXPECT_EQ(window.StringGrid1->RowCount(), 2);
            EXPECT_FALSE(window.BitBtn2->isEnabled()) << "one load per run";
            EXPECT_FALSE(window.BitBtn1->isEnabled()) << "nothing to save";
            window.BitBtn1Click();
            window.LoadFile(path);
            EXPECT_FALSE(DropOn(window, Files({path})).Accepted);
            EXPECT_EQ(errors.size(), 1u);
            std::vector<std::string> there;
            for (const auto& entry : test::fs::directory_iterator(art))
                there.push_back(entry.path().filename().string());
            EXPECT_EQ(there, std::vector<std::string>{name}) << "nothing written";
        }
        TForm1 fresh(std::make_unique<TScriptedDialogs>());
        fresh.show();
        EXPECT_FALSE(DropOn(fresh, Files({(folder / "art" / name).string()})).Accepted) << name;
        EXPECT_TRUE(fresh.BitBtn2->isEnabled()) << name << ": a refused drop is no load";
    }
}

// A drop names its file as Qt text: a folder whose name no ANSI code page holds reaches the load
// whole, in the program's form of a path.
TEST_F(MainWindowTest, ADropFromAFolderOutsideEveryCodePageLoads) {
    const QString farFolder =
        QStringFromPath(folder.string()) +
        QString::fromUtf8("/\xD0\x9F\xD0\xBB\xD0\xB0\xD0\xBA\xD0\xB0\xD1\x82 \xE7\xB5\xB5");
    ASSERT_TRUE(QDir().mkpath(farFolder));
    TTestDocument one;
    one.layers = {TTestLayer::Solid("A", 0, 0, 8, 8, 1, 2, 3)};
    ASSERT_TRUE(QFile::rename(QStringFromPath(Write("one.psd", one)), farFolder + "/one.psd"));
    EXPECT_TRUE(DropOn(*form, {QUrl::fromLocalFile(farFolder + "/one.psd")}).Accepted);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form->Document.FileName, PathFromQString(farFolder + "/one.psd"));
    EXPECT_EQ(form->Document.LayerCount, 1);
}

// A dropped file is only read: the drop is taken as a copy, never as a move after which the
// file manager would delete it; a drop that can only move is refused.
TEST_F(MainWindowTest, ADropIsTakenAsACopy) {
    TTestDocument one;
    one.layers = {TTestLayer::Solid("A", 0, 0, 8, 8, 1, 2, 3)};
    const std::string psd = Write("one.psd", one);
    EXPECT_FALSE(DropOn(*form, Files({psd}), Qt::MoveAction).Accepted);
    EXPECT_TRUE(form->BitBtn2->isEnabled());
    const TDropResult dropped = DropOn(*form, Files({psd}), Qt::MoveAction | Qt::CopyAction);
    EXPECT_TRUE(dropped.Accepted);
    EXPECT_EQ(dropped.Action, Qt::CopyAction);
    EXPECT_EQ(form->StringGrid1->RowCount(), 2);
    EXPECT_EQ(form->Document.LayerCount, 1);
    EXPECT_TRUE(test::fs::exists(psd));
}

// Drops that do not load: not one PSD file, or "Load PSD" not available now (after the load, while
// the file dialog is open, while a document is read). They change nothing.
TEST_F(MainWindowTest, DropsAreRefusedUnlessLoadPsdIsAvailable) {
    TTestDocument one;
    one.layers = {TTestLayer::Solid("A", 0, 0, 8, 8, 1, 2, 3)};
    const std::string psd = Write("one.psd", one);
    const std::string other = Write("other.psd", one);
    test::WriteFileBytes((folder / "notes.txt").string(), {'h', 'i'});
    const struct {
        const char* what;
        QList<QUrl> urls;
    } notOnePsd[] = {
        {"two files", Files({psd, other})},
        {"not a .psd name", Files({(folder / "notes.txt").string()})},
        {"not a local file", {QUrl(QStringLiteral("https://example.org/one.psd"))}},
        {"no file at all", {}},
    };
    for (const auto& c : notOnePsd) {
        EXPECT_FALSE(DropOn(*form, c.urls).Accepted) << c.what;
        EXPECT_TRUE(form->BitBtn2->isEnabled()) << c.what;
        EXPECT_TRUE(errors.empty()) << c.what;
    }

    // While the file dialog is open.
    class TDropWhileChoosing : public TScriptedDialogs {
      public:
        std::function<void()> WhileOpen;
        std::optional<std::string> ChooseFile() override {
            if (WhileOpen) WhileOpen();
            return TScriptedDialogs::ChooseFile();
        }
    };
    auto choosing = std::make_unique<TDropWhileChoosing>();
    TDropWhileChoosing& dialog = *choosing;
    TForm1 window(std::move(choosing));
    window.show();
    bool refusedWhileOpen = false;
    dialog.WhileOpen = [&] { refusedWhileOpen = !DropOn(window, Files({other})).Accepted; };
    dialog.Files.emplace_back(std::nullopt); // then cancelled
    window.BitBtn2Click();
    EXPECT_TRUE(refusedWhileOpen);
    EXPECT_EQ(window.Document.LayerCount, 0);
    EXPECT_TRUE(window.BitBtn2->isEnabled());

    // While a document is read, and after it.
    TTestDocument many;
    for (int i = 0; i < 4; ++i)
        many.layers.push_back(TTestLayer::Solid("Layer" + std::to_string(i), 0, 0, 64, 64, 10, 20, 30));
    const std::string slow = Write("many.psd", many);
    bool refusedWhileReading = false;
    form->Seams.LoadProgress.LayersDecoded = [&](std::size_t, std::size_t) {
        if (refusedWhileReading) return;
        WhenTheProgressBoxShows(form.get(), [&](TProgressDialog*) {
            refusedWhileReading = !DropOn(*form, Files({psd})).Accepted;
        });
    };
    EXPECT_TRUE(DropOn(*form, Files({slow})).Accepted);
    EXPECT_TRUE(refusedWhileReading);
    EXPECT_EQ(form->Document.FileName, slow);
    EXPECT_EQ(form->StringGrid1->RowCount(), 5);
    EXPECT_FALSE(AProgressBoxIsShown());
    EXPECT_FALSE(DropOn(*form, Files({psd})).Accepted);
    EXPECT_EQ(form->Document.FileName, slow);
    EXPECT_TRUE(errors.empty());
}

#ifndef _WIN32
struct TRun {
    int status = -1;
    std::string out, err;
};

// Runs the desktop program with arguments, its outputs caught, on a display platform that does
// not exist: whatever it answers, it answers before Qt starts.
TRun RunWindowProgram(const std::vector<std::string>& arguments) {
    char pattern[] = "/tmp/psdkvx-cli-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return {};
    const test::fs::path scratch = pattern;
    const std::string out = (scratch / "out").string(), err = (scratch / "err").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> strings = {PSDKVX_WINDOW_EXE};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"QT_QPA_PLATFORM=no-such-platform", "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e != nullptr; ++e)
        if (std::string_view(*e).rfind("QT_QPA_PLATFORM=", 0) != 0) env.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& s : env)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    TRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = test::ReadText(out);
    run.err = test::ReadText(err);
    std::error_code ec;
    test::fs::remove_all(scratch, ec);
    return run;
}

// The command line takes at most one file (loaded at start, checked by the window's tests
// above); anything else is a clear error on standard error, answered without a display.
TEST(WindowCommandLine, OneFileAtMostAndTheTwoOptions) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err; // what the error says, at the start of standard error
    } cases[] = {
        {{"--version"}, 0, std::string("psdkvx ") + PSDKVX_PROJECT_VERSION + "\n", ""},
        {{"--help"}, 0, "usage: psdkvx [FILE.psd]\n       psdkvx --version | --help\n", ""},
        {{"a.psd", "b.psd"}, 2, "", "psdkvx: one file at most: a.psd and b.psd were given\nusage: psdkvx"},
        {{"--open", "a.psd"}, 2, "", "psdkvx: unknown option --open\nusage: psdkvx"},
        {{"-x"}, 2, "", "psdkvx: unknown option -x\nusage: psdkvx"},
        {{"a.psd", "--", "-b.psd"}, 2, "", "psdkvx: one file at most: a.psd and -b.psd were given\n"},
    };
    for (const auto& c : cases) {
        const TRun run = RunWindowProgram(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.front() << ": " << run.err;
        EXPECT_EQ(run.out, c.out) << c.arguments.front();
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << c.arguments.front();
        } else {
            EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
        }
    }
}

#endif

} // namespace
} // namespace psdkvx
