#include "ui/MainUnit.h"

#include "platform/Paths.h"
#include "platform/qt/PathText.h"
#include "ui/Contrast.h"
#include "ui/ProgramIcon.h"

#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFrame>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace psdkvx {

namespace {

constexpr QRgb kGroupMarkerText = qRgb(0, 0, 255);

std::uint32_t ToRGB32(const QColor& colour) {
    return RGB32(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                 static_cast<std::uint8_t>(colour.blue()));
}

// The file is only read: the drop is taken as a copy (or a link), never as a move, after
// which the source would delete its file.
bool AcceptAsCopy(QDropEvent* event) {
    for (Qt::DropAction action : {Qt::CopyAction, Qt::LinkAction}) {
        if ((event->possibleActions() & action) != 0) {
            event->setDropAction(action);
            event->accept();
            return true;
        }
    }
    event->ignore();
    return false;
}

} // namespace

TDockWidths DockWidths(int clientWidth) {
    const int width = std::max(0, clientWidth);
    if (width >= kGridWidth + kNarrowWindowPreviewWidth)
        return {.Grid = kGridWidth, .Preview = width - kGridWidth};
    const int preview = std::min(kNarrowWindowPreviewWidth, width / 3);
    return {.Grid = width - preview, .Preview = preview};
}

QRect FitOnScreen(const QRect& frame, const QRect& available) {
    if (available.isEmpty()) return frame;
    QRect fitted = frame;
    fitted.setWidth(std::min(frame.width(), available.width()));
    fitted.setHeight(std::min(frame.height(), available.height()));
    fitted.moveLeft(std::clamp(frame.left(), available.left(), available.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - fitted.height() + 1));
    return fitted;
}

TForm1::TForm1(std::unique_ptr<TDialogs> dialogs, QWidget* parent) : QWidget(parent) {
    OpenDialog1 = dialogs ? std::move(dialogs) : std::make_unique<TQtDialogs>(this);

    setWindowTitle(QString::fromUtf8(kMainCaption));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
    QFont formFont(QStringLiteral("MS Sans Serif"));
    formFont.setPixelSize(11); // 8 points at 96 dots per inch
    setFont(formFont);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::Button));
    setPalette(colours);
    setAutoFillBackground(true);

    Panel1 = new QFrame(this);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);

    BitBtn2 = new QPushButton(QStringLiteral("Load PSD"), Panel1);
    BitBtn2->setGeometry(8, 6, 100, 30);
    BitBtn2->setAutoDefault(false);
    BitBtn1 = new QPushButton(QStringLiteral("Save KVX"), Panel1);
    BitBtn1->setGeometry(112, 6, 100, 30);
    BitBtn1->setAutoDefault(false);
    BitBtn1->setEnabled(false);
    LayerInfoCheckBox = new QCheckBox(QStringLiteral("Only Layer info"), Panel1);
    CheckBox1 = new QCheckBox(QStringLiteral("Optimalization"), Panel1);
    CheckBox1->setChecked(true);
    PlaceCheckBoxes();

    StringGrid1 = new TStringGrid(Cells, this);
    // Tab leaves the grid for the panel's controls instead of walking its cells.
    StringGrid1->setTabKeyNavigation(false);
    QFont gridFont(QStringLiteral("MS Sans Serif"));
    gridFont.setPixelSize(16); // 12 points at 96 dots per inch
    StringGrid1->setFont(gridFont);
    StringGrid1->OnDrawCell = [this](int ACol, int ARow, const QRect& Rect, TGridDrawState State) {
        StringGrid1DrawCell(ACol, ARow, Rect, State);
    };
    StringGrid1->OnSelectCell = [this](int ACol, int ARow, bool& CanSelect) {
        StringGrid1SelectCell(ACol, ARow, CanSelect);
    };

    Image1 = new TImage(this);

    setTabOrder(StringGrid1, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, LayerInfoCheckBox);
    setTabOrder(LayerInfoCheckBox, CheckBox1);

    connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);

    // Qt draws the focus only once the keyboard has moved it (Tab); after a click, or once a
    // command gave the keyboard back, a key would act on a control that shows nothing of it.
    // The focus is shown wherever it is, in this window and in its boxes.
    setAttribute(Qt::WA_KeyboardFocusChange);
    connect(qApp, &QApplication::focusChanged, this, [](QWidget*, QWidget* now) {
        if (now != nullptr) now->window()->setAttribute(Qt::WA_KeyboardFocusChange);
    });

    PlaceRestoredWindow();
    FormCreate();
    StringGrid1->setFocus();
}

TForm1::~TForm1() {
    // The grid reads Cells and Document until it is gone, so it goes before they do.
    delete StringGrid1;
    StringGrid1 = nullptr;
}

void TForm1::FormCreate() {
    // Qt paints every widget off screen and shows the result at once: the grid is
    // double-buffered without being asked.
    Document.LayerCount = 0;
    StringGrid1->SetColWidth(0, 200);
    StringGrid1->SetColWidth(1, 200);
    Cells.Rows.resize(1);
    Cells.Rows[0] = GridHeadings();
    Cells.Rows.resize(2);
    ShowCells();
    // The widths above are the least a column gets: a heading the system's font makes wider
    // widens its column.
    StringGrid1->FitColumnsToHeadings();
}

const TPSDLayerRecord* TForm1::LayerOfRow(int ARow) const {
    if (ARow < TPSDLayerRecordArray::Low() || ARow > TPSDLayerRecordArray::High()) return nullptr;
    return &Document.Layers[ARow];
}

