/*
 * Parses a PSD into flat records, then answers questions about one record at a time.
 * ReadModelDocument walks the bytes once: each record's header first, then the channel data in the
 * same order, which DecodeChannel unpacks. Only then does it link records through parent and
 * clipBase, numbers counted from 1 with 0 for none. The Model functions follow those links and
 * change nothing, so they need a document ReadModelDocument has finished. ModelShownAlpha combines
 * coverage and fill opacity, while layer opacity is worked out separately by ModelShownOpacity.
 */
#include "support/ShownAlphaReader.h"

#include <zlib.h>

#include <cmath>
#include <stdexcept>

namespace psdkvx::test {

namespace {

// A read position over bytes the caller keeps alive, since only a reference is held. Numbers are
// big-endian. Skip and To just move the position, so a length that leads past the end shows up at
// the next U, which throws.
class TCursor {
  public:
    explicit TCursor(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    std::uint32_t U(int n) {
        if (at_ + static_cast<std::size_t>(n) > bytes_.size())
            throw std::runtime_error("the model reader ran out");
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | bytes_[at_++];
        return v;
    }
    // Rectangle edges may be negative: FF FF FF F8 reads as -8.
    std::int32_t I32() { return static_cast<std::int32_t>(U(4)); }
    std::string Text(std::size_t n) {
        std::string text(reinterpret_cast<const char*>(bytes_.data() + at_), n);
        at_ += n;
        return text;
    }
    void Skip(std::size_t n) { at_ += n; }
    std::size_t At() const { return at_; }
    void To(std::size_t at) { at_ = at; }
    const std::uint8_t* Here() const { return bytes_.data() + at_; }

  private:
    const std::vector<std::uint8_t>& bytes_;
    std::size_t at_ = 0;
};

// Scales a by f/255, rounded half up. A factor of 255 leaves a as it is, and 128 by 128 gives
// 64.25, so 64.
unsigned Round(unsigned a, unsigned f) {
    return static_cast<unsigned>(std::floor(a * f / 255.0 + 0.5));
}

// A channel's samples, width x height, from its bytes (compression code first).
std::vector<std::uint8_t> DecodeChannel(const std::uint8_t* data, std::size_t length, std::uint32_t width,
                                        std::uint32_t height) {
    const std::size_t n = std::size_t{width} * height;
    // Samples start at 0, so whatever short channel data does not reach stays 0.
    std::vector<std::uint8_t> out(n, 0);
    if (n == 0 || length < 2) return out;
    const unsigned code = (data[0] << 8) | data[1];
    const std::uint8_t* p = data + 2;
    const std::size_t left = length - 2;
    if (code == 0) {
        for (std::size_t i = 0; i < n && i < left; ++i)
            out[i] = p[i];
    } else if (code == 1) {
        // A table of two-byte row lengths comes first, one per row, and the packed rows start
        // right after it.
        std::size_t at = std::size_t{2} * height;
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::size_t count = (p[2 * y] << 8) | p[2 * y + 1];
            const std::size_t end = at + count;
            std::size_t x = 0;
            while (at < end && x < width) {
                // A header of 0 or more copies the next h + 1 bytes. A negative one repeats the
                // next byte 1 - h times, so FD (-3) gives four copies, and -128 does nothing.
                const auto h = static_cast<std::int8_t>(p[at++]);
                if (h >= 0) {
                    for (int k = 0; k <= h && at < end && x < width; ++k)
                        out[std::size_t{y} * width + x++] = p[at++];
                } else if (h != -128 && at < end) {
                    const std::uint8_t v = p[at++];
                    for (int k = 0; k < 1 - h && x < width; ++k)
                        out[std::size_t{y} * width + x++] = v;
                }
            }
            // The next row starts where the table says, even if this one filled its width before
            // using all its bytes.
            at = end;
        }
    } else {
        uLongf size = static_cast<uLongf>(n);
        // An error from zlib is let pass when all n samples came out, as when the stream holds
        // more than the plane needs.
        if (uncompress(out.data(), &size, p, static_cast<uLong>(left)) != Z_OK && size != n)
            throw std::runtime_error("the model reader cannot inflate a channel");
        // Code 3 stores each sample as the difference from its left neighbour. Summing must run
        // left to right, modulo 256, and start afresh on each row: 10, 5, 255 becomes 10, 15, 14.
        if (code == 3)
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 1; x < width; ++x)
                    out[std::size_t{y} * width + x] = static_cast<std::uint8_t>(
                        out[std::size_t{y} * width + x] + out[std::size_t{y} * width + x - 1]);
    }
    return out;
}

// The mask's value at a document position: its sample inside the rectangle, its default colour
// elsewhere or when it has no samples. Density then pulls the value towards 255: at 255 it is
// unchanged, at 0 the mask has no effect, and at 128 a sample of 0 becomes 127.
unsigned MaskAt(const TModelMask& mask, std::uint8_t density, std::int64_t x, std::int64_t y) {
    unsigned m = mask.defaultColour;
    if (!mask.samples.empty() && x >= mask.left && x < mask.right && y >= mask.top && y < mask.bottom)
        m = mask.samples[static_cast<std::size_t>((y - mask.top) * (mask.right - mask.left) +
                                                  (x - mask.left))];
    return 255 - Round(255 - m, density);
}

// Applies the record's own masks to a, passing over those with flag bit 2 set. When both masks
// exist, userMask takes the vector density and realMask the user density; a lone userMask takes
// the user density.
unsigned Masked(const TModelRecord& record, unsigned a, std::int64_t x, std::int64_t y) {
    const bool both = record.realMask.has_value();
    if (record.userMask && (record.userMask->flags & 2) == 0)
        a = Round(a, MaskAt(*record.userMask, both ? record.vectorDensity : record.userDensity, x, y));
    if (record.realMask && (record.realMask->flags & 2) == 0)
        a = Round(a, MaskAt(*record.realMask, record.userDensity, x, y));
    return a;
}

// The record's alpha before masks: 0 outside its rectangle, and 255 throughout the inside when it
// has no channel -1.
unsigned Stored(const TModelRecord& record, std::int64_t x, std::int64_t y) {
    if (x < record.left || x >= record.right || y < record.top || y >= record.bottom) return 0;
    if (!record.hasAlpha) return 255;
    return record.alpha[static_cast<std::size_t>((y - record.top) * record.Width() + (x - record.left))];
}

bool IsFolder(const TModelRecord& record) {
    return record.sectionType == 1 || record.sectionType == 2;
}

} // namespace

