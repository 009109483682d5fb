// Makes a document of one huge PackBits layer for the large-layer memory benchmark: stripes
// of 64 pixels whose colours shift every 64 rows, so that the PSD stays small (two stored
// bytes per run) while the PNG encoder still has real rows to filter and deflate.
//
// usage: make_huge_layer OUTPUT.psd [SIDE] [packbits|zip] [psd|psb]
//        (20000, PackBits, a PSD by default; a PSB, the large-document format, may be up to
//        300000 pixels a side)
#include "support/PsdWriter.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

using namespace psdkvx::test;

namespace {

std::uint8_t Sample(std::uint32_t x, std::uint32_t y, int channel) {
    return static_cast<std::uint8_t>((x / 64) * 37 + ((y / 64) % 4) * 11 +
                                     static_cast<std::uint32_t>(channel) * 85);
}

// The same samples as one zlib stream (code 2), deflated a row at a time.
std::vector<std::uint8_t> StripedZipChannel(std::uint32_t side, int channel) {
    z_stream stream{};
    if (deflateInit(&stream, 6) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::vector<std::uint8_t> stored = {0, 2};
    std::vector<std::uint8_t> row(side), out(1 << 16);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x)
            row[x] = Sample(x, y, channel);
        stream.next_in = row.data();
        stream.avail_in = side;
        const int flush = y + 1 == side ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            result = deflate(&stream, flush);
            stored.insert(stored.end(), out.data(), out.data() + (out.size() - stream.avail_out));
        } while (stream.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return stored;
}

// One channel's stored bytes: compression code, the table of row sizes (4 bytes each in a
// PSB), then the rows.
std::vector<std::uint8_t> StripedChannel(std::uint32_t side, int channel, bool psb) {
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<std::uint8_t> row(side);
    // Rows repeat every 64: pack each kind once.
    for (std::uint32_t band = 0; band < 4; ++band) {
        for (std::uint32_t x = 0; x < side; ++x)
            row[x] = static_cast<std::uint8_t>((x / 64) * 37 + band * 11 +
                                               static_cast<std::uint32_t>(channel) * 85);
        rows.push_back(PackBitsRow(row.data(), side));
    }
    std::vector<std::uint8_t> stored = {0, 1};
    for (std::uint32_t y = 0; y < side; ++y) {
        const std::size_t size = rows[(y / 64) % rows.size()].size();
        if (psb) {
            stored.push_back(static_cast<std::uint8_t>(size >> 24));
            stored.push_back(static_cast<std::uint8_t>(size >> 16));
        }
        stored.push_back(static_cast<std::uint8_t>(size >> 8));
        stored.push_back(static_cast<std::uint8_t>(size & 0xFF));
    }
    for (std::uint32_t y = 0; y < side; ++y) {
        const std::vector<std::uint8_t>& packed = rows[(y / 64) % rows.size()];
        stored.insert(stored.end(), packed.begin(), packed.end());
    }
    return stored;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::cerr << "usage: make_huge_layer OUTPUT.psd [SIDE] [packbits|zip] [psd|psb]\n";
        return 2;
    }
    const bool zip = argc >= 4 && std::string(argv[3]) == "zip";
    const bool psb = argc == 5 && std::string(argv[4]) == "psb";
    const long side = argc >= 3 ? std::strtol(argv[2], nullptr, 10) : 20000;
    if (side < 1 || side > (psb ? 300000 : 30000)) {
        std::cerr << "make_huge_layer: SIDE must be 1 to " << (psb ? 300000 : 30000) << "\n";
        return 2;
    }
    const auto s = static_cast<std::uint32_t>(side);
    TTestDocument document;
    document.version = psb ? 2 : 1;
    document.width = s;
    document.height = s;
    TTestLayer layer;
    layer.name = "Huge";
    layer.right = static_cast<std::int32_t>(s);
    layer.bottom = static_cast<std::int32_t>(s);
    for (std::int16_t id = 0; id <= 2; ++id)
        layer.channels.push_back(
            zip ? TTestChannel{id, TChannelCoding::Zip, {}, StripedZipChannel(s, id), {}}
                : TTestChannel{id, TChannelCoding::PackBits, {}, StripedChannel(s, id, psb), {}});
    document.layers = {layer};
    WriteFileBytes(argv[1], WritePsd(document));
    return 0;
}
