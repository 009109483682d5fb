// PNG file names made from a pattern (--names): text with tokens in braces, each replaced by a
// fact of the layer or the document. The pattern is read once, before any document is, so
// that a mistake in it stops the run before anything is read or written.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace psdkvx {

enum class TNameToken {
    Doc,    // {doc}: the PSD's name without its last four characters
    Name,   // {name}: the layer's cleaned name
    Group,  // {group}: the innermost enclosing group's cleaned name; empty outside groups
    Path,   // {path}: the enclosing groups' names from the outermost, then the layer's, joined by "-"
    Index,  // {index}: the layer's record number in file order, from 1
    Left,   // {left}, {top}: where the PNG is placed
    Top,    //
    Width,  // {width}, {height}: the PNG's size
    Height, //
};

// A run of literal text (in the system's text), or one token.
struct TNamePiece {
    std::string Text;
    std::optional<TNameToken> Token;
    bool operator==(const TNamePiece&) const = default;
};

struct TNamePattern {
    std::vector<TNamePiece> Pieces;
    bool operator==(const TNamePattern&) const = default;
};

// The pattern, or why it cannot be one, in a few words for the command line's error.
struct TParsedNamePattern {
    std::optional<TNamePattern> Pattern;
    std::string Error;
};

// Reads a pattern: "{{" and "}}" stand for braces; any other brace opens or closes a token.
// Refused: an empty pattern, an unknown token, a brace without its partner, a pattern without
// {name}, {path} or {index} (every layer would get one name), and (where the system's text is a
// code page) literal text the code page cannot hold.
TParsedNamePattern ParseNamePattern(const std::string& utf8);

// The facts a pattern's tokens stand for, for one layer, in the system's text.
struct TNameFacts {
    std::string Doc;
    std::string Name;
    std::string Group;
    std::string Path;
    int Index = 0;
    std::int64_t Left = 0;
    std::int64_t Top = 0;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
};

// The file name the pattern gives (without ".png"). Everything but {doc} is cleaned as a
// layer's name is for a PNG file's name (FileNameText), so that no separator survives and no
// system refuses the name; {doc} is the PSD's own file name as it stands, as in the names of a
// save without a pattern, so that "{doc}_{name}({left},{top})" gives exactly those names.
std::string ExpandNamePattern(const TNamePattern& pattern, const TNameFacts& facts);

} // namespace psdkvx
