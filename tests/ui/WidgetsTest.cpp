// The widgets: the application title, the default error handler's text, and the real message
// boxes behind the dialog seam.
#include "commands/SaveCommand.h"
#include "platform/qt/SystemFont.h"
#include "support/TestLocale.h"
#include "support/WaitUntil.h"
#include "widgets/Application.h"
#include "widgets/Dialogs.h"
#include "widgets/MessageDialog.h"
#include "widgets/ProgressDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace psdkvx {
namespace {

// The first letter keeps its case and the rest is lowered: "PSDKVX.EXE" is cut to "PSDKVX" and
// becomes "Psdkvx". A name that starts with a full stop has nothing before it and gives an empty
// title.
TEST(ApplicationTitle, ExecutableNameUpToFirstFullStopWithTheRestLowerCase) {
    const struct {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"psdkvx", "psdkvx"}, {"PSDKVX.EXE", "Psdkvx"}, {"psdkvx.tests.bin", "psdkvx"}, {"MyTool", "Mytool"},
        {"x", "x"},           {".hidden", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleFromFileName(QString::fromUtf8(c.fileName)), QString::fromUtf8(c.title)) << c.fileName;
    // This is the test program's own name, so renaming the program means changing the text here.
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("psdkvx_ui_tests"));
}

// Only the last character decides: the full stop inside "/a/b.psd" does not count, so one is still
// added, and an empty message becomes a lone full stop.
TEST(DefaultErrorHandler, AddsAFullStopOnlyWhenMissingAndCaptionsWithTheTitle) {
    EXPECT_EQ(ErrorMessageText("Disk full"), QStringLiteral("Disk full."));
    EXPECT_EQ(ErrorMessageText("Cannot open file /a/b.psd"), QStringLiteral("Cannot open file /a/b.psd."));
    EXPECT_EQ(ErrorMessageText("Already ends."), QStringLiteral("Already ends."));
    EXPECT_EQ(ErrorMessageText(""), QStringLiteral("."));

    QString caption, text;
    // With a sink set, HandleException hands over the caption and text instead of opening a box
    // that would wait for an answer.
    const TErrorSink previous = SetErrorSink([&](const QString& c, const QString& t) {
        caption = c;
        text = t;
    });
    HandleException(std::runtime_error("I/O error 5"));
    // The sink refers to this test's local strings, so it must be gone before they are. Other
    // tests here also need the default handler back to see its real box.
    SetErrorSink(previous);
    EXPECT_EQ(caption, ApplicationTitle());
    EXPECT_EQ(text, QStringLiteral("I/O error 5."));
}

// Runs `action` on the next modal box, of type TBox, once it is shown.
template <class TBox> void OnNextModal(std::function<void(TBox*)> action) {
    // The timer fires from the event loop that the modal box itself runs, so this has to be called
    // before the blocking call that opens the box. The action is copied into the timer, but what
    // it captures by reference must live until the box closes. The action must also close the box,
    // or the blocking call does not return.
    QTimer::singleShot(0, [action] {
        auto* box = qobject_cast<TBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        action(box);
    });
}
void OnNextMessageBox(std::function<void(QMessageBox*)> action) {
    OnNextModal<QMessageBox>(std::move(action));
}

// No sink is set here, so HandleException opens its own message box. What the box shows is copied
// out while it is open, because it cannot be looked at after the call returns.
TEST(DefaultErrorHandler, RealBoxHasTheErrorIcon) {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption, text;
    OnNextMessageBox([&](QMessageBox* box) {
        icon = box->icon();
        caption = box->windowTitle();
        text = box->text();
        box->accept();
    });
    HandleException(std::runtime_error("Cannot create file /x/y.png"));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_EQ(caption, ApplicationTitle());
    EXPECT_EQ(text, QStringLiteral("Cannot create file /x/y.png."));
}

// A face the system has as a scalable font is kept; one it lacks becomes the face the system
// itself draws it in (fontconfig's choice, GDI's on Windows), which is scalable, and not the
// nearest match of Qt's.
TEST(SystemFont, AMissingFaceBecomesTheOneTheSystemDrawsItIn) {
    // Families that exist only as bitmaps are dropped, since the rule that a present face is kept
    // is tested for scalable ones. The first and last of the list stand for the rest.
    QStringList scalable = QFontDatabase::families();
    scalable.removeIf([](const QString& family) { return !QFontDatabase::isScalable(family); });
    if (scalable.isEmpty()) GTEST_SKIP() << "no fonts on this platform";
    for (const QString& present : {scalable.front(), scalable.back()})
        EXPECT_EQ(DrawableFace(present, 16), present);
    const QString missing = QStringLiteral("No Such Face Anywhere");
    const QString drawn = DrawableFace(missing, 16);
    EXPECT_NE(drawn, missing);
    EXPECT_EQ(drawn, SystemDrawnFace(missing, 16));
    EXPECT_TRUE(QFontDatabase::isScalable(drawn)) << drawn.toStdString();
}

