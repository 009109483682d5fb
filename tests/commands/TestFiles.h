// Helpers of the command and exporter tests: a scratch folder, files as bytes, and an
// independent PNG decoder (libpng) and checker (pngcheck).
#pragma once

#include "image/pngimage.h"

#include <png.h>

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

// A fresh folder under the system's temporary folder, removed with everything in it.
class TTempDir {
  public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "psdkvx-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TTempDir() {
        std::error_code ec;
        // Write-protected files and folders a test left behind must not stop the cleanup.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

inline bool FileExists(const std::string& path) {
    return std::filesystem::is_regular_file(path);
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// The names of the files in a folder, sorted.
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// A PNG as libpng reads it: no transformations, so the samples are the stored ones.
struct TDecodedPng {
    std::uint32_t width = 0, height = 0;
    int colourType = -1, bitDepth = 0, interlace = -1;
    std::vector<std::vector<std::uint8_t>> rows;
};

inline std::optional<TDecodedPng> DecodePng(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    TDecodedPng result;
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_read_info(png, info);
        result.width = png_get_image_width(png, info);
        result.height = png_get_image_height(png, info);
        result.colourType = png_get_color_type(png, info);
        result.bitDepth = png_get_bit_depth(png, info);
        result.interlace = png_get_interlace_type(png, info);
        const std::size_t rowBytes = png_get_rowbytes(png, info);
        result.rows.assign(result.height, std::vector<std::uint8_t>(rowBytes));
        for (auto& row : result.rows)
            png_read_row(png, row.data(), nullptr);
        png_read_end(png, nullptr);
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    if (!ok) return std::nullopt;
    return result;
}

// Empty when the PNG at path holds exactly the image's samples, else what differs.
inline std::string ComparePngWithImage(const std::string& path, const TPNGObject& image) {
    auto png = DecodePng(path);
    if (!png) return "libpng could not decode " + path;
    const bool alpha = image.IsTransparent();
    const int expectedType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
    if (png->width != image.Width() || png->height != image.Height())
        return path + ": size " + std::to_string(png->width) + "x" + std::to_string(png->height);
    if (png->colourType != expectedType || png->bitDepth != 8 || png->interlace != PNG_INTERLACE_NONE)
        return path + ": colour type " + std::to_string(png->colourType);
    for (std::uint32_t y = 0; y < image.Height(); ++y) {
        const std::uint8_t* colour = image.ColourRow(y);
        const std::uint8_t* a = image.AlphaRow(y);
        const auto& row = png->rows[y];
        for (std::uint32_t x = 0; x < image.Width(); ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * (alpha ? 4 : 3);
            bool same = row[at] == colour[3 * x] && row[at + 1] == colour[3 * x + 1] &&
                        row[at + 2] == colour[3 * x + 2];
            if (alpha) same = same && row[at + 3] == a[x];
            if (!same) return path + ": pixel " + std::to_string(x) + "," + std::to_string(y) + " differs";
        }
    }
    return {};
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
#include "support/PsdWriter.h"

#include <memory>

namespace psdkvx::test {

// A document written by the test PSD writer and opened with the load command, as the window
// would do it.
struct TLoadedDocument {
    std::unique_ptr<TDocument> document = std::make_unique<TDocument>();
    TGridModel grid;
    TCommandState state;
    std::vector<std::string> messages;
};

inline TLoadedDocument LoadTestDocument(const std::string& psdPath, const TTestDocument& psd,
                                        bool onlyLayerInfo = false) {
    WriteFileBytes(psdPath, WritePsd(psd));
    TLoadedDocument loaded;
    TLoadCallbacks callbacks;
    callbacks.ChooseFile = [&] { return std::optional<std::string>(psdPath); };
    callbacks.ShowMessage = [&](const std::string& text) { loaded.messages.push_back(text); };
    RunLoadCommand(*loaded.document, loaded.grid, loaded.state, onlyLayerInfo, callbacks);
    return loaded;
}

// A layer that is hidden (flag bit 2).
inline TTestLayer Hidden(TTestLayer layer) {
    layer.flags = static_cast<std::uint8_t>(layer.flags | 2);
    return layer;
}

} // namespace psdkvx::test
