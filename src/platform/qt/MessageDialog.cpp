#include "platform/qt/MessageDialog.h"

#include "platform/qt/BoxFrame.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QGuiApplication>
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

// The text is never narrower than a short sentence, nor wider than a comfortable line.
constexpr int kMinTextWidth = 240;
constexpr int kMaxTextWidth = 640;
// Room kept for the frame and title bar the window system adds around the box.
constexpr QSize kWindowFrameAllowance(16, 48);

} // namespace

TMessageDialog::TMessageDialog(const QString& caption, const QString& text, QWidget* parent)
    : QDialog(parent) {
    GiveCloseButtonOnly(this);
    setWindowTitle(caption);
    setModal(true);

    text_ = new QTextEdit(this);
    text_->setReadOnly(true);
    text_->setPlainText(text);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QTextEdit::WidgetWidth);
    text_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    text_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Reads as the box's own text, not as an input field.
    text_->viewport()->setAutoFillBackground(false);
    text_->setFocusPolicy(Qt::ClickFocus);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(buttons);
    FitToText();
    ok_->setFocus();
}

void TMessageDialog::FitToText() {
    const QScreen* screen =
        parentWidget() != nullptr ? parentWidget()->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);

    // What the box adds around the text: margins, the button row, and the frame and title bar
    // the window system draws (not known before the box is shown, so a generous allowance).
    const QMargins margins = layout()->contentsMargins();
    const int chromeWidth = margins.left() + margins.right() + kWindowFrameAllowance.width();
    const int chromeHeight = margins.top() + margins.bottom() + layout()->spacing() +
                             ok_->sizeHint().height() + kWindowFrameAllowance.height();
    const int maxWidth = std::max(1, available.width() - chromeWidth);
    const int maxHeight = std::max(1, available.height() - chromeHeight);

    // The same text laid out apart from the view, so the view's own width does not interfere.
    QTextDocument probe;
    probe.setDefaultFont(text_->font());
    probe.setDocumentMargin(text_->document()->documentMargin());
    probe.setDefaultTextOption(text_->document()->defaultTextOption());
    probe.setPlainText(text_->toPlainText());
    const QFontMetrics metrics(text_->font());
    int longestLine = 0;
    for (const QString& line : text_->toPlainText().split(u'\n'))
        longestLine = std::max(longestLine, metrics.horizontalAdvance(line));
    const int margin = static_cast<int>(std::ceil(2 * probe.documentMargin()));
    const int scrollBar = text_->verticalScrollBar()->sizeHint().width();

    int width = std::min({std::max(longestLine + margin, kMinTextWidth), kMaxTextWidth, maxWidth});
    probe.setTextWidth(width);
    int height = static_cast<int>(std::ceil(probe.size().height()));
    if (height > maxHeight) {
        // The scroll bar takes its room beside the text rather than from it.
        width = std::min(width + scrollBar, maxWidth);
        height = maxHeight;
    }
    text_->setFixedSize(width, height);
    adjustSize();
}

} // namespace psdkvx
