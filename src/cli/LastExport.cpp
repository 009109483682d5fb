/*
 * Reads the JSON report of an earlier run and tells which PNG paths it records for a given project
 * file. Read loads and parses the whole file, throws when it is no such report, and otherwise
 * keeps for each usable document its project file and the PNGs beside it. Entries of an unexpected
 * shape are skipped, not treated as errors. PngsOf then searches what Read kept, matching paths
 * through SameFile, which may ask the file system.
 */
#include "LastExport.h"

#include "platform/Paths.h"
#include "platform/RandomAccessFile.h"

#include <nlohmann/json.hpp>

#include <vector>

namespace psdkvx {

namespace {

// Far beyond any report (255 layers a document), small enough to read whole.
constexpr std::uint64_t kLargestReport = std::uint64_t{256} << 20;

using json = nlohmann::json;

// Undoes the report's lower-case hex: "c3a9" gives the two bytes C3 A9. One character that is no
// such digit empties the whole result, which Read treats as no name at all.
std::string Bytes(const std::string& hex) {
    std::string bytes;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

// A name or path as the report stores it: its text, or the bytes its "_hex" twin gives.
std::string TextOf(const json& object, const std::string& key) {
    // The hex twin goes first: the text beside it may hold U+FFFD in place of the stored bytes and
    // would then name another file.
    if (const auto hex = object.find(key + "_hex"); hex != object.end() && hex->is_string())
        return Bytes(hex->get<std::string>());
    if (const auto text = object.find(key); text != object.end() && text->is_string())
        return text->get<std::string>();
    return {};
}

} // namespace

EReportUnreadable::EReportUnreadable(const std::string& path, const std::string& why)
    : EFileError(path, "not a report of psdkvx-export that can be read (" + why + ")") {}

TLastExport TLastExport::Read(const std::string& path) {
    const TRandomAccessFile file(path);
    if (file.Size() > kLargestReport) throw EReportUnreadable(path, "far too large");
    std::string text(static_cast<std::size_t>(file.Size()), '\0');
    if (!file.ReadAt(0, reinterpret_cast<std::uint8_t*>(text.data()), text.size()))
        throw EReportUnreadable(path, "it could not be read whole");
    // The last argument turns parse exceptions off; bad JSON comes back as a discarded value.
    const json report = json::parse(text, nullptr, false);
    if (report.is_discarded()) throw EReportUnreadable(path, "no JSON");
    // The order matters: value() throws on anything but an object, and the const lookup of
    // "documents" needs the key to exist.
    if (!report.is_object() || report.value("program", json()) != "psdkvx-export" ||
        !report.contains("documents") || !report["documents"].is_array())
        throw EReportUnreadable(path, "no list of documents");
    TLastExport last;
    for (const json& document : report["documents"]) {
        if (!document.is_object()) continue;
        TDocumentPngs pngs;
        pngs.projectFile = TextOf(document, "project_file");
        const auto layers = document.find("layers");
        if (pngs.projectFile.empty() || layers == document.end() || !layers->is_array()) continue;
        const std::string folder = ExtractFilePath(pngs.projectFile);
        for (const json& layer : *layers) {
            if (!layer.is_object()) continue;
            const auto exported = layer.find("exported");
            // A "skipped" entry may name a file too, but that PNG was not written.
            if (exported == layer.end() || !exported->is_object()) continue;
            const std::string name = TextOf(*exported, "file");
            // A bare name, as the exporter writes it; anything else names no file of that export.
            if (name.empty() || ExtractFileName(name) != name) continue;
            pngs.pngs.push_back(JoinPath(folder, name));
        }
        last.documents_.push_back(std::move(pngs));
    }
    return last;
}

std::vector<std::string> TLastExport::PngsOf(const std::string& projectFile) const {
    std::vector<std::string> pngs;
    // Goes through the whole list, joining the PNGs of every entry that matches; no match gives an
    // empty list.
    for (const TDocumentPngs& document : documents_)
        if (SameFile(document.projectFile, projectFile))
            pngs.insert(pngs.end(), document.pngs.begin(), document.pngs.end());
    return pngs;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const auto stampA = FileStampOf(a), stampB = FileStampOf(b);
    return stampA && stampB && stampA->volume == stampB->volume && stampA->identity == stampB->identity;
}

} // namespace psdkvx
