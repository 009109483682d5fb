#include "ErrorText.h"

#include "platform/FileErrors.h"
#include "platform/Paths.h"

#include <new>
#include <stdexcept>

namespace psdkvx {

namespace {

// Whether the line that names `file` first names the error's file already: the path as given,
// or its name alone.
bool SameFile(const std::string& errorFile, const std::string& file) {
    return !file.empty() && (errorFile == file || errorFile == ExtractFileName(file));
}

} // namespace

std::string ErrorText(const std::exception_ptr& error, TShownBy shownBy, const std::string& file) {
    const bool exporter = shownBy == TShownBy::Exporter;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc& e) {
        return exporter ? "not enough memory to read or export this file" : e.what();
    } catch (const EFileError& e) {
        return exporter && SameFile(e.Path(), file) ? e.Fact() : e.what();
    } catch (const std::exception& e) {
        return e.what();
    }
}

} // namespace psdkvx
