// The repeated-names message as a user meets it: its list breaks lines between names only,
// whatever the names' characters, and copies as given; the keyboard is on OK, and the list takes
// it only where it has something to scroll, scrolling without a caret.
#include "widgets/Dialogs.h"
#include "widgets/MessageDialog.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace psdkvx {
namespace {

const QString kSentence = QString::fromUtf8("Egyforma layer nevek! Nem lehet így elmenteni!");

// Names as layers have them after cleaning (no spaces), with places where a text layout would
// break a line of its own accord: hyphens, ideographs, syllables, emoji, digits after letters.
QStringList Names(int count) {
    const QStringList kinds = {QStringLiteral("rubber_duck_PNG"),       QStringLiteral("front-left-wheel-"),
                               QString::fromUtf8("日本語のレイヤー名"), QString::fromUtf8("한국어_레이어"),
                               QString::fromUtf8("emoji_😀_"),           QStringLiteral("x")};
    QStringList names;
    for (int i = 0; i < count; ++i)
        names.push_back(kinds[i % kinds.size()] + QString::number(i));
    return names;
}

// The lines the list shows, as the text layout broke them.
QStringList ShownLines(const QTextEdit* list) {
    QStringList lines;
    for (QTextBlock block = list->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            lines.push_back(
                block.text().mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
        }
    }
    return lines;
}

TEST(RepeatedNamesMessage, TheListBreaksItsLinesBetweenNamesOnly) {
    const struct {
        const char* what;
        QStringList names;
        bool fits; // every line fits the list's width
    } cases[] = {
        {"a short list", Names(9), true},
        {"a list that scrolls", Names(300), true},
        {"a name wider than the screen", Names(4) + QStringList{QString(180, u'w')} + Names(4), false},
    };
    for (const auto& c : cases) {
        const QString names = c.names.join(u',') + u',';
        TMessageDialog dialog(QStringLiteral("psdkvx"), kSentence + u'\n' + names);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << c.what;
        EXPECT_EQ(dialog.Text(), kSentence + u'\n' + names) << c.what;
        QTextEdit* list = dialog.ListView();
        const QStringList lines = ShownLines(list);
        EXPECT_GT(lines.size(), 1) << c.what << ": the list is broken into lines";
        EXPECT_EQ(lines.join(QString()), names) << c.what;
        for (const QString& line : lines) {
            EXPECT_TRUE(line.endsWith(u',')) << c.what << ": " << line.toStdString();
            for (const QString& name : line.split(u',', Qt::SkipEmptyParts))
                EXPECT_TRUE(c.names.contains(name)) << c.what << ": cut name " << name.toStdString();
        }
        EXPECT_EQ(list->horizontalScrollBar()->isVisible(), !c.fits) << c.what;

        // Copied, the names are as given, without the list's line breaks.
        list->selectAll();
        list->copy();
        EXPECT_EQ(QApplication::clipboard()->text(), names) << c.what;
    }
}

// However many names there are, no line runs past the list, and a list that does not scroll shows
// every line whole.
TEST(RepeatedNamesMessage, EveryLineFitsTheListWhateverTheCount) {
    for (int count = 1; count <= 80; ++count) {
        QStringList names;
        for (int i = 0; i < count; ++i)
            names.push_back(QStringLiteral("rubber_duck_PNG%1").arg(i));
        TMessageDialog dialog(QStringLiteral("psdkvx"), kSentence + u'\n' + names.join(u',') + u',');
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog)) << count;
        const QTextEdit* list = dialog.ListView();
        EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0) << count << " names";
        if (list->verticalScrollBar()->maximum() == 0) {
            EXPECT_LE(list->document()->size().height(), list->viewport()->height()) << count << " names";
        } else {
            EXPECT_TRUE(list->verticalScrollBar()->isVisible()) << count << " names";
        }
    }
}

TEST(RepeatedNamesMessage, OkHasTheKeyboardAndTheListScrollsWithoutACaret) {
    for (const int count : {3, 400}) {
        SCOPED_TRACE(std::to_string(count) + " names");
        QWidget window;
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        TQtDialogs dialogs(&window);
        QWidget* first = nullptr;
        QWidget* afterTab = nullptr;
        QPushButton* ok = nullptr;
        QTextEdit* list = nullptr;
        bool scrolledAtOnce = false;
        const auto inspect = [&](TMessageDialog* box) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            // The window system gives the box the keyboard a moment after it is active.
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::focusWidget() != nullptr; }));
            ok = box->OkButton();
            list = box->ListView();
            first = QApplication::focusWidget();
            QTest::keyClick(first, Qt::Key_Tab);
            afterTab = QApplication::focusWidget();
            if (afterTab == list) {
                // Down scrolls a list without a caret at once; a caret would first walk down the
                // lines in sight.
                const int before = list->verticalScrollBar()->value();
                QTest::keyClick(list, Qt::Key_Down);
                scrolledAtOnce = list->verticalScrollBar()->value() > before;
            }
        };
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<TMessageDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            inspect(box);
            box->accept();
        });
        std::string text = "Egyforma layer nevek! Nem lehet \xC3\xADgy elmenteni!\r\n";
        for (int i = 0; i < count; ++i)
            text += "Layer_" + std::to_string(i) + ",";
        dialogs.ShowMessage(text);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(first, ok) << "the keyboard starts on OK";
        if (count == 3) {
            EXPECT_EQ(afterTab, ok) << "a list with nothing to scroll takes no keyboard";
        } else {
            EXPECT_EQ(afterTab, list) << "Tab reaches a list that scrolls";
            EXPECT_TRUE(scrolledAtOnce);
        }
    }
}

} // namespace
} // namespace psdkvx
