// The main window: the panel with the two commands and their check boxes, the layer grid
// and the preview pane. The window holds the document for the whole run and routes the
// controls' events to the load and save commands; it decides nothing itself.
#pragma once

#include "commands/Document.h"
#include "ui/GridCells.h"
#include "ui/ImageView.h"
#include "ui/StringGrid.h"
#include "ui/TestSeams.h"
#include "widgets/Dialogs.h"

#include <QRect>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QCheckBox;
class QFrame;
class QMimeData;
class QPushButton;

namespace psdkvx {

inline constexpr const char* kMainCaption = "PSD convert to KVX - v1.8";
// The face of the window's controls and of the grid (see DesignedFont).
inline constexpr const char* kWindowFontFamily = "MS Sans Serif";
inline constexpr int kRestoredLeft = 724;
inline constexpr int kRestoredTop = 125;
inline constexpr int kRestoredClientWidth = 1316; // 1324 x 633 with the frame
inline constexpr int kRestoredClientHeight = 599;
inline constexpr int kRestoredFrameWidth = 1324; // the restored window with its frame
inline constexpr int kRestoredFrameHeight = 633;
inline constexpr int kPanelHeight = 41;
inline constexpr int kGridWidth = 1297;
// The narrowest preview that still shows a layer: a window that cannot give it this width
// beside the designed grid gives it the width and narrows the grid instead.
inline constexpr int kNarrowWindowPreviewWidth = 256;
inline constexpr int kCheckBoxLeft = 232; // the first check box; the second follows it
inline constexpr int kCheckBoxTop = 11;
inline constexpr int kCheckBoxGap = 7;
inline constexpr int kCheckBoxWidth = 97; // the narrowest a check box is made
inline constexpr int kCheckBoxHeight = 17;

// Which of the two commands the user can run.
struct TCommandState {
    bool LoadAvailable = true;
    bool SaveAvailable = false;
};

// The widths of the grid and of the preview pane beside it in a client area `clientWidth`
// wide: the designed grid width and the rest for the preview where the rest is a usable width;
// in a narrower window (the restored window, a laptop screen, a large scale) the preview keeps
// that usable width and the grid, which scrolls, takes the rest.
struct TDockWidths {
    int Grid = 0;
    int Preview = 0;
};
TDockWidths DockWidths(int clientWidth);

// The restored window's frame rectangle: the designed place and size where the screen's
// available area holds it; otherwise moved onto it, and shrunk only when it still does not fit.
QRect FitOnScreen(const QRect& frame, const QRect& available);

class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // dialogs answers the file-open dialog and the message boxes; the real ones when null.
    explicit TForm1(std::unique_ptr<TDialogs> dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    QFrame* Panel1 = nullptr;
    QPushButton* BitBtn2 = nullptr; // "Load PSD"
    QPushButton* BitBtn1 = nullptr; // "Save KVX"
    QCheckBox* LayerInfoCheckBox = nullptr;
    QCheckBox* CheckBox1 = nullptr; // "Optimalization"
    TStringGrid* StringGrid1 = nullptr;
    TImage* Image1 = nullptr;
    std::unique_ptr<TDialogs> OpenDialog1;

    // LayerCount and Layers of the loaded document, and the file it came from.
    TDocument Document;
    TGridModel Cells;
    TCommandState Commands;
    // How "Save KVX" writes and who else is told how a load and a save go: the real ones
    // unless tests change them.
    TTestSeams Seams;

    void FormCreate();
    void BitBtn2Click();
    void BitBtn1Click();
    // Loads path as if the user had chosen it in the file dialog of "Load PSD" (the file named
    // on the command line, a file dropped on the window): the run's one load. Does nothing
    // once loading is no longer possible or while a command runs.
    void LoadFile(const std::string& path);
    void StringGrid1DrawCell(int ACol, int ARow, const QRect& Rect, TGridDrawState State);
    void StringGrid1SelectCell(int ACol, int ARow, bool& CanSelect);

  protected:
    // Keeps the panel on top at full width, the grid on the left at its own width and the
    // preview pane on whatever is left.
    void resizeEvent(QResizeEvent* event) override;
    // A new font or style gives the captions new widths.
    void changeEvent(QEvent* event) override;
    // One PSD file dropped while "Load PSD" is available is loaded as if chosen in the file
    // dialog; any other drop is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    // The load once a file is chosen, whoever chose it.
    void LoadChosenFile(const std::string& path);
    // The one PSD file a drop carries, if it carries exactly one and loading is possible now.
    std::optional<std::string> DroppableFile(const QMimeData* dropped) const;
    // Each check box as wide as its caption needs (never narrower than designed), the second
    // placed after the first, so that no caption is cut whatever font the system resolves.
    void PlaceCheckBoxes();
    // The designed restored place and size, fitted to the screen the window is on.
    void PlaceRestoredWindow();
    void ShowCells();
    void ShowCommandState() { ShowCommandState(Commands); }
    // The buttons as shown available or not; a button made unavailable while it has the
    // keyboard leaves it to the window, not to the next control, until the command gives it back.
    void ShowCommandState(const TCommandState& shown);
    // The record behind a layer row, or nullptr for rows without one.
    const TPSDLayerRecord* LayerOfRow(int ARow) const;

    // A command (with its dialogs, messages and long work) is running.
    bool commandRunning_ = false;
    // The window was asked to close during the command's long work, which stopped.
    bool closeWhenDone_ = false;
    // A dropped file is about to be loaded.
    bool dropPending_ = false;
};

} // namespace psdkvx
