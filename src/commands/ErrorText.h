// Where an error is put into words, for both programs. Errors about a file carry the file and
// the fact apart (EFileError); the words are chosen here, once, by whoever shows them.
#pragma once

#include <exception>
#include <string>

namespace psdkvx {

enum class TShownBy {
    Window,   // a message box: the whole text, the file named in it ("Cannot open file PATH")
    Exporter, // a line that starts with the file (or the report): the fact alone when the error
              // is about that file ("File not found"), the whole text when about another
};

// The error's words as shownBy shows them. file: the file the exporter's line names first.
std::string ErrorText(const std::exception_ptr& error, TShownBy shownBy, const std::string& file = {});

} // namespace psdkvx
