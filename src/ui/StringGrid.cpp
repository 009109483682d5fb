/*
 * Shows a grid of byte strings in a QTableView while its first row and first column are drawn
 * outside the Qt model. Cells from the delegate, the two headers and the corner button all end in
 * PaintCell, which fills the background and lends its painter to OnDrawCell through canvas_. The
 * table model refers to the caller's cells but keeps its own row count, so CellsChanged has to run
 * after the cells change. Clicks and keys are put to OnSelectCell in selectionCommand, which
 * SetRow passes by. Grid coordinates are one higher than Qt's indexes and header sections.
 */
#include "ui/StringGrid.h"

#include "platform/qt/TextDecoding.h"
#include "ui/ScrollBarLook.h"

#include <QAbstractButton>
#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

namespace psdkvx {

namespace {

// Every cell is followed by a grid line 1 pixel wide, so a section is one pixel larger
// than the cell it shows.
constexpr int kGridLineWidth = 1;
constexpr int kDefaultCellSize = 64;

// The base paint is not called, so nothing of Qt's own item drawing appears, its focus rectangle
// included; what a cell shows comes from PaintCell alone.
class TCellDelegate : public QStyledItemDelegate {
  public:
    // The grid is also the parent: setItemDelegate takes no ownership, so this is what deletes the
    // delegate with its view.
    explicit TCellDelegate(TStringGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        TGridDrawState state;
        state.Selected = (option.state & QStyle::State_Selected) != 0;
        grid_->PaintCell(painter, index.column() + 1, index.row() + 1, option.rect, state);
    }

  private:
    TStringGrid* grid_;
};

} // namespace

// The heading row is not counted: 5 grid rows give 4 here. The lower bound of 1 makes an empty
// grid give 0 rather than -1. The cells are held by reference and must outlive the model.
TGridTableModel::TGridTableModel(const TGridModel& cells, QObject* parent)
    : QAbstractTableModel(parent), cells_(cells),
      rows_(static_cast<int>(std::max<std::size_t>(cells.Rows.size(), 1)) - 1) {}

int TGridTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}

int TGridTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kGridColumns - 1;
}

QVariant TGridTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid()) return {};
    const auto row = static_cast<std::size_t>(index.row() + 1);
    // The row is checked against the live cells, not rows_, because the two can differ between a
    // change of the cells and the next Sync.
    if (row >= cells_.Rows.size()) return {};
    return DecodeAnsi(cells_.Rows[row][static_cast<std::size_t>(index.column() + 1)]);
}

QVariant TGridTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || section < 0 || cells_.Rows.empty()) return {};
    if (orientation == Qt::Horizontal) {
        if (section + 1 >= kGridColumns) return {};
        return DecodeAnsi(cells_.Rows[0][static_cast<std::size_t>(section + 1)]);
    }
    // Section 0 of the vertical header is grid row 1, so its text is the name column's cell in
    // that row.
    const auto row = static_cast<std::size_t>(section + 1);
    if (row >= cells_.Rows.size()) return {};
    return DecodeAnsi(cells_.Rows[row][0]);
}

Qt::ItemFlags TGridTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Qt needs rowCount to give the old number until begin...Rows has run and the new one by
// end...Rows, which is why rows_ is stored instead of read from the cells. Rows come and go at the
// end: going from 4 to 7 inserts 4 to 6, going from 4 to 2 removes 2 and 3. Texts that moved
// between the remaining rows are covered by the dataChanged below.
void TGridTableModel::Sync() {
    const int rows = static_cast<int>(std::max<std::size_t>(cells_.Rows.size(), 1)) - 1;
    if (rows > rows_) {
        beginInsertRows(QModelIndex(), rows_, rows - 1);
        rows_ = rows;
        endInsertRows();
    } else if (rows < rows_) {
        beginRemoveRows(QModelIndex(), rows, rows_ - 1);
        rows_ = rows;
        endRemoveRows();
    }
    // The last Qt column is kGridColumns - 2, since column 0 is left out and indexes start at 0.
    // Without rows there is no valid index to name. The headers do not listen to dataChanged for
    // their texts and get their own signals.
    if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, kGridColumns - 2));
    emit headerDataChanged(Qt::Horizontal, 0, kGridColumns - 2);
    if (rows_ > 0) emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

