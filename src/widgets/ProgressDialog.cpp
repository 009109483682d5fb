#include "widgets/ProgressDialog.h"

#include "widgets/BoxFrame.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace psdkvx {

namespace {

// Wide enough for a file name and a count without the box changing size as they change.
constexpr int kTextWidth = 380;

} // namespace

TProgressDialog::TProgressDialog(const QString& caption, QWidget* parent) : QDialog(parent) {
    GiveCloseButtonOnly(this);
    setWindowTitle(caption);
    // Not modal: Qt drops the close request of a window a modal box blocks, and closing the
    // window during long work stops the work and then closes it. The long work takes the
    // window's input meanwhile, and the box stays above the window it belongs to.
    text_ = new QLabel(this);
    text_->setMinimumWidth(kTextWidth);
    text_->setWordWrap(true);
    bar_ = new QProgressBar(this);
    bar_->setRange(0, 0); // moving until a total is known
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    cancel_ = buttons->button(QDialogButtonBox::Cancel);
    connect(cancel_, &QPushButton::clicked, this, &TProgressDialog::CancelPressed);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text_);
    layout->addWidget(bar_);
    layout->addWidget(buttons);
    // As large as what it shows: a larger box shows nothing more, and a window manager offers
    // no maximise for a box of fixed size.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TProgressDialog::Show(const QString& text, int done, int total) {
    text_->setText(text);
    if (total > 0) {
        bar_->setRange(0, total);
        bar_->setValue(std::min(done, total));
    }
}

void TProgressDialog::ShowStopping(const QString& text) {
    text_->setText(text);
    cancel_->setEnabled(false);
}

void TProgressDialog::reject() {
    // Once the work has ended the box goes as any box does; before, it stays and asks the
    // work to stop.
    if (finished_) {
        QDialog::reject();
        return;
    }
    if (cancel_->isEnabled()) emit CancelPressed();
}

void TProgressDialog::closeEvent(QCloseEvent* event) {
    if (finished_) {
        QDialog::closeEvent(event);
        return;
    }
    // The box goes when the work has ended; closing it early asks the work to stop.
    event->ignore();
    reject();
}

} // namespace psdkvx
