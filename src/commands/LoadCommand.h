// The "Load PSD" command apart from the window: reading, name cleaning, the repeated-name
// test and the grid's text cells.
#pragma once

#include "Document.h"
#include "psd/PSDUnit.h"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

inline constexpr int kGridColumns = 14;
inline constexpr int kPreviewColumn = 13;
using TGridRow = std::array<std::string, kGridColumns>;

// Row 0 of the grid: the 14 headings.
TGridRow GridHeadings();

// The text cells of the grid: row 0 the headings, row r layer r.
struct TGridModel {
    std::vector<TGridRow> Rows; // starts as headings + one empty row
    TGridModel();
};

// Spaces, "/", ":", "\" and control bytes become "_"; the second byte of a double-byte
// character is never taken for one of them. At most 200 bytes.
std::string CleanName(const std::string& name);
// The same with the double-byte test given (the locale's IsLeadByte in the form above).
std::string CleanName(const std::string& name, const std::function<bool(unsigned char)>& isLeadByte);

// Columns 0 to 12 of a layer row (column 13 holds no text).
TGridRow GridRowTexts(const TPSDLayerRecord& record);

using TSameText = std::function<bool(const std::string&, const std::string&)>;

// Every name that repeats among layers with a Width that are not group markers, each
// followed by a comma.
std::string FindDuplicateNames(const TPSDLayerRecordArray& layers, std::uint16_t layerCount,
                               const TSameText& sameText);
// The same with the locale-aware comparison, each name converted once.
std::string FindDuplicateNames(const TPSDLayerRecordArray& layers, std::uint16_t layerCount);
// The indexes of the layers whose names FindDuplicateNames lists, in file order.
std::vector<int> RepeatedNameLayers(const TPSDLayerRecordArray& layers, std::uint16_t layerCount);

// "Egyforma layer nevek! Nem lehet így elmenteni!", CR LF, then the repeated names.
std::string DuplicateNamesMessage(const std::string& duplicateNames);

struct TLoadCallbacks {
    // The path the user chose, or nothing when cancelled.
    std::function<std::optional<std::string>()> ChooseFile;
    // Shows the repeated-names message and returns when the user has closed it.
    std::function<void(const std::string& text)> ShowMessage;
    // Name comparison; the locale-aware one when not set.
    TSameText SameText;
    // Decoded images (the window shows them) or rows decoded as they are written (enough
    // for a batch export, which then never holds a whole decoded layer).
    TPixels Pixels = TPixels::Decoded;
    // Runs the reading of the file, the long part of a load: may run it on another thread and
    // show progress meanwhile, and returns when it has ended, passing on what it threw. The
    // reading touches neither the document nor the grid, so both can be shown meanwhile.
    // Read at once when not set.
    std::function<void(const std::function<void()>& read)> RunReading;
    // How far the reading got, and whether to stop it. A stopped reading ends the command as a
    // cancelled file dialog would: Cancelled, with the document, the grid and the commands as
    // they were.
    TReadWatch Watch;
    // The most threads reading may decode on (0: one per processor).
    unsigned Jobs = 0;
    // Told why the reader refused the file (the window says nothing of it).
    std::function<void(const std::string& why)> Refused;
};

enum class TLoadResult {
    Cancelled,
    Refused, // not a version-1, RGB, 8-bit PSD: the table stays empty, as for the window
    Loaded,
};

// Runs the load command. Errors of the reader (EFOpenError, EPSDError, ...) are passed on
// after the command state has been set as the user should see it.
TLoadResult RunLoadCommand(TDocument& document, TGridModel& grid, TCommandState& state, bool onlyLayerInfo,
                           const TLoadCallbacks& callbacks);

} // namespace psdkvx
