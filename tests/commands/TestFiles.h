// Helpers of the command and exporter tests: a scratch folder, files as bytes, and an
// independent PNG decoder (libpng) and checker (pngcheck).
#pragma once

#include "image/pngimage.h"
#include "platform/TempFolder.h"
#include "support/PngDecode.h"
#include "support/PsdWriter.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace psdkvx::test {

inline bool FileExists(const std::string& path) {
    return std::filesystem::is_regular_file(path);
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Empty when the PNG at path holds exactly the image's samples, else what differs.
inline std::string ComparePngWithImage(const std::string& path, const TPNGObject& image) {
    std::vector<std::uint8_t> bytes;
    try {
        bytes = ReadFileBytes(path);
    } catch (const std::exception&) {
        return "cannot read " + path;
    }
    const std::string difference = ComparePngBytesWithImage(bytes, image);
    return difference.empty() ? difference : path + ": " + difference;
}

inline bool HavePngcheck() {
    const std::string tool = PSDKVX_PNGCHECK;
    return !tool.empty() && tool.find("NOTFOUND") == std::string::npos;
}

// Runs pngcheck on the file; empty when it passes, else its report.
inline std::string Pngcheck(const std::string& path) {
    const std::string command = std::string(PSDKVX_PNGCHECK) + " -q '" + path + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "cannot run pngcheck";
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    const int status = ::pclose(pipe);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return "pngcheck: " + output;
}

} // namespace psdkvx::test

#include "commands/LoadCommand.h"
#include "commands/SaveCommand.h"
#include "support/PsdWriter.h"

#include <memory>

namespace psdkvx::test {

// A document written by the test PSD writer and loaded as the window and the exporter do.
struct TLoadedDocument {
    std::unique_ptr<TDocument> document = std::make_unique<TDocument>();
    TLoadResult result;
    // Loaded, and no name repeats: what a save needs.
    bool Saveable() const { return result.Outcome == TLoadOutcome::Loaded && result.RepeatedLayers.empty(); }
};

inline TLoadedDocument LoadTestDocument(const std::string& psdPath, const TTestDocument& psd,
                                        bool onlyLayerInfo = false) {
    WriteFileBytes(psdPath, WritePsd(psd));
    TLoadedDocument loaded;
    loaded.result = LoadDocument(*loaded.document, psdPath, {.OnlyLayerInfo = onlyLayerInfo});
    return loaded;
}

// SaveDocument with a failure passed on as the exception it holds.
inline TSaveOutcome SaveOrThrow(const TDocument& document, const TSaveOptions& options) {
    TSaveResult result = SaveDocument(document, options);
    if (result.Outcome == TSaveOutcome::Failed) std::rethrow_exception(result.Error);
    return result.Outcome;
}

// A layer that is hidden (flag bit 2).
inline TTestLayer Hidden(TTestLayer layer) {
    layer.flags = static_cast<std::uint8_t>(layer.flags | 2);
    return layer;
}

} // namespace psdkvx::test