TFixedHeader::TFixedHeader(Qt::Orientation orientation, TStringGrid* grid)
    : QHeaderView(orientation, grid), grid_(grid) {
    // Clicking the heading row or the name column selects nothing; edges may be dragged.
    setSectionsClickable(false);
    setHighlightSections(false);
    setSectionResizeMode(QHeaderView::Interactive);
    // A section of one pixel is all grid line, so an edge can be dragged until the cell itself has
    // width 0.
    setMinimumSectionSize(kGridLineWidth);
    setDefaultSectionSize(kDefaultCellSize + kGridLineWidth);
}

void TFixedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid()) return;
    painter->save();
    // The whole section is filled with the line colour first, then the cell covers all but its
    // right and bottom pixel: a section of 65 by 65 leaves a cell of 64 by 64.
    painter->fillRect(rect, grid_->GridLineColour());
    const QRect cell = rect.adjusted(0, 0, -kGridLineWidth, -kGridLineWidth);
    TGridDrawState state;
    state.Fixed = true;
    if (orientation() == Qt::Horizontal) {
        grid_->PaintCell(painter, logicalIndex + 1, 0, cell, state);
    } else {
        // PaintCell tests Fixed before Selected, so this does not change the background; it only
        // tells OnDrawCell that the name belongs to the selected row.
        state.Selected = grid_->Row() == logicalIndex + 1;
        grid_->PaintCell(painter, 0, logicalIndex + 1, cell, state);
    }
    painter->restore();
}

