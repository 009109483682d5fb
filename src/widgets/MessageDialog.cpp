#include "widgets/MessageDialog.h"

#include "widgets/BoxFrame.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace psdkvx {

namespace {

// The text is never narrower than a short sentence; a list is not wrapped wider than a
// comfortable line, and shows this many lines before it scrolls.
constexpr int kMinTextWidth = 240;
constexpr int kMaxListWidth = 640;
constexpr int kListLinesShown = 8;
// Room kept for the frame and title bar the window system adds around the box.
constexpr QSize kWindowFrameAllowance(16, 48);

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

    list_ = new QTextEdit(this);
    list_->setReadOnly(true);
    list_->setPlainText(lineEnd < 0 ? QString() : text.mid(lineEnd + 1));
    list_->setLineWrapMode(QTextEdit::WidgetWidth);
    list_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A list in a frame of its own, to be scrolled; the keyboard reaches it with Tab.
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
    return list_->isHidden() ? sentence_->text() : sentence_->text() + u'\n' + list_->toPlainText();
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

    // The list laid out apart from the view, so the view's own size does not interfere: as wide
    // as its longest line within the comfortable width, never narrower than the sentence.
    const int frame = 2 * list_->frameWidth();
    const int scrollBar = list_->verticalScrollBar()->sizeHint().width();
    QTextDocument probe;
    probe.setDefaultFont(list_->font());
    probe.setDocumentMargin(list_->document()->documentMargin());
    probe.setDefaultTextOption(list_->document()->defaultTextOption());
    probe.setPlainText(list_->toPlainText());
    const QFontMetrics metrics(list_->font());
    int longestLine = 0;
    for (const QString& line : list_->toPlainText().split(u'\n'))
        longestLine = std::max(longestLine, metrics.horizontalAdvance(line));
    const int margin = static_cast<int>(std::ceil(2 * probe.documentMargin()));
    width = std::min(std::max(width, std::min(longestLine + margin + frame, kMaxListWidth)), maxWidth);

    probe.setTextWidth(width - frame);
    const int textHeight = static_cast<int>(std::ceil(probe.size().height()));
    const int shownHeight = kListLinesShown * metrics.lineSpacing() + margin;
    const int maxHeight =
        std::max(metrics.lineSpacing() + margin,
                 available.height() - chromeHeight - sentence_->sizeHint().height() - frame);
    // A list that scrolls wraps beside its scroll bar, and may need a line more for it.
    if (textHeight > std::min(shownHeight, maxHeight)) probe.setTextWidth(width - frame - scrollBar);
    const int height =
        std::min(static_cast<int>(std::ceil(probe.size().height())), std::min(shownHeight, maxHeight));
    sentence_->setFixedWidth(width);
    list_->setFixedSize(width, height + frame);
    adjustSize();
}

} // namespace psdkvx
