/*
 * Parses a file name pattern once into pieces, each either fixed text or a token, and expands
 * those pieces for each layer with that layer's facts. Parsing refuses a bad pattern with a reason
 * for the user, so expansion has no failure of its own to report. Fixed text is converted from
 * UTF-8 to the system's text during parsing.
 */
#include "NamePattern.h"

#include "NameRules.h"
#include "platform/SystemText.h"

#include <array>
#include <utility>

namespace psdkvx {

namespace {

// A token added here also needs its word in kTokenList, which the refusal message shows, and a
// case in ExpandNamePattern.
constexpr std::array<std::pair<const char*, TNameToken>, 9> kTokens = {{
    {"doc", TNameToken::Doc},
    {"name", TNameToken::Name},
    {"group", TNameToken::Group},
    {"path", TNameToken::Path},
    {"index", TNameToken::Index},
    {"left", TNameToken::Left},
    {"top", TNameToken::Top},
    {"width", TNameToken::Width},
    {"height", TNameToken::Height},
}};

const char* const kTokenList = "{doc} {name} {group} {path} {index} {left} {top} {width} {height}";

std::optional<TNameToken> TokenNamed(const std::string& word) {
    for (const auto& [name, token] : kTokens)
        if (word == name) return token;
    return std::nullopt;
}

// Whether each layer's name can differ from the others': a token that tells layers apart.
bool NamesLayersApart(const TNamePattern& pattern) {
    for (const TNamePiece& piece : pattern.Pieces)
        if (piece.Token == TNameToken::Name || piece.Token == TNameToken::Path ||
            piece.Token == TNameToken::Index)
            return true;
    return false;
}

TParsedNamePattern Refused(std::string why) {
    return {std::nullopt, std::move(why)};
}

} // namespace

TParsedNamePattern ParseNamePattern(const std::string& utf8) {
    if (utf8.empty()) return Refused("the pattern is empty");
    TNamePattern pattern;
    std::string text;
    // Closes the run of fixed text gathered so far and makes it a piece. An empty run adds
    // nothing, so "{name}{index}" gives just two pieces; false means the system's text cannot hold
    // the run.
    auto endText = [&]() -> bool {
        if (text.empty()) return true;
        std::optional<std::string> system = SystemTextFromUnicode(text);
        if (!system) return false;
        pattern.Pieces.push_back({std::move(*system), std::nullopt});
        text.clear();
        return true;
    };
    const char* const cannotHold = "a character of the pattern has no counterpart in the system's code page";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        // Doubled braces are taken before single ones: "{{{name}" gives the text "{" and then the
        // token name.
        if ((c == '{' || c == '}') && i + 1 < utf8.size() && utf8[i + 1] == c) {
            text += c;
            ++i;
            continue;
        }
        if (c == '}') return Refused("a '}' closes no token (write }} for a brace)");
        if (c != '{') {
            text += c;
            continue;
        }
        // Looking for either brace makes "{na{me}" an unclosed token instead of a word with a
        // brace in it. For "{left}" at position 0, end is 5 and the word is the 4 characters
        // between.
        const std::size_t end = utf8.find_first_of("{}", i + 1);
        if (end == std::string::npos || utf8[end] != '}')
            return Refused("a '{' is not closed (write {{ for a brace)");
        const std::string word = utf8.substr(i + 1, end - i - 1);
        const std::optional<TNameToken> token = TokenNamed(word);
        if (!token) return Refused("unknown token {" + word + "} (the tokens are " + kTokenList + ")");
        // The text before the token has to become a piece first, or the pieces would be out of
        // order.
        if (!endText()) return Refused(cannotHold);
        pattern.Pieces.push_back({std::string(), token});
        i = end;
    }
    if (!endText()) return Refused(cannotHold);
    // Position and size do not count as telling layers apart, since two layers can share them;
    // "{left}_{top}" is refused.
    if (!NamesLayersApart(pattern))
        return Refused(
            "the pattern has none of {name}, {path} and {index}, so every layer would get the same "
            "name");
    return {std::move(pattern), std::string()};
}

std::string ExpandNamePattern(const TNamePattern& pattern, const TNameFacts& facts) {
    std::string name;
    for (const TNamePiece& piece : pattern.Pieces) {
        if (!piece.Token) {
            name += FileNameText(piece.Text);
            continue;
        }
        // Each piece is cleaned alone: a name that ends inside a double-byte character cannot
        // take the pattern's next character (a "/", say) for the rest of it.
        switch (*piece.Token) {
        case TNameToken::Doc:
            name += facts.Doc;
            break;
        case TNameToken::Name:
            name += FileNameText(facts.Name);
            break;
        case TNameToken::Group:
            name += FileNameText(facts.Group);
            break;
        case TNameToken::Path:
            name += FileNameText(facts.Path);
            break;
        case TNameToken::Index:
            // Numbers are written without padding, so index 7 gives "7", which sorts after "10" as
            // text.
            name += std::to_string(facts.Index);
            break;
        case TNameToken::Left:
            name += std::to_string(facts.Left);
            break;
        case TNameToken::Top:
            name += std::to_string(facts.Top);
            break;
        case TNameToken::Width:
            name += std::to_string(facts.Width);
            break;
        case TNameToken::Height:
            name += std::to_string(facts.Height);
            break;
        }
    }
    return name;
}

} // namespace psdkvx