TModelDocument ReadModelDocument(const std::vector<std::uint8_t>& bytes) {
    TCursor in(bytes);
    in.Skip(26);
    in.Skip(in.U(4)); // colour mode data
    in.Skip(in.U(4)); // image resources
    // The lengths of the layer section and of the layer info inside it. The second is read only if
    // the first is not 0, and either being 0 means a document without records.
    if (in.U(4) == 0 || in.U(4) == 0) return {};
    auto count = static_cast<std::int16_t>(in.U(2));
    // Only the size of the count matters here: -3 also means three records.
    const int layers = count < 0 ? -count : count;
    TModelDocument document;
    std::vector<std::vector<std::pair<int, std::uint32_t>>> channels(static_cast<std::size_t>(layers));
    for (int r = 0; r < layers; ++r) {
        TModelRecord& record = document.records.emplace_back();
        record.top = in.I32();
        record.left = in.I32();
        record.bottom = in.I32();
        record.right = in.I32();
        const unsigned n = in.U(2);
        bool listsReal = false;
        for (unsigned k = 0; k < n; ++k) {
            const int id = static_cast<std::int16_t>(in.U(2));
            // The length covers the two-byte compression code as well as the samples. It is kept
            // because the channel data comes only after the last record.
            channels[static_cast<std::size_t>(r)].push_back({id, in.U(4)});
            listsReal = listsReal || id == -3;
        }
        in.Skip(8); // blend signature and key
        record.opacity = static_cast<std::uint8_t>(in.U(1));
        record.clipping = static_cast<std::uint8_t>(in.U(1));
        record.flags = static_cast<std::uint8_t>(in.U(1));
        in.Skip(1);
        in.Skip(4); // extra length: not trusted
        const std::uint32_t maskLength = in.U(4);
        const std::size_t maskEnd = in.At() + maskLength;
        // 18 bytes hold the four edges, the default colour and the flags. A shorter block leaves
        // the record without masks.
        if (maskLength >= 18) {
            TModelMask mask;
            mask.top = in.I32();
            mask.left = in.I32();
            mask.bottom = in.I32();
            mask.right = in.I32();
            mask.defaultColour = static_cast<std::uint8_t>(in.U(1));
            mask.flags = static_cast<std::uint8_t>(in.U(1));
            record.userMask = mask;
            // The second mask needs another 18 bytes and has its flags and colour before its
            // edges, the reverse of the first. A 20-byte block has 2 left here, so it holds one
            // mask.
            if (listsReal && maskEnd - in.At() >= 18) {
                TModelMask real;
                real.flags = static_cast<std::uint8_t>(in.U(1));
                real.defaultColour = static_cast<std::uint8_t>(in.U(1));
                real.top = in.I32();
                real.left = in.I32();
                real.bottom = in.I32();
                real.right = in.I32();
                record.realMask = real;
            }
            // One byte says which values follow, in bit order, so the 8 bytes of bit 2 must be
            // stepped over to reach the vector density.
            if ((mask.flags & 16) != 0 && in.At() < maskEnd) {
                const unsigned parameters = in.U(1);
                if (parameters & 1) record.userDensity = static_cast<std::uint8_t>(in.U(1));
                if (parameters & 2) in.Skip(8);
                if (parameters & 4) record.vectorDensity = static_cast<std::uint8_t>(in.U(1));
            }
        }
        // Goes to the stated end however much was read above, passing padding and unread
        // parameters.
        in.To(maskEnd);
        in.Skip(in.U(4)); // blending ranges
        const unsigned nameLength = in.U(1);
        // The length byte and the name together fill a multiple of 4: a name of 5 takes 6 bytes
        // and 2 of padding, a name of 3 needs none.
        in.Skip(nameLength + (4 - (nameLength + 1) % 4) % 4);
        // Tagged blocks run until the signature is missing; the four bytes are then given back, as
        // they begin the next record or the channel data. 12 is the size of signature, key and
        // length.
        while (in.At() + 12 <= bytes.size()) {
            if (in.Text(4) != "8BIM") {
                in.To(in.At() - 4);
                break;
            }
            const std::string key = in.Text(4);
            const std::uint32_t length = in.U(4);
            const std::size_t end = in.At() + length;
            if ((key == "lsct" || key == "lsdk") && length >= 4)
                record.sectionType = static_cast<int>(in.U(4));
            if (key == "iOpa" && length >= 1) record.fillOpacity = static_cast<std::uint8_t>(in.U(1));
            in.To(end);
        }
    }
    // Channel data follows in record order and, within a record, in the order its channels were
    // listed, so both loops must keep that order.
    for (int r = 0; r < layers; ++r) {
        TModelRecord& record = document.records[static_cast<std::size_t>(r)];
        for (const auto& [id, length] : channels[static_cast<std::size_t>(r)]) {
            const std::uint8_t* data = in.Here();
            if (id == -1 && length > 0) {
                record.alpha = DecodeChannel(data, length, record.Width(), record.Height());
                record.hasAlpha = true;
            }
            // Colour channels get a null pointer and are only skipped. A mask channel is decoded
            // only if the mask data gave it a rectangle.
            std::optional<TModelMask>* mask = id == -2   ? &record.userMask
                                              : id == -3 ? &record.realMask
                                                         : nullptr;
            if (mask && *mask && length > 0) {
                TModelMask& m = **mask;
                const std::uint32_t w = m.right > m.left ? static_cast<std::uint32_t>(m.right - m.left) : 0;
                const std::uint32_t h = m.bottom > m.top ? static_cast<std::uint32_t>(m.bottom - m.top) : 0;
                m.samples = DecodeChannel(data, length, w, h);
            }
            in.Skip(length);
        }
        // A mask channel the layer does not list is no mask.
        bool listsUser = false, listsReal = false;
        for (const auto& channel : channels[static_cast<std::size_t>(r)]) {
            listsUser = listsUser || channel.first == -2;
            listsReal = listsReal || channel.first == -3;
        }
        // Must go, not just stay empty: MaskAt would apply the default colour of a mask without
        // samples everywhere.
        if (!listsUser) record.userMask.reset();
        if (!listsReal) record.realMask.reset();
    }

    // Parents: from the top down, a folder opens a group and a closing marker ends it.
    std::vector<int> open;
    for (int r = layers; r >= 1; --r) {
        TModelRecord& record = document.records[static_cast<std::size_t>(r - 1)];
        // Set before the stack changes, so a folder is not its own parent and a closing marker
        // still belongs to the group it ends.
        record.parent = open.empty() ? 0 : open.back();
        if (IsFolder(record))
            open.push_back(r);
        else if (record.sectionType == 3 && !open.empty())
            open.pop_back();
    }
    // Clip bases: the nearest record below in the same group with clipping 0.
    for (int r = 1; r <= layers; ++r) {
        TModelRecord& record = document.records[static_cast<std::size_t>(r - 1)];
        if (record.clipping != 1) continue;
        for (int b = r - 1; b >= 1; --b) {
            const TModelRecord& below = document.records[static_cast<std::size_t>(b - 1)];
            if (below.parent != record.parent) continue;
            // A marker with the same parent is the bottom of this record's own group, so there is
            // no base. Markers of nested groups have another parent and were passed over above.
            if (below.sectionType == 3) break;
            // Another clipped record is no base, so a run of them shares the one below.
            if (below.clipping != 0) continue;
            // Clipping to a folder is only noted: clipBase stays 0, and the shown alpha and
            // opacity take nothing from that folder.
            if (IsFolder(below))
                record.clippedToGroup = true;
            else
                record.clipBase = b;
            break;
        }
    }
    return document;
}

