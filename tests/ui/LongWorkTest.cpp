// Long work as the user meets it: every way to cancel a save (the Cancel button, Escape in the
// progress box, Escape in the window after a click on it) stops it and gives the keyboard back
// to "Save KVX"; the progress box is gone before an error or a message is shown; an application
// asked to quit, or an event loop ended, during a load or a save stops the work instead of
// waiting for it (or for ever).
#include "WindowTestSupport.h"
#include "commands/ProjectFile.h"

#include <QCloseEvent>
#include <QTimer>
#include <QWindow>

#include <utility>

namespace psdkvx {
namespace {

using test::AProgressBoxIsShown;
using test::MainWindowTest;
using test::TTestDocument;
using test::TTestLayer;
using test::WaitUntilTheWorkIsAskedToStop;
using test::WhenTheProgressBoxShows;

TTestDocument SixLayers(std::uint32_t size = 64) {
    TTestDocument document;
    for (int i = 0; i < 6; ++i)
        document.layers.push_back(TTestLayer::Solid("Layer" + std::to_string(i), 0, 0, size, size,
                                                    static_cast<std::uint8_t>(40 * i), 20, 30));
    return document;
}

// The PNG files in the folder (names only).
std::vector<std::string> PngFiles(const test::fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : test::fs::directory_iterator(folder))
        if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
    return names;
}

// A window of the test's own, its file dialog answering psd, with no optimizer and one PNG at a
// time; loaded first when the test is about a save.
struct TOwnWindow {
    std::unique_ptr<TForm1> form;
    TScriptedDialogs* answers = nullptr;
};
TOwnWindow OwnWindow(const std::string& psd, bool loaded) {
    auto scripted = std::make_unique<TScriptedDialogs>();
    TOwnWindow own{nullptr, scripted.get()};
    own.form = std::make_unique<TForm1>(std::move(scripted));
    own.form->show();
    own.form->CheckBox1->setChecked(false);
    own.form->Seams.SaveSettings.Jobs = 1;
    own.answers->Files.emplace_back(psd);
    if (loaded) own.form->BitBtn2Click();
    return own;
}

// Runs step at every step of the window's long work: each layer decoded, each PNG written.
void OnEveryStep(TForm1& window, const std::function<void()>& step) {
    window.Seams.SaveSettings.PngWritten = [step](const TPngWritten&) { step(); };
    window.Seams.LoadProgress.LayersDecoded = [step](std::size_t, std::size_t) { step(); };
}

TEST_F(MainWindowTest, EveryWayToCancelASaveStopsItAndGivesTheKeyboardBackToSaveKvx) {
    const std::string psd = Write("many.psd", SixLayers());
    Load(psd);
    ASSERT_TRUE(form->BitBtn1->isEnabled());
    form->CheckBox1->setChecked(false);
    form->Seams.SaveSettings.Jobs = 1;
    const struct {
        const char* way;
        std::function<void(TProgressDialog*)> cancel;
    } ways[] = {
        {"the Cancel button",
         [](TProgressDialog* box) { QTest::mouseClick(box->CancelButton(), Qt::LeftButton); }},
        {"Escape in the progress box", [](TProgressDialog* box) { QTest::keyClick(box, Qt::Key_Escape); }},
        {"Escape after a click on the window",
         [this](TProgressDialog*) {
             // The click goes to the window system, which makes the window the active one (Qt
             // itself drops the click: the progress box blocks the window). Escape then goes
             // wherever the keyboard is.
             QWindow* window = form->windowHandle();
             const QPoint at = form->StringGrid1->viewport()->mapTo(form.get(), QPoint(30, 30));
             QTest::mouseClick(window, Qt::LeftButton, {}, at);
             window->requestActivate();
             QApplication::processEvents();
             QWindow* keyboard = QGuiApplication::focusWindow();
             ASSERT_NE(keyboard, nullptr);
             QTest::keyClick(keyboard, Qt::Key_Escape);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        test::fs::remove(ProjectFileName(psd));
        for (const std::string& png : PngFiles(folder))
            test::fs::remove(folder / png);
        Activate(form.get());
        form->BitBtn1->setFocus();
        std::atomic<int> written = 0;
        bool askedToStop = false;
        form->Seams.SaveSettings.PngWritten = [&](const TPngWritten&) {
            if (++written > 1) return;
            WhenTheProgressBoxShows(form.get(), way.cancel);
            askedToStop = WaitUntilTheWorkIsAskedToStop(form.get());
        };
        QTest::keyClick(form->BitBtn1, Qt::Key_Space);
        EXPECT_TRUE(askedToStop);
        EXPECT_EQ(written, 1);
        EXPECT_EQ(PngFiles(folder), std::vector<std::string>{"many_Layer0(0,0).png"});
        EXPECT_TRUE(errors.empty());
        EXPECT_FALSE(AProgressBoxIsShown());
        EXPECT_TRUE(form->BitBtn1->isEnabled());
        // The window, active again once the progress box is gone, has the keyboard on "Save KVX".
        Activate(form.get());
        EXPECT_EQ(QApplication::focusWidget(), form->BitBtn1);
    }
}

// While a command's long work runs, its button looks unavailable ("Load PSD" during the reading,
// "Save KVX" during a first save, with no question before it), and the keyboard is left with the
// window rather than passed on to a check box; when the command ends the buttons show its outcome
// and the keyboard is back where the command left it.
TEST_F(MainWindowTest, WhileACommandRunsItsButtonLooksUnavailable) {
    const std::string psd = Write("many.psd", SixLayers());
    form->CheckBox1->setChecked(false);
    form->Seams.SaveSettings.Jobs = 1;
    Activate(form.get());
    dialogs->Files.emplace_back(psd);
    struct TSeen {
        bool Load = true, Save = true;
        QWidget* Keyboard = nullptr;
    };
    const auto whileRunning = [this](TSeen& seen) {
        WhenTheProgressBoxShows(form.get(), [&](TProgressDialog*) {
            seen = {form->BitBtn2->isEnabled(), form->BitBtn1->isEnabled(), form->focusWidget()};
        });
    };

    TSeen loading;
    bool sawLoad = false;
    form->Seams.LoadProgress.LayersDecoded = [&](std::size_t, std::size_t) {
        if (!std::exchange(sawLoad, true)) whileRunning(loading);
    };
    form->BitBtn2->setFocus();
    QTest::keyClick(form->BitBtn2, Qt::Key_Space);
    ASSERT_TRUE(sawLoad);
    EXPECT_FALSE(loading.Load) << "Load PSD looks available while the document is read";
    EXPECT_FALSE(loading.Save) << "Save KVX looks available before the load has ended";
    EXPECT_NE(loading.Keyboard, form->LayerInfoCheckBox);
    EXPECT_NE(loading.Keyboard, form->CheckBox1);
    EXPECT_FALSE(form->BitBtn2->isEnabled());
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    Activate(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->StringGrid1);

    ASSERT_FALSE(test::fs::exists(ProjectFileName(psd))) << "a first save asks nothing";
    TSeen saving;
    bool sawSave = false;
    form->Seams.SaveSettings.PngWritten = [&](const TPngWritten&) {
        if (!std::exchange(sawSave, true)) whileRunning(saving);
    };
    form->BitBtn1->setFocus();
    QTest::keyClick(form->BitBtn1, Qt::Key_Space);
    ASSERT_TRUE(sawSave);
    EXPECT_TRUE(dialogs->Confirmations.empty());
    EXPECT_FALSE(saving.Save) << "Save KVX looks available while its files are written";
    EXPECT_FALSE(saving.Load);
    EXPECT_NE(saving.Keyboard, form->LayerInfoCheckBox);
    EXPECT_NE(saving.Keyboard, form->CheckBox1);
    EXPECT_EQ(PngFiles(folder).size(), 6u);
    EXPECT_TRUE(form->BitBtn1->isEnabled());
    Activate(form.get());
    EXPECT_EQ(QApplication::focusWidget(), form->BitBtn1);
}

// The window is closed (its title bar's button) while a document is read or its files are
// written: nothing holds the window's close request back (no modal box), the work stops as
// Cancel would (the PNG written is whole, no later one and no temporary file), and then the
// window closes.
TEST_F(MainWindowTest, ClosingTheWindowDuringLongWorkStopsTheWorkAndThenCloses) {
    const std::string psd = Write("many.psd", SixLayers());
    const bool quitOnClose = QApplication::quitOnLastWindowClosed();
    QApplication::setQuitOnLastWindowClosed(false);
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "during a save" : "during a load");
        const TOwnWindow own = OwnWindow(psd, save);
        TForm1& window = *own.form;
        ASSERT_TRUE(!save || window.BitBtn1->isEnabled()) << "not loaded";
        bool blocked = true, closedAtOnce = true, askedToStop = false;
        int steps = 0;
        const auto firstStep = [&] {
            if (++steps > 1) return;
            WhenTheProgressBoxShows(&window, [&](TProgressDialog*) {
                blocked = QGuiApplication::modalWindow() != nullptr;
                // What the window system's close request becomes once Qt lets it through.
                QCloseEvent close;
                QApplication::sendEvent(window.windowHandle(), &close);
                closedAtOnce = !window.isVisible();
            });
            askedToStop = WaitUntilTheWorkIsAskedToStop(&window);
        };
        OnEveryStep(window, firstStep);
        if (save)
            window.BitBtn1Click();
        else
            window.BitBtn2Click();

        EXPECT_FALSE(blocked) << "a modal box holds the window's close request back";
        EXPECT_FALSE(closedAtOnce) << "the window closed before its work had stopped";
        EXPECT_TRUE(askedToStop);
        EXPECT_EQ(steps, 1);
        EXPECT_FALSE(AProgressBoxIsShown());
        EXPECT_TRUE(errors.empty());
        QApplication::processEvents();
        EXPECT_FALSE(window.isVisible()) << "the window did not close once the work had stopped";
        if (save) {
            // What the save left is said before the window closes, as after a Cancel.
            EXPECT_EQ(own.answers->Messages,
                      std::vector<std::string>{
                          "Saving stopped: 1 of 6 PNG files written; the project file was not changed."});
            std::vector<std::string> others;
            for (const auto& entry : test::fs::directory_iterator(folder)) {
                const std::string name = entry.path().filename().string();
                if (entry.path().extension() != ".png" && name != "many.psd" &&
                    entry.path() != test::fs::path(ProjectFileName(psd)))
                    others.push_back(name);
            }
            EXPECT_TRUE(others.empty()) << others.front();
            ASSERT_EQ(PngFiles(folder), std::vector<std::string>{"many_Layer0(0,0).png"});
            const QImage first(QString::fromStdString((folder / "many_Layer0(0,0).png").string()));
            EXPECT_EQ(first.size(), QSize(64, 64));
        } else {
            EXPECT_EQ(window.Document.LayerCount, 0);
        }
    }
    QApplication::setQuitOnLastWindowClosed(quitOnClose);
}

// A save that fails once the progress box is up (a PNG that cannot be created, as on a full
// disk), a read that fails (the file cut short while it is read) and the repeated-names message
// after a long load: the progress box is gone before the error or the message shows.
TEST_F(MainWindowTest, TheProgressBoxIsGoneBeforeAnErrorOrAMessageShows) {
    std::vector<bool> boxShownAtError;
    OnError = [&] { boxShownAtError.push_back(AProgressBoxIsShown()); };

    // The save: the second PNG's name is taken by a folder.
    const std::string psd = Write("many.psd", SixLayers());
    Load(psd);
    form->CheckBox1->setChecked(false);
    form->Seams.SaveSettings.Jobs = 1;
    test::fs::create_directory(folder / "many_Layer1(0,0).png");
    bool sawBox = false;
    form->Seams.SaveSettings.PngWritten = [&](const TPngWritten&) {
        if (sawBox) return;
        WhenTheProgressBoxShows(form.get(), [&](TProgressDialog*) { sawBox = true; });
    };
    form->BitBtn1Click();
    EXPECT_TRUE(sawBox);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].second.startsWith(QStringLiteral("Cannot create file ")))
        << errors[0].second.toStdString();
    EXPECT_EQ(boxShownAtError, std::vector<bool>{false});