TStringGrid::TStringGrid(const TGridModel& cells, QWidget* parent) : QTableView(parent), model_(cells, this) {
    setHorizontalHeader(new TFixedHeader(Qt::Horizontal, this));
    setVerticalHeader(new TFixedHeader(Qt::Vertical, this));
    setModel(&model_);
    setItemDelegate(new TCellDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // At most one row is selected at a time, which lets Row() answer with a single number.
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    setWordWrap(false);
    setShowGrid(true);
    // An enabled corner button would select the whole table when clicked.
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Sideways by the pixel: scrolling by whole columns leaves the end of a widened last column
    // out of reach in a narrow window.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    GiveThumbsContrast(this);
    horizontalHeader()->setStretchLastSection(false);
    horizontalHeader()->setFixedHeight(kDefaultCellSize + kGridLineWidth);
    verticalHeader()->setFixedWidth(kDefaultCellSize + kGridLineWidth);

    // The corner button is the heading of the name column: it is painted as a fixed cell.
    corner_ = findChild<QAbstractButton*>();
    // QTableView has no accessor for its corner button, so it is looked up among the children. If
    // none is found, corner_ stays null and the filter never matches it.
    if (corner_ != nullptr) corner_->installEventFilter(this);
    // The fixed cells' tooltips.
    horizontalHeader()->viewport()->installEventFilter(this);
    verticalHeader()->viewport()->installEventFilter(this);
}

QString TGridTableModel::Text(int ACol, int ARow) const {
    if (ACol < 0 || ACol >= kGridColumns || ARow < 0) return {};
    const auto row = static_cast<std::size_t>(ARow);
    if (row >= cells_.Rows.size()) return {};
    return DecodeAnsi(cells_.Rows[row][static_cast<std::size_t>(ACol)]);
}

QString TStringGrid::Cells(int ACol, int ARow) const {
    return model_.Text(ACol, ARow);
}

// The heading row is added back, so the count is at least 1. It follows the last Sync, not the
// live cells.
int TStringGrid::RowCount() const {
    return model_.rowCount() + 1;
}

int TStringGrid::Row() const {
    const QModelIndex current =
        selectionModel() != nullptr ? selectionModel()->currentIndex() : QModelIndex();
    // A current index alone is not enough, as Qt can have a current cell in a row that is not
    // selected. The validity test comes first and also covers a missing selection model.
    if (!current.isValid() || !selectionModel()->isRowSelected(current.row(), QModelIndex())) return 0;
    return current.row() + 1;
}

void TStringGrid::SetRow(int ARow) {
    if (ARow < 1 || ARow >= RowCount()) return;
    // The column is kept so that only the row changes; without a current index column() is -1,
    // which becomes 0.
    const int column = std::max(currentIndex().column(), 0);
    // Without an event the view does not consult the select handler.
    setCurrentIndex(model_.index(ARow - 1, column));
}

void TStringGrid::SelectRowByUser(int ACol, int ARow) {
    if (ACol < 1 || ACol >= kGridColumns || ARow < 1 || ARow >= RowCount()) return;
    bool canSelect = true;
    // The handler is asked here because setCurrentIndex gives selectionCommand no event, so it is
    // not asked a second time. A handler that leaves canSelect alone permits the selection.
    if (OnSelectCell) OnSelectCell(ACol, ARow, canSelect);
    if (canSelect) setCurrentIndex(model_.index(ARow - 1, ACol - 1));
}

void TStringGrid::SetColWidth(int ACol, int width) {
    // Column 0 is the vertical header itself, so its width is the header's. Other columns are
    // sections, one pixel wider than the cell: width 64 makes a section of 65.
    if (ACol == 0)
        verticalHeader()->setFixedWidth(width + kGridLineWidth);
    else if (ACol < kGridColumns)
        horizontalHeader()->resizeSection(ACol - 1, width + kGridLineWidth);
}

void TStringGrid::SetRowHeight(int ARow, int height) {
    if (ARow == 0)
        horizontalHeader()->setFixedHeight(height + kGridLineWidth);
    else
        verticalHeader()->resizeSection(ARow - 1, height + kGridLineWidth);
}

int TStringGrid::ColWidth(int ACol) const {
    if (ACol == 0) return verticalHeader()->width() - kGridLineWidth;
    if (ACol < kGridColumns) return horizontalHeader()->sectionSize(ACol - 1) - kGridLineWidth;
    return 0;
}

bool TStringGrid::TextFits(const QString& text, int width) const {
    // The text starts kCellTextInset in; one more pixel keeps its last stroke off the line.
    return kCellTextInset + QFontMetrics(font()).horizontalAdvance(text) + 1 <= width;
}

void TStringGrid::FitColumnsToHeadings() {
    for (int c = 0; c < kGridColumns; ++c) {
        const QString heading = Cells(c, 0);
        if (heading.isEmpty() || TextFits(heading, ColWidth(c))) continue;
        // This is the smallest width TextFits accepts: a heading 40 pixels long gets 1 + 40 + 1 =
        // 42. A second run with the same font therefore changes nothing.
        SetColWidth(c, kCellTextInset + QFontMetrics(font()).horizontalAdvance(heading) + 1);
    }
}

void TStringGrid::ShowWholeText(QHelpEvent* help, QWidget* receiver, int ACol, int ARow) {
    const QRect cell = CellRect(ACol, ARow);
    const QString text = Cells(ACol, ARow);
    // CellRect gives the visible part only, so a text that fits its column still gets a tooltip
    // when scrolling hides some of the cell.
    if (cell.isEmpty() || text.isEmpty() || TextFits(text, cell.width())) {
        QToolTip::hideText();
        help->ignore();
        return;
    }
    // showText expects the rectangle in the receiver's coordinates, and hides the tooltip once the
    // mouse leaves it.
    const QRect inReceiver(receiver->mapFrom(this, cell.topLeft()), cell.size());
    QToolTip::showText(help->globalPos(), text, receiver, inReceiver);
}

bool TStringGrid::viewportEvent(QEvent* event) {
    // These are tooltips over the scrolling cells; those over the headers arrive through
    // eventFilter.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        if (index.isValid())
            ShowWholeText(help, viewport(), index.column() + 1, index.row() + 1);
        else
            QToolTip::hideText();
        return true;
    }
    return QTableView::viewportEvent(event);
}

