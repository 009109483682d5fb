// Bytes shown as text on a terminal or in the report: names are stored bytes, which need not
// be UTF-8 (an old writer's code page) and may be empty.
#pragma once

#include <string>

namespace psdkvx {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(const std::string& text);

// The bytes as UTF-8 text: every byte that does not start a valid sequence becomes U+FFFD.
std::string AsText(const std::string& bytes);

// A layer name (the system's text: UTF-8 here, the ANSI code page on Windows) in a message: as
// text, and "(no name)" for an empty one, so that a list of names never reads ",,,".
std::string NameForMessage(const std::string& name);

// The system's text (a layer name, a grid cell) as UTF-8 text.
std::string SystemTextAsText(const std::string& text);

} // namespace psdkvx
