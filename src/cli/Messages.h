// How the exporter says something about a file on standard error: one line, the file, then
// what there is to say.
#pragma once

#include <string>

namespace psdkvx {

// "FILE: TEXT" and a line feed on standard error, after lineStart (a watch's time of day).
void Say(const std::string& file, const std::string& text, const std::string& lineStart = {});

// "12:34:56 " for now, in local time: the start of a line a watch prints.
std::string TimeOfDayPrefix();

} // namespace psdkvx
