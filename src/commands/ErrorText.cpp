#include "ErrorText.h"

#include "platform/Paths.h"
#include "psd/PSDErrors.h"

#include <new>
#include <stdexcept>

namespace psdkvx {

namespace {

// Whether the line that names `file` first names the error's file already: the path as given,
// or its name alone.
bool SameFile(const std::string& errorFile, const std::string& file) {
    return !file.empty() && (errorFile == file || errorFile == ExtractFileName(file));
}

// The system's file errors name their path at the start of the text ("PATH: Disk full"): the
// exporter leaves it out when its line names that file already.
std::string WithoutFile(std::string text, const std::string& file) {
    const std::string name = ExtractFileName(file);
    for (const std::string& prefix : {file + ":", name + ":"}) {
        if (prefix.size() > 1 && text.rfind(prefix, 0) == 0) {
            text.erase(0, prefix.size());
            if (!text.empty() && text[0] == ' ') text.erase(0, 1);
            break;
        }
    }
    return text;
}

} // namespace

std::string ErrorText(const std::exception_ptr& error, TShownBy shownBy, const std::string& file) {
    const bool exporter = shownBy == TShownBy::Exporter;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc& e) {
        return exporter ? "not enough memory to read or export this file" : e.what();
    } catch (const EFileError& e) {
        return exporter && SameFile(e.File(), file) ? e.Fact() : e.what();
    } catch (const std::exception& e) {
        return exporter ? WithoutFile(e.what(), file) : e.what();
    }
}

} // namespace psdkvx
