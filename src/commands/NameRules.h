// What loading does to layer names: cleaning them for file names, and finding the names that
// repeat, which would give two layers one PNG file.
#pragma once

#include "Document.h"
#include "ExportPlan.h"

#include <functional>
#include <string>
#include <vector>

namespace psdkvx {

// Spaces, "/", ":", "\" and control bytes become "_"; the second byte of a double-byte
// character is never taken for one of them. At most 200 bytes.
std::string CleanName(const std::string& name);
// The same with the double-byte test given (the locale's IsLeadByte in the form above).
std::string CleanName(const std::string& name, const std::function<bool(unsigned char)>& isLeadByte);

// A cleaned name as it stands in a PNG file's name: also every other character that Windows takes
// in no file name ("<", ">", '"', "|", "?", "*") becomes "_", on every system, so that a document
// gives the same files everywhere. The grid and the project file's Name= lines keep the cleaned
// name itself.
std::string FileNamePart(const std::string& cleanedName);
std::string FileNamePart(const std::string& cleanedName,
                         const std::function<bool(unsigned char)>& isLeadByte);

// Any text as it may stand in a PNG file's name: spaces, "/", ":", "\", control bytes and the
// characters Windows takes in no file name become "_", as in a cleaned name's FileNamePart, and
// nothing is cut. What a name pattern makes goes through this, so no separator survives.
std::string FileNameText(const std::string& text);

// Whether a layer takes part in the repeated-name test: every layer with columns, hidden or
// not, with an image or not, group markers included (a marker with a rectangle is exported
// like any layer, so its name must not repeat either).
bool TakesPartInNameTest(const TPSDLayerRecord& record);

// The indexes of the layers whose names repeat the name of an earlier layer that takes part,
// in file order. Names are compared in their file name form (FileNamePart: "a?" and "a*" would
// share a PNG) as whole texts regardless of letter case, by the rules of the user's locale.
std::vector<int> RepeatedNameLayers(const TDocument& document);

// Those layers' names, each followed by a comma, as stored.
std::string DuplicateNames(const TDocument& document, const std::vector<int>& repeatedLayers);

// Two exported layers of a plan whose PNG files would be one file: their names are equal
// regardless of letter case as the repeated-name test folds it, or they would name one file on
// a case-insensitive file system (whatever the user's locale). The rule that refuses a save
// when the PNG names come from a pattern, which looks at the names themselves.
struct TPngNameClash {
    int Layer = 0;   // the later layer
    int Earlier = 0; // the first layer whose PNG it would share
};
std::vector<TPngNameClash> PngNameClashes(const TExportPlan& plan);

// "Egyforma layer nevek! Nem lehet így elmenteni!", CR LF, then the repeated names.
std::string DuplicateNamesMessage(const std::string& duplicateNames);

} // namespace psdkvx