// The order of steps matters because each one rounds to a whole number. An empty rectangle gives
// an empty result.
std::vector<std::uint8_t> ModelShownAlpha(const TModelDocument& document, int r) {
    const TModelRecord& record = document.records[static_cast<std::size_t>(r - 1)];
    std::vector<std::uint8_t> alpha;
    for (std::int64_t y = record.top; y < record.bottom; ++y)
        for (std::int64_t x = record.left; x < record.right; ++x) {
            unsigned a = Masked(record, Stored(record, x, y), x, y);
            for (int g = record.parent; g != 0; g = document.records[static_cast<std::size_t>(g - 1)].parent)
                a = Masked(document.records[static_cast<std::size_t>(g - 1)], a, x, y);
            if (record.clipBase != 0) {
                const TModelRecord& base = document.records[static_cast<std::size_t>(record.clipBase - 1)];
                // The base brings its stored alpha and its own masks only. It shares the record's
                // parent, so the group masks are already in a.
                a = Round(a, Masked(base, Stored(base, x, y), x, y));
            }
            a = Round(a, record.fillOpacity);
            alpha.push_back(static_cast<std::uint8_t>(a));
        }
    return alpha;
}

// Looks at the enclosing folders up to the top level, not at the record's own hidden flag.
bool ModelInHiddenGroup(const TModelDocument& document, int r) {
    for (int g = document.records[static_cast<std::size_t>(r - 1)].parent; g != 0;
         g = document.records[static_cast<std::size_t>(g - 1)].parent)
        if (document.records[static_cast<std::size_t>(g - 1)].flags & 2) return true;
    return false;
}

// False as well for a record clipped to a folder, since clipBase is then 0.
bool ModelBaseHidden(const TModelDocument& document, int r) {
    const TModelRecord& record = document.records[static_cast<std::size_t>(r - 1)];
    if (record.clipBase == 0) return false;
    return (document.records[static_cast<std::size_t>(record.clipBase - 1)].flags & 2) != 0;
}

// Rounds after each factor, as for alpha: 128 in a group at 128 gives 64, and a base at 128 brings
// it to 32. Fill opacity is left to ModelShownAlpha.
std::uint8_t ModelShownOpacity(const TModelDocument& document, int r) {
    const TModelRecord& record = document.records[static_cast<std::size_t>(r - 1)];
    unsigned o = record.opacity;
    for (int g = record.parent; g != 0; g = document.records[static_cast<std::size_t>(g - 1)].parent)
        o = Round(o, document.records[static_cast<std::size_t>(g - 1)].opacity);
    if (record.clipBase != 0)
        o = Round(o, document.records[static_cast<std::size_t>(record.clipBase - 1)].opacity);
    return static_cast<std::uint8_t>(o);
}

} // namespace psdkvx::test