#ifndef _WIN32
    // The read: a document large enough to be read a piece at a time, cut short once the box
    // shows, before its pixels are read. (On Windows the reader's handle refuses writers: the
    // file cannot be cut while it is read.)
    TTestDocument large;
    for (int i = 0; i < 2; ++i)
        large.layers.push_back(TTestLayer::Solid("Big" + std::to_string(i), 0, 0, 1700, 1700, 9, 9, 9));
    const std::string big = Write("big.psd", large);
    {
        auto scripted = std::make_unique<TScriptedDialogs>();
        scripted->Files.emplace_back(big);
        TForm1 window(std::move(scripted));
        window.show();
        bool cut = false;
        window.Seams.LoadProgress.LayersDecoded = [&](std::size_t, std::size_t) {
            if (cut) return;
            WhenTheProgressBoxShows(&window, [&](TProgressDialog*) {
                test::fs::resize_file(big, test::fs::file_size(big) / 2);
                cut = true;
            });
        };
        window.BitBtn2Click();
        EXPECT_TRUE(cut);
        ASSERT_EQ(errors.size(), 2u);
        EXPECT_TRUE(errors[1].second.contains(QString::fromStdString(big))) << errors[1].second.toStdString();
        EXPECT_EQ(boxShownAtError, (std::vector<bool>{false, false}));
    }
