#include "widgets/MessageDialog.h"

#include "widgets/BoxFrame.h"

#include <QDialogButtonBox>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace psdkvx {

namespace {

// The text is never narrower than a short sentence; a list is not wider than a comfortable
// line unless one name needs it, and shows this many lines before it scrolls.
constexpr int kMinTextWidth = 240;
constexpr int kMaxListWidth = 640;
constexpr int kListLinesShown = 8;
// Room kept for the frame and title bar the window system adds around the box.
constexpr QSize kWindowFrameAllowance(16, 48);

// The list's own line breaks: line separators, which the text layout breaks at and the text
// as given does not hold.
constexpr QChar kListBreak = QChar::LineSeparator;

// A line's names, each with the comma that ends it (the last one may have none).
QStringList Names(const QString& line) {
    QStringList names;
    qsizetype start = 0;
    while (start < line.size()) {
        const qsizetype comma = line.indexOf(u',', start);
        const qsizetype end = comma < 0 ? line.size() : comma + 1;
        names.push_back(line.mid(start, end - start));
        start = end;
    }
    return names;
}

// The text with a break after a comma wherever the next name would run past room pixels;
// never within a name. A name wider than room stands alone on its line.
QString BreakBetweenNames(const QString& text, const QFontMetricsF& metrics, qreal room) {
    QStringList lines;
    for (const QString& line : text.split(u'\n')) {
        QString broken;
        QString current;
        for (const QString& name : Names(line)) {
            if (!current.isEmpty() && metrics.horizontalAdvance(current + name) > room) {
                broken += current + kListBreak;
                current.clear();
            }
            current += name;
        }
        lines.push_back(broken + current);
    }
    return lines.join(u'\n');
}

// A read-only list whose copied text is the text as given, without the list's own breaks.
class TNameList : public QTextEdit {
  public:
    using QTextEdit::QTextEdit;

  protected:
    QMimeData* createMimeDataFromSelection() const override {
        QString text = textCursor().selection().toRawText();
        text.remove(kListBreak);
        text.replace(QChar::ParagraphSeparator, u'\n');
        auto* copied = new QMimeData;
        copied->setText(text);
        return copied;
    }
};

} // namespace

TMessageDialog::TMessageDialog(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    GiveCloseButtonOnly(this);
    setWindowTitle(caption);
    setModal(true);

    const qsizetype lineEnd = text.indexOf(u'\n');
    sentence_ = new QLabel(lineEnd < 0 ? text : text.left(lineEnd), this);
    sentence_->setTextFormat(Qt::PlainText);
    sentence_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Only OK and, when it scrolls, the list take the keyboard.
    sentence_->setFocusPolicy(Qt::NoFocus);

    listText_ = lineEnd < 0 ? QString() : text.mid(lineEnd + 1);
    list_ = new TNameList(this);
    list_->setReadOnly(true);
    list_->setLineWrapMode(QTextEdit::NoWrap);
    // Selected with the mouse; the keys only scroll it, so no caret appears in it.
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    list_->setTabChangesFocus(true);
    list_->setVisible(lineEnd >= 0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(sentence_);
    layout->addWidget(list_);
    layout->addWidget(buttons);
    // As large as what it shows: a larger box shows nothing more, and a window manager offers
    // no maximise for a box of fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    FitToText();
    ok_->setFocus();
}

QString TMessageDialog::Text() const {
    return list_->isHidden() ? sentence_->text() : sentence_->text() + u'\n' + listText_;
}

void TMessageDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    ok_->setFocus(Qt::ActiveWindowFocusReason);
}

void TMessageDialog::FitToText() {
    const QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);

    // What the box adds around the text: margins, the button row, and the frame and title bar
    // the window system draws (not known before the box is shown, so a generous allowance).
    const QMargins margins = layout()->contentsMargins();
    const int chromeWidth = margins.left() + margins.right() + kWindowFrameAllowance.width();
    const int chromeHeight = margins.top() + margins.bottom() + 2 * layout()->spacing() +
                             ok_->sizeHint().height() + kWindowFrameAllowance.height();
    const int maxWidth = std::max(1, available.width() - chromeWidth);

    // The sentence on one line where the screen is wide enough, wrapped where it is not.
    const int sentenceWidth = sentence_->sizeHint().width();
    if (sentenceWidth > maxWidth) sentence_->setWordWrap(true);
    int width = std::min(std::max(sentenceWidth, kMinTextWidth), maxWidth);
    if (list_->isHidden()) {
        sentence_->setFixedWidth(width);
        adjustSize();
        return;
    }

    // As wide as its longest line within the comfortable width, as wide as its widest name
    // within the screen, never narrower than the sentence.
    const int frame = 2 * list_->frameWidth();
    const int scrollBar = list_->verticalScrollBar()->sizeHint().width();
    const QFontMetricsF metrics(list_->font());
    const qreal documentMargin = list_->document()->documentMargin();
    // The view lays a line out one caret wider than its text, and the text's width may round up.
    const int inner = frame + static_cast<int>(std::ceil(2 * documentMargin)) + list_->cursorWidth() + 1;
    qreal longestLine = 0;
    qreal widestName = 0;
    for (const QString& line : listText_.split(u'\n')) {
        longestLine = std::max(longestLine, metrics.horizontalAdvance(line));
        for (const QString& name : Names(line))
            widestName = std::max(widestName, metrics.horizontalAdvance(name));
    }
    const auto pixels = [](qreal length) { return static_cast<int>(std::ceil(length)); };
    width = std::min(
        std::max({width, std::min(pixels(longestLine) + inner, kMaxListWidth), pixels(widestName) + inner}),
        maxWidth);

    // Laid out apart from the view, so the view's own size does not interfere.
    QTextDocument probe;
    probe.setDefaultFont(list_->font());
    probe.setDocumentMargin(documentMargin);
    QString shown;
    const auto layOut = [&](int room) {
        shown = BreakBetweenNames(listText_, metrics, room);
        probe.setPlainText(shown);
        return static_cast<int>(std::ceil(probe.size().height()));
    };
    const int margin = pixels(2 * documentMargin);
    const int shownHeight = pixels(kListLinesShown * metrics.lineSpacing()) + margin;
    const int maxHeight =
        std::max(pixels(metrics.lineSpacing()) + margin,
                 available.height() - chromeHeight - sentence_->sizeHint().height() - frame);
    int textHeight = layOut(width - inner);
    // A list that scrolls breaks its lines beside its scroll bar, and may need a line more for it.
    const bool scrolls = textHeight > std::min(shownHeight, maxHeight);
    if (scrolls) textHeight = layOut(width - inner - scrollBar);
    list_->setPlainText(shown);
    // Each scroll bar only where it is needed, decided here: left to the view, a list laid out
    // before it has its size can keep both bars, each needed for the room the other takes.
    const bool sideways = pixels(widestName) + inner > width;
    list_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    list_->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int sidewaysBar = sideways ? list_->horizontalScrollBar()->sizeHint().height() : 0;
    // A list with nothing to scroll has nothing for the keyboard to do.
    list_->setFocusPolicy(scrolls ? Qt::StrongFocus : Qt::ClickFocus);
    sentence_->setFixedWidth(width);
    list_->setFixedSize(width, std::min(textHeight, std::min(shownHeight, maxHeight)) + frame + sidewaysBar);
    adjustSize();
}

} // namespace psdkvx