void TStringGrid::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) FitColumnsToHeadings();
}

QRect TStringGrid::CellRect(int ACol, int ARow) const {
    const QHeaderView* top = horizontalHeader();
    const QHeaderView* left = verticalHeader();
    QRect rect;
    if (ACol == 0 && ARow == 0) {
        rect = QRect(left->x(), top->y(), left->width(), top->height());
    } else if (ARow == 0) {
        rect = QRect(top->x() + top->sectionViewportPosition(ACol - 1), top->y(), top->sectionSize(ACol - 1),
                     top->height());
        // The section's position moves with the scrolling and can lie under the name column. With
        // the header starting at x 65, a first section of 65 scrolled by 20 starts at 45, is cut
        // to 45 pixels and ends as a cell 44 wide.
        rect &= top->geometry();
    } else if (ACol == 0) {
        rect = QRect(left->x(), left->y() + left->sectionViewportPosition(ARow - 1), left->width(),
                     left->sectionSize(ARow - 1));
        rect &= left->geometry();
    } else {
        // The view's own rectangle already leaves out the grid line.
        const QRect inView = visualRect(model_.index(ARow - 1, ACol - 1));
        rect = QRect(viewport()->mapTo(this, inView.topLeft()), inView.size());
        return rect & viewport()->geometry();
    }
    if (rect.isEmpty()) return {};
    return rect.adjusted(0, 0, -kGridLineWidth, -kGridLineWidth);
}

void TStringGrid::CellsChanged() {
    // The row is read before Sync, because removing rows can move Qt's current index. If row 6 was
    // selected and 4 rows remain, row 1 is taken; if only the heading is left, SetRow refuses row
    // 1 and nothing is selected.
    const int row = Row();
    model_.Sync();
    SetRow(row >= 1 && row < RowCount() ? row : 1);
    viewport()->update();
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

QColor TStringGrid::GridLineColour() const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // styleHint returns the colour as an int, negative for an opaque one; the cast gives back its
    // ARGB bits.
    return QColor::fromRgba(
        static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
}

void TStringGrid::PaintCell(QPainter* painter, int ACol, int ARow, const QRect& rect, TGridDrawState state) {
    const QPalette& colours = palette();
    // The Active group is named outright, so the colours stay the same when the window loses the
    // focus.
    QColor background = colours.color(QPalette::Active, QPalette::Base);
    if (state.Fixed)
        background = colours.color(QPalette::Active, QPalette::Button);
    else if (state.Selected)
        background = colours.color(QPalette::Active, QPalette::Highlight);

    painter->save();
    // A text may run past its cell into the cells to its right, whose fill covers it; past
    // the last column nothing would, so it is cut there.
    const QHeaderView* top = horizontalHeader();
    const int lastColumn = kGridColumns - 2;
    // A name cell is cut at its own edge, because its painter belongs to the vertical header or
    // the corner button, where the column positions mean nothing. Elsewhere the header's positions
    // are also those of the cell area, as both scroll sideways together.
    const int usedRight = ACol == 0 ? rect.right() + kGridLineWidth
                                    : top->sectionViewportPosition(lastColumn) + top->sectionSize(lastColumn);
    painter->setClipRect(QRect(rect.left(), rect.top(), std::max(0, usedRight - rect.left()), rect.height()),
                         Qt::IntersectClip);
    // Font, brush and pen are set before the handler runs, so it can write at once; the restore
    // below undoes whatever it changes on the painter.
    painter->setFont(font());
    painter->fillRect(rect, background);
    painter->setBrush(background);
    painter->setPen(colours.color(QPalette::Active, QPalette::Text));
    // The former canvas is put back instead of null, so a cell painted from within a handler does
    // not take the outer cell's surface away.
    QPainter* outer = canvas_;
    canvas_ = painter;
    if (OnDrawCell) OnDrawCell(ACol, ARow, rect, state);
    canvas_ = outer;
    painter->restore();
}

QItemSelectionModel::SelectionFlags TStringGrid::selectionCommand(const QModelIndex& index,
                                                                  const QEvent* event) const {
    // Only a user's click, drag or key asks the handler; the program's own selection does not.
    if (event != nullptr && index.isValid() && OnSelectCell) {
        // Dragging sends a press and then moves, so the handler can be asked several times in one
        // gesture. NoUpdate leaves the selection as it was.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::KeyPress: {
            bool canSelect = true;
            OnSelectCell(index.column() + 1, index.row() + 1, canSelect);
            if (!canSelect) return QItemSelectionModel::NoUpdate;
            break;
        }
        default:
            break;
        }
    }
    return QTableView::selectionCommand(index, event);
}