void TForm1::StringGrid1DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState) {
    QPainter* canvas = StringGrid1->Canvas();
    if (canvas == nullptr) return;
    const QPalette& colours = StringGrid1->palette();
    const TGridRowLook look = StringGrid1->Look(ARow);

    QColor text = colours.color(QPalette::Active, QPalette::Text);
    if (look.Ink == TRowInk::Hidden)
        text = ReadableGrey(colours.color(QPalette::Active, QPalette::Base),
                            colours.color(QPalette::Active, QPalette::Button));
    if (look.Ink == TRowInk::GroupMarker) text = QColor(kGroupMarkerText);
    const QColor background = canvas->brush().color();
    canvas->fillRect(Rect, background);

    canvas->setPen(text);
    canvas->setBackgroundMode(Qt::OpaqueMode);
    canvas->setBackground(background);
    const QFontMetrics metrics(canvas->font());
    canvas->drawText(Rect.left() + kCellTextInset, Rect.top() + kCellTextInset + metrics.ascent(),
                     StringGrid1->Cells(ACol, ARow));

    if (ACol == kPreviewColumn && look.Thumbnail != nullptr && Rect.width() > 0 && Rect.height() > 0) {
        // Scaled from the layer's own samples at every paint, nothing kept between paints, at
        // the device pixels of the surface painted on, so that it is sharp at any scale.
        const QSize pixels = DevicePixels(*canvas, Rect.size());
        TBitmap32 thumbnail(pixels.width(), pixels.height(), ToRGB32(background));
        look.Thumbnail->Draw(thumbnail, TRect{0, 0, pixels.width(), pixels.height()});
        const QImage view(reinterpret_cast<const uchar*>(thumbnail.Bits()), thumbnail.Width(),
                          thumbnail.Height(), static_cast<qsizetype>(thumbnail.Width()) * 4,
                          QImage::Format_RGB32);
        canvas->drawImage(QRectF(Rect), view);
    }
}

void TForm1::StringGrid1SelectCell(int, int ARow, bool&) {
    const TPSDLayerRecord* record = LayerOfRow(ARow);
    if (Document.LayerCount > 0 && record != nullptr && record->Width > 0 && record->Image)
        Image1->SetPicture(*record->Image);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The window's own size, not the event's: on X11 a window shown maximised can be told of
    // its restored size after it has taken the maximised one, and is then not told again.
    const int width = this->width();
    const int below = std::max(0, height() - kPanelHeight);
    const TDockWidths docked = DockWidths(width);
    Panel1->setGeometry(0, 0, width, kPanelHeight);
    StringGrid1->setGeometry(0, kPanelHeight, docked.Grid, below);
    Image1->setGeometry(docked.Grid, kPanelHeight, docked.Preview, below);
}

void TForm1::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) PlaceCheckBoxes();
}

std::optional<std::string> TForm1::DroppableFile(const QMimeData* dropped) const {
    if (commandRunning_ || dropPending_ || !Commands.LoadAvailable || dropped == nullptr ||
        !dropped->hasUrls())
        return std::nullopt;
    const QList<QUrl> urls = dropped->urls();
    if (urls.size() != 1 || !urls.front().isLocalFile()) return std::nullopt;
    std::string path = PathFromQString(urls.front().toLocalFile());
    if (!HasExtension(path, ".psd") && !HasExtension(path, ".psb")) return std::nullopt;
    return path;
}

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
    if (DroppableFile(event->mimeData()))
        AcceptAsCopy(event);
    else
        event->ignore();
}

void TForm1::dragMoveEvent(QDragMoveEvent* event) {
    if (DroppableFile(event->mimeData()))
        AcceptAsCopy(event);
    else
        event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
    const std::optional<std::string> file = DroppableFile(event->mimeData());
    if (!file || !AcceptAsCopy(event)) {
        event->ignore();
        return;
    }
    // The drag's source waits until the drop returns, so the load runs just after it.
    dropPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this, path = *file] {
            dropPending_ = false;
            LoadFile(path);
        },
        Qt::QueuedConnection);
}

void TForm1::PlaceCheckBoxes() {
    if (LayerInfoCheckBox == nullptr || CheckBox1 == nullptr) return;
    int left = kCheckBoxLeft;
    for (QCheckBox* box : {LayerInfoCheckBox, CheckBox1}) {
        const QSize needed = box->sizeHint();
        const int width = std::max(kCheckBoxWidth, needed.width());
        box->setGeometry(left, kCheckBoxTop, width, std::max(kCheckBoxHeight, needed.height()));
        left += width + kCheckBoxGap;
    }
}

void TForm1::PlaceRestoredWindow() {
    // The designed frame is 4 pixels on each side and 30 above the client area with the title.
    const int frameSide = (kRestoredFrameWidth - kRestoredClientWidth) / 2;
    const int frameTop = kRestoredFrameHeight - kRestoredClientHeight - frameSide;
    const QScreen* screen = this->screen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect();
    const QRect frame =
        FitOnScreen(QRect(kRestoredLeft, kRestoredTop, kRestoredFrameWidth, kRestoredFrameHeight), available);
    setGeometry(frame.adjusted(frameSide, frameTop, -frameSide, -frameSide));
}

void TForm1::ShowCells() {
    StringGrid1->CellsChanged();
}

void TForm1::ShowCommandState(const TCommandState& shown) {
    // Qt passes the focus of a button made unavailable on to the next control, which would then
    // show the focus on something the user never chose.
    if ((!shown.LoadAvailable && focusWidget() == BitBtn2) ||
        (!shown.SaveAvailable && focusWidget() == BitBtn1))
        setFocus(Qt::OtherFocusReason);
    BitBtn2->setEnabled(shown.LoadAvailable);
    BitBtn1->setEnabled(shown.SaveAvailable);
}

} // namespace psdkvx