// The bytes C3 AD are valid UTF-8 and become one letter, while the lone E9 is not and shows as the
// Latin-1 character of that value. The "\r\n" after the sentence becomes a single "\n".
TEST(Dialogs, MessageTextKeepsTheProgramsLineAndDecodesTheNames) {
    const test::TLocaleGuard locale("C.UTF-8");
    EXPECT_EQ(MessageTextForDisplay("Egyforma layer nevek! Nem lehet \xC3\xADgy elmenteni!\r\nlogo,\xE9,"),
              QString::fromUtf8("Egyforma layer nevek! Nem lehet így elmenteni!\nlogo,") + QChar(0xE9) +
                  u',');
}

TEST(Dialogs, PlainMessageHasOneOkButtonTheTitleAndTheWholeText) {
    TQtDialogs dialogs(nullptr);
    QString caption, text;
    qsizetype buttons = 0;
    bool okIsDefault = false;
    OnNextModal<TMessageDialog>([&](TMessageDialog* dialog) {
        caption = dialog->windowTitle();
        text = dialog->Text();
        // The search covers all descendants, so a button of any kind anywhere in the dialog would
        // raise the count above one.
        buttons = dialog->findChildren<QAbstractButton*>().size();
        okIsDefault = dialog->OkButton()->isDefault();
        // Return goes to the dialog, not to the button, so it closes the box through the default
        // button and lets ShowMessage return.
        QTest::keyClick(dialog, Qt::Key_Return);
    });
    dialogs.ShowMessage("Egyforma layer nevek! Nem lehet \xC3\xADgy elmenteni!\r\nShadow,Shadow,");
    EXPECT_EQ(caption, ApplicationTitle());
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(okIsDefault);
    EXPECT_EQ(text, QString::fromUtf8("Egyforma layer nevek! Nem lehet így elmenteni!\nShadow,Shadow,"));
}

// The sentence stands whole on one line and the box is as wide as it needs; the list of
// repeated names, one long word, wraps below it at the box's width, shows whole when it is short
// and scrolls when it is long (220 layers, thousands), the box staying on the screen.
TEST(Dialogs, TheSentenceStaysWholeAndALongListScrolls) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QString sentence = QString::fromUtf8("Egyforma layer nevek! Nem lehet így elmenteni!");
    const struct {
        const char* what;
        int names;
        bool scrolls;
    } cases[] = {{"no list", 0, false},
                 {"short", 3, false},
                 {"a 220-layer document", 220, true},
                 {"thousands of names", 6000, true}};
    for (const auto& c : cases) {
        QString names;
        // The number starts again after 1999, so 6000 names are Layer_0 to Layer_1999 three times
        // over. There are no spaces, which makes the list a single word: 2090 characters for 220
        // names and 62670 for 6000.
        for (int i = 0; i < c.names; ++i)
            names += QStringLiteral("Layer_%1,").arg(i % 2000);
        const QString text = c.names == 0 ? sentence : sentence + u'\n' + names;
        // The dialog is shown without a modal loop, so it can be measured while it is open. Sizes
        // and visibility count only once the window is exposed.
        TMessageDialog dialog(QStringLiteral("psdkvx"), text);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog, test::kPatienceMs)) << c.what;
        EXPECT_EQ(dialog.Text(), text) << c.what;
        QLabel* shown = dialog.SentenceView();
        EXPECT_EQ(shown->text(), sentence) << c.what;
        // The two checks work together: the label is at least as wide as the sentence drawn in its
        // font, and lower than two lines, so the sentence is neither cut nor wrapped.
        EXPECT_GE(shown->width(), shown->fontMetrics().horizontalAdvance(sentence)) << c.what;
        EXPECT_LT(shown->height(), 2 * shown->fontMetrics().lineSpacing()) << c.what << ": one line";
        EXPECT_LE(dialog.frameGeometry().width(), available.width()) << c.what;
        EXPECT_LE(dialog.frameGeometry().height(), available.height()) << c.what;
        EXPECT_TRUE(dialog.OkButton()->isVisible()) << c.what;
        QTextEdit* list = dialog.ListView();
        EXPECT_EQ(list->isVisible(), c.names > 0) << c.what;
        if (c.names == 0) continue;
        EXPECT_FALSE(list->horizontalScrollBar()->isVisible()) << c.what;
        // A scroll bar's maximum is above 0 only when the text is taller than the view, so this
        // tells whether the list needs scrolling.
        EXPECT_EQ(list->verticalScrollBar()->maximum() > 0, c.scrolls) << c.what;
        if (c.scrolls) {
            EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << c.what;
            // A few lines of the list, not a wall of names.
            EXPECT_LE(list->height(), 12 * list->fontMetrics().lineSpacing()) << c.what;
        } else {
            // Every line is on view, and the box no wider than the sentence and the list need.
            EXPECT_LE(list->document()->size().height(), list->viewport()->height() + 1) << c.what;
            // The limit is the larger of 240 pixels and the sentence's preferred width, with one
            // pixel of slack, so a short list does not widen the box.
            EXPECT_LE(list->width(), std::max(240, shown->sizeHint().width()) + 1) << c.what;
        }
    }
}