QModelIndex TStringGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // The modifiers are not looked at, so Ctrl+Home acts like Home. Without rows there is no index
    // to build and the base class decides.
    if ((cursorAction == MoveHome || cursorAction == MoveEnd) && model_.rowCount() > 0) {
        const int column = std::max(currentIndex().column(), 0);
        return model_.index(cursorAction == MoveHome ? 0 : model_.rowCount() - 1, column);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        // The key does not reach the base class, so neither the current cell nor the selection
        // moves and OnSelectCell is not asked.
        ScrollByColumn(event->key() == Qt::Key_Right ? 1 : -1);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void TStringGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // The view would scroll to the row's cell in the column last clicked, which the user does
    // not see and did not ask for.
    const int sideways = horizontalScrollBar()->value();
    QTableView::currentChanged(current, previous);
    // Only the sideways position is put back; scrolling up or down to bring the new row into view
    // stays.
    horizontalScrollBar()->setValue(sideways);
}

void TStringGrid::ScrollByColumn(int direction) {
    QScrollBar* bar = horizontalScrollBar();
    const QHeaderView* top = horizontalHeader();
    const int offset = bar->value();
    int target = direction > 0 ? bar->maximum() : bar->minimum();
    // Scrolling by the pixel makes the bar's value comparable with section positions. With edges
    // at 0, 65 and 130 and the view at 100, right stops at the first edge beyond, 130, or at the
    // bar's maximum if that is less; left runs on and keeps the last edge before, 65.
    for (int visual = 0; visual < top->count(); ++visual) {
        const int left = top->sectionPosition(top->logicalIndex(visual));
        if (direction > 0 && left > offset) {
            target = std::min(left, bar->maximum());
            break;
        }
        if (direction < 0 && left < offset) target = left;
    }
    bar->setValue(target);
}

bool TStringGrid::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QHeaderView* top = horizontalHeader();
        const QHeaderView* left = verticalHeader();
        if (watched == top->viewport()) {
            const int section = top->logicalIndexAt(help->pos().x());
            // Beyond the last section the index is -1 and no tooltip is asked for. The event is
            // still consumed, so the header shows none of its own.
            if (section >= 0) ShowWholeText(help, top->viewport(), section + 1, 0);
            return true;
        }
        if (watched == left->viewport()) {
            const int section = left->logicalIndexAt(help->pos().y());
            if (section >= 0) ShowWholeText(help, left->viewport(), 0, section + 1);
            return true;
        }
    }
    if (watched == corner_ && event->type() == QEvent::Paint) {
        QPainter painter(corner_);
        const QRect rect = corner_->rect();
        painter.fillRect(rect, GridLineColour());
        TGridDrawState state;
        state.Fixed = true;
        PaintCell(&painter, 0, 0, rect.adjusted(0, 0, -kGridLineWidth, -kGridLineWidth), state);
        // Returning true keeps the button from painting itself over the cell.
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace psdkvx