#endif

    // The message: a long load of a document whose names repeat.
    class TRecordingDialogs : public TScriptedDialogs {
      public:
        void ShowMessage(const std::string& text) override {
            BoxShown.push_back(AProgressBoxIsShown());
            TScriptedDialogs::ShowMessage(text);
        }
        std::vector<bool> BoxShown;
    };
    TTestDocument repeated = SixLayers();
    repeated.layers[5].name = "Layer0";
    const std::string twice = Write("twice.psd", repeated);
    auto recording = std::make_unique<TRecordingDialogs>();
    TRecordingDialogs& messages = *recording;
    recording->Files.emplace_back(twice);
    TForm1 window(std::move(recording));
    window.show();
    bool waited = false;
    window.Seams.LoadProgress.LayersDecoded = [&](std::size_t, std::size_t) {
        if (waited) return;
        WhenTheProgressBoxShows(&window, [&](TProgressDialog*) { waited = true; });
    };
    window.BitBtn2Click();
    EXPECT_TRUE(waited);
    EXPECT_EQ(messages.BoxShown, std::vector<bool>{false});
}

// The application is asked to quit, or its event loop is ended, while a document is read or
// its files are written: the work is asked to stop as Cancel would, the window waits for it
// instead of hanging, the window is left as after a Cancel, and the event loop ends.
TEST_F(MainWindowTest, QuittingDuringLongWorkStopsTheWorkAndEndsTheEventLoop) {
    const std::string psd = Write("many.psd", SixLayers());
    const struct {
        const char* what;
        bool save;
        std::function<void()> end;
    } cases[] = {
        {"quit during a load", false, [] { QCoreApplication::quit(); }},
        {"the event loop ended during a load", false, [] { QCoreApplication::exit(0); }},
        {"quit during a save", true, [] { QCoreApplication::quit(); }},
        {"the event loop ended during a save", true, [] { QCoreApplication::exit(0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TOwnWindow own = OwnWindow(psd, c.save);
        TForm1& window = *own.form;
        ASSERT_TRUE(!c.save || window.BitBtn1->isEnabled()) << "not loaded";
        if (c.save) own.answers->Answers.push_back(true); // should a project file be there

        // The work ends the loop on its first step, then waits to be asked to stop.
        bool askedToStop = false;
        int steps = 0;
        const auto firstStep = [&] {
            if (++steps > 1) return;
            QMetaObject::invokeMethod(qApp, c.end, Qt::QueuedConnection);
            askedToStop = WaitUntilTheWorkIsAskedToStop(&window);
        };
        OnEveryStep(window, firstStep);

        // Pressed as the user does, from the application's own event loop. Should the loop
        // not end once the command has (a quit is handled a little later, with the window
        // system's events), the test ends it, with another code, rather than wait for ever.
        constexpr int kNotEnded = 7;
        QTimer notEnded;
        notEnded.setSingleShot(true);
        QObject::connect(&notEnded, &QTimer::timeout, [] { QCoreApplication::exit(kNotEnded); });
        bool commandEnded = false;
        QTimer::singleShot(0, &window, [&] {
            if (!window.isActiveWindow()) QApplication::setActiveWindow(&window);
            QTest::keyClick(c.save ? window.BitBtn1 : window.BitBtn2, Qt::Key_Space);
            commandEnded = true;
            notEnded.start(test::kHangBound);
        });
        const int code = QApplication::exec();

        EXPECT_TRUE(commandEnded);
        EXPECT_TRUE(askedToStop);
        EXPECT_EQ(code, 0) << "the event loop went on after the command";
        EXPECT_FALSE(AProgressBoxIsShown());
        EXPECT_TRUE(errors.empty());
        EXPECT_TRUE(own.answers->Messages.empty()) << "a message with nobody left to read it";
        if (c.save) {
            EXPECT_EQ(steps, 1) << "no PNG after the first";
            EXPECT_TRUE(window.BitBtn1->isEnabled());
        } else {
            EXPECT_EQ(window.Document.LayerCount, 0);
            EXPECT_TRUE(window.BitBtn2->isEnabled()) << "as after a Cancel, Load PSD stays available";
        }
    }
}

} // namespace
} // namespace psdkvx
