// The layer grid: a text grid whose heading row and name column stay in place, every cell
// painted by the owner's draw handler, rows selected whole through the owner's select handler.
//
// Grid coordinates are (column, row) with row 0 the heading row and column 0 the name column,
// as in the grid model. Qt's table view shows columns 1-13 of rows 1-n in its cells; the
// horizontal header shows row 0, the vertical header column 0 and the corner button cell (0, 0).
// So the fixed cells never scroll away, cannot be selected, and the column edges are dragged
// in the heading row and the row edges in the name column.
//
// Rows are selected whole, so the grid has no current column for the keyboard to move: Left and
// Right scroll the view sideways a column at a time, and the view stays where the user put it
// when another row is selected.
#pragma once

#include "ui/GridCells.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTableView>

#include <functional>

class QHelpEvent;

namespace psdkvx {

// The draw handler writes a cell's text this many pixels right of and below the cell's corner.
inline constexpr int kCellTextInset = 1;

struct TGridDrawState {
    bool Selected = false; // the cell's row is the selected row
    bool Fixed = false;    // heading row or name column
};

// Qt's view of a TGridModel: the cells outside the heading row and the name column.
class TGridTableModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit TGridTableModel(const TGridModel& cells, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // The text of grid cell (ACol, ARow) for the screen, fixed cells included.
    QString Text(int ACol, int ARow) const;
    // How grid row ARow is painted besides its texts.
    TGridRowLook Look(int ARow) const { return cells_.Look(ARow); }
    // Tells the view that the grid model's rows or texts changed.
    void Sync();

  private:
    const TGridModel& cells_;
    int rows_ = 0;
};

class TStringGrid : public QTableView {
    Q_OBJECT
  public:
    using TDrawCellEvent = std::function<void(int ACol, int ARow, const QRect& Rect, TGridDrawState State)>;
    using TSelectCellEvent = std::function<void(int ACol, int ARow, bool& CanSelect)>;

    explicit TStringGrid(const TGridModel& cells, QWidget* parent = nullptr);

    TDrawCellEvent OnDrawCell;
    TSelectCellEvent OnSelectCell;

    // The surface of the cell being drawn, only while OnDrawCell runs; its brush holds the
    // background the grid chose for the cell.
    QPainter* Canvas() const { return canvas_; }
    // The cell's text for the screen.
    QString Cells(int ACol, int ARow) const;
    // The row's text colour and thumbnail.
    TGridRowLook Look(int ARow) const { return model_.Look(ARow); }

    int ColCount() const { return kGridColumns; }
    int RowCount() const;
    // The selected row (1 upwards), 0 when none.
    int Row() const;
    // Selects a row as the program does: the select handler is not asked.
    void SetRow(int ARow);
    // Selects a row as a click or a key does: through the select handler.
    void SelectRowByUser(int ACol, int ARow);

    // A column's or a row's width or height in pixels, without its grid line.
    void SetColWidth(int ACol, int width);
    void SetRowHeight(int ARow, int height);
    int ColWidth(int ACol) const;
    // Widens every column whose heading does not fit it in the grid's font as the system
    // resolved it; a column is never made narrower. Done again when the font changes.
    void FitColumnsToHeadings();
    // Whether text, drawn as the draw handler draws it, fits a cell width pixels wide.
    bool TextFits(const QString& text, int width) const;
    // The cell's drawing rectangle (without its grid lines) in the grid's coordinates; empty
    // when the cell is scrolled out of sight.
    QRect CellRect(int ACol, int ARow) const;

    // The grid model changed: rows and texts are shown anew, the selected row kept when it
    // still exists, row 1 otherwise.
    void CellsChanged();

    // Fills the cell with its background and has OnDrawCell draw it.
    void PaintCell(QPainter* painter, int ACol, int ARow, const QRect& rect, TGridDrawState state);
    QColor GridLineColour() const;

  protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Home and End go to the first and the last row: a grid that selects whole rows has no
    // first or last cell of a row to go to.
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    // A cell whose text is cut shows it whole in a tooltip.
    bool viewportEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Scrolls the view sideways to the next column's left edge (direction 1) or the previous
    // one's (-1), as far as the scroll bar goes.
    void ScrollByColumn(int direction);
    // The tooltip for the cell (ACol, ARow) under a help event on receiver: its whole text when
    // the cell cuts it, none otherwise.
    void ShowWholeText(QHelpEvent* help, QWidget* receiver, int ACol, int ARow);

    TGridTableModel model_;
    QPainter* canvas_ = nullptr;
    QWidget* corner_ = nullptr;
};

// A header that paints its sections as the grid's fixed cells.
class TFixedHeader : public QHeaderView {
    Q_OBJECT
  public:
    TFixedHeader(Qt::Orientation orientation, TStringGrid* grid);

  protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

  private:
    TStringGrid* grid_;
};

} // namespace psdkvx