// Enter answers yes because Yes is the default button. Escape and closing the window answer no
// because QMessageBox takes the only button with the No role as its escape button.
TEST(Dialogs, ConfirmationAnswersYesOnlyForYesAndEnter) {
    const struct {
        const char* what;
        std::function<void(QMessageBox*)> answer;
        bool expected;
    } cases[] = {
        {"Enter", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); }, true},
        {"Escape", [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }, false},
        {"Yes", [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); }, true},
        {"No", [](QMessageBox* box) { box->button(QMessageBox::No)->click(); }, false},
        {"closed", [](QMessageBox* box) { box->close(); }, false},
    };
    for (const auto& c : cases) {
        TQtDialogs dialogs(nullptr);
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString caption, text;
        QAbstractButton* defaultButton = nullptr;
        QAbstractButton* yes = nullptr;
        qsizetype buttons = 0;
        OnNextMessageBox([&](QMessageBox* box) {
            icon = box->icon();
            caption = box->windowTitle();
            text = box->text();
            buttons = box->buttons().size();
            defaultButton = box->defaultButton();
            yes = box->button(QMessageBox::Yes);
            // The answer closes the box, so it comes after everything has been read from it.
            c.answer(box);
        });
        EXPECT_EQ(dialogs.Confirm(kConfirmCaption, kConfirmOverwriteText), c.expected) << c.what;
        EXPECT_EQ(icon, QMessageBox::Question);
        // The texts are spelled out here instead of using the constants passed to Confirm, so a
        // change to those constants shows up as a failure.
        EXPECT_EQ(caption, QStringLiteral("Confirm"));
        EXPECT_EQ(text, QString::fromUtf8("A KVX fájl már létezik, biztos felülírja?"));
        EXPECT_EQ(buttons, 2);
        // The box may be gone by now; the two pointers are only compared, not followed.
        EXPECT_EQ(defaultButton, yes);
    }
}

// Every box the program shows (progress, question, message, error) asks the window system
// for a title and a close button only: no minimise, no maximise.
TEST(Dialogs, EveryBoxHasACloseButtonOnly) {
    std::vector<std::pair<const char*, Qt::WindowFlags>> shown;
    std::vector<const char*> resizable;
    // Makes the action for one box. The name is captured by value because the parameter ends when
    // the outer lambda returns, while the vectors outlive every box. Taking a QWidget lets the
    // same action serve message boxes and TMessageDialog.
    const auto record = [&](const char* what) {
        return [&shown, &resizable, what](QWidget* box) {
            shown.emplace_back(what, box->windowFlags());
            // Equal minimum and maximum sizes are what makes a box fixed in size.
            if (box->minimumSize() != box->maximumSize()) resizable.push_back(what);
            QTest::keyClick(box, Qt::Key_Escape);
        };
    };
    TQtDialogs dialogs(nullptr);
    OnNextMessageBox(record("question"));
    dialogs.Confirm(kConfirmCaption, kConfirmOverwriteText);
    OnNextModal<TMessageDialog>(record("message"));
    dialogs.ShowMessage("Egyforma layer nevek! Nem lehet \xC3\xADgy elmenteni!\r\nShadow,Shadow,");
    OnNextMessageBox(record("error"));
    HandleException(std::runtime_error("Disk full"));
    // The progress box is shown without blocking, so its flags are read directly instead of from a
    // timer.
    TProgressDialog progress(QStringLiteral("psdkvx"), nullptr);
    progress.show();
    shown.emplace_back("progress", progress.windowFlags());
    if (progress.minimumSize() != progress.maximumSize()) resizable.push_back("progress");
    // Makes sure every box was recorded; one that never came up would otherwise be left out of the
    // loop below unnoticed.
    ASSERT_EQ(shown.size(), 4u);
    // A window manager that gives every box a maximise button (openbox) leaves it inert on a
    // box of fixed size.
    EXPECT_TRUE(resizable.empty()) << resizable.front() << " can be resized";
    for (const auto& [what, flags] : shown) {
        // The window type is a value of several bits, some shared with other types, so it is
        // masked out and compared whole instead of tested as a flag.
        EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog) << what;
        // This hint turns off the default title bar buttons, so only those asked for by the flags
        // below are requested.
        EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << what << ": the buttons are the box's own";
        EXPECT_TRUE(flags.testFlag(Qt::WindowTitleHint)) << what;
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint)) << what;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint)) << what;
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint)) << what;
    }
}

} // namespace
} // namespace psdkvx
