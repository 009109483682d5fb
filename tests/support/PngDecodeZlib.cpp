// The PNG decoder of the Windows build, where libpng is not at hand: written for the tests and
// apart from the encoder (it shares no code with it), it checks what a reader relies on. The
// signature, every chunk's length and CRC (zlib's crc32), IHDR first with 8 or 16 bits per
// sample, grey, grey-alpha, RGB or RGBA, no interlacing; the IDAT data one zlib stream (zlib's inflate, which
// checks its Adler-32) of exactly one filter byte and one row of samples per row, each filter type 0-4 undone
// as the PNG format defines them; IEND last, nothing after it.
#include "PngDecode.h"

#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace psdkvx::test {

namespace {

// DecodeOrExplain catches this as a std::exception and stores its text as the result's error, so a
// test sees a message and no exception.
struct TDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Each byte is widened before its shift: a byte of 0x80 or more shifted by 24 as a plain int would
// run into the sign bit. The caller must have checked that four bytes are there.
std::uint32_t BigEndian32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// Picks the neighbour nearest to a + b - c: left a, above b, above-left c. With a = 10, b = 20, c
// = 12 the estimate is 18, the distances are 8, 2 and 6, and b is returned. Ties go to a, then b,
// and this order must match the encoder's or the row decodes to other values.
std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes the row's filter in place, given the previous row's samples (zeros for the first).
void Unfilter(std::uint8_t type, std::uint8_t* row, const std::uint8_t* previous, std::size_t size,
              std::size_t bpp) {
    // Goes left to right because a is read from bytes of this same row that earlier steps have
    // already restored.
    for (std::size_t i = 0; i < size; ++i) {
        // The first bpp bytes have no pixel to their left, so both left neighbours count as zero.
        const int a = i >= bpp ? row[i - bpp] : 0;
        const int b = previous[i];
        const int c = i >= bpp ? previous[i - bpp] : 0;
        int add = 0;
        switch (type) {
        case 0:
            break;
        case 1:
            add = a;
            break;
        case 2:
            add = b;
            break;
        case 3:
            // The sum is an int and keeps its ninth bit: 200 and 100 average to 150, where a byte
            // sum would give 22.
            add = (a + b) / 2;
            break;
        case 4:
            add = Paeth(a, b, c);
            break;
        default:
            throw TDecodeError("unknown filter type " + std::to_string(type));
        }
        // Filter arithmetic is modulo 256: a stored 200 with a prediction of 100 gives 300, kept
        // as 44.
        row[i] = static_cast<std::uint8_t>(row[i] + add);
    }
}

// Turns the compressed bytes of successive IDAT chunks into rows. Feed is called for each chunk
// and Finish once after the last; a row may begin in one chunk and end in another, since the
// partly filled buffer and the zlib state stay between calls. One filtered row and the row before
// it are held here, however high the image is.
class TRowInflater {
  public:
    // The height in out must be set before this runs, as it is read here and in the row checks.
    // The filtered buffer has one byte more than a row for the filter type, and the zeroed
    // previous row stands in for the missing row above the first.
    TRowInflater(TDecoded& out, std::size_t rowBytes, std::size_t bpp, const TRowVisitor* eachRow)
        : out_(out), rowBytes_(rowBytes), bpp_(bpp), eachRow_(eachRow), filtered_(rowBytes + 1),
          previous_(rowBytes, 0) {
        if (inflateInit(&stream_) != Z_OK) throw TDecodeError("inflateInit failed");
        if (eachRow_ == nullptr) out_.samples.reserve(rowBytes * out_.height);
    }
    ~TRowInflater() { inflateEnd(&stream_); }

    void Feed(const std::uint8_t* data, std::size_t size) {
        // The cast is needed where zlib declares its input pointer without const; inflate only
        // reads through it.
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        while (stream_.avail_in > 0) {
            // Tested before each further inflate, so bytes left over in the chunk that ended the
            // stream are refused as well as those of a later chunk.
            if (ended_) throw TDecodeError("data after the end of the zlib stream");
            if (row_ == out_.height) throw TDecodeError("more image data than the image's rows");
            // Output continues behind the bytes the row already has, and is limited to what it
            // still lacks, so one call cannot run into the next row.
            stream_.next_out = filtered_.data() + filled_;
            stream_.avail_out = static_cast<uInt>(filtered_.size() - filled_);
            const int status = inflate(&stream_, Z_NO_FLUSH);
            if (status == Z_STREAM_END) {
                ended_ = true;
            } else if (status != Z_OK && status != Z_BUF_ERROR) {
                throw TDecodeError(std::string("zlib: ") + (stream_.msg != nullptr ? stream_.msg : "error"));
            }
            filled_ = filtered_.size() - stream_.avail_out;
            if (filled_ == filtered_.size()) TakeRow();
        }
    }

    void Finish() {
        // The stream may end with bytes still inside zlib's window: take them.
        while (!ended_ && row_ < out_.height) {
            // With no input, inflate can still hand out bytes it holds back. Once it has none, it
            // reports Z_BUF_ERROR, which ends the loop.
            stream_.next_in = nullptr;
            stream_.avail_in = 0;
            stream_.next_out = filtered_.data() + filled_;
            stream_.avail_out = static_cast<uInt>(filtered_.size() - filled_);
            const int status = inflate(&stream_, Z_NO_FLUSH);
            filled_ = filtered_.size() - stream_.avail_out;
            // The row is taken before the status is looked at, because the call that ends the
            // stream may also complete the last row.
            if (filled_ == filtered_.size()) TakeRow();
            if (status == Z_STREAM_END)
                ended_ = true;
            else if (status != Z_OK)
                break;
        }
        // A non-zero fill means the data stopped in the middle of a row.
        if (row_ != out_.height || filled_ != 0) throw TDecodeError("fewer rows than the image's height");
        if (!ended_) throw TDecodeError("the zlib stream does not end");
    }

  private:
    // Called when the filtered buffer is full. The pointer given to the visitor leads into that
    // buffer, which the next row overwrites, so it holds these samples only during the call.
    void TakeRow() {
        std::uint8_t* samples = filtered_.data() + 1;
        Unfilter(filtered_[0], samples, previous_.data(), rowBytes_, bpp_);
        if (eachRow_ != nullptr)
            (*eachRow_)(row_, samples);
        else
            out_.samples.insert(out_.samples.end(), samples, samples + rowBytes_);
        // Filters refer to the restored samples of the row above, so the copy must come after
        // Unfilter.
        std::memcpy(previous_.data(), samples, rowBytes_);
        ++row_;
        filled_ = 0;
    }

    TDecoded& out_;
    const std::size_t rowBytes_, bpp_;
    const TRowVisitor* eachRow_;
    z_stream stream_{};
    std::vector<std::uint8_t> filtered_, previous_;
    std::size_t filled_ = 0;
    std::uint32_t row_ = 0;
    bool ended_ = false;
};

// Walks the chunks in order and throws at the first broken rule. The header fills in out and
// creates the inflater, so no later branch meets a null one.
void Decode(const std::vector<std::uint8_t>& png, TDecoded& out, const TRowVisitor* eachRow) {
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) throw TDecodeError("no PNG signature");
    std::size_t at = 8;
    bool headerSeen = false, imageSeen = false, imageEnded = false;
    std::unique_ptr<TRowInflater> inflater;
    while (true) {
        // Twelve bytes are the length, type and CRC around a chunk's data. The position does not
        // pass the end, so the subtraction cannot wrap; a file without IEND stops here with 0
        // bytes left.
        if (png.size() - at < 12) throw TDecodeError("a chunk runs past the end of the data");
        const std::uint32_t length = BigEndian32(png.data() + at);
        // The length is compared with what remains, not added to the position, so a huge value
        // cannot overflow the sum.
        if (length > 0x7FFFFFFFu || png.size() - at - 12 < length)
            throw TDecodeError("a chunk runs past the end of the data");
        const std::uint8_t* type = png.data() + at + 4;
        const std::uint8_t* data = type + 4;
        const std::string name(reinterpret_cast<const char*>(type), 4);
        // The CRC covers the type and the data but not the length field, hence length + 4 bytes
        // from the type on.
        const auto crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), type, length + 4));
        if (crc != BigEndian32(data + length)) throw TDecodeError("CRC error in chunk " + name);
        at += 12 + std::size_t{length};
        if (!headerSeen) {
            if (name != "IHDR" || length != 13) throw TDecodeError("IHDR is not the first chunk");
            headerSeen = true;
            out.width = BigEndian32(data);
            out.height = BigEndian32(data + 4);
            if (out.width == 0 || out.height == 0) throw TDecodeError("an empty image");
            if ((data[8] != 8 && data[8] != 16) || data[12] != 0)
                throw TDecodeError("unexpected bit depth or interlacing");
            if (data[9] != 0 && data[9] != 2 && data[9] != 4 && data[9] != 6)
                throw TDecodeError("unexpected colour type");
            if (data[10] != 0 || data[11] != 0) throw TDecodeError("unknown compression or filter method");
            out.alpha = data[9] == 4 || data[9] == 6;
            out.grey = data[9] == 0 || data[9] == 4;
            out.bitDepth = data[8];
            // The filters' distance to the same byte of the pixel on the left: the channel count,
            // doubled at 16 bits.
            const std::size_t bpp = std::size_t{out.Channels()} * (data[8] / 8u);
            inflater = std::make_unique<TRowInflater>(out, bpp * out.width, bpp, eachRow);
        } else if (name == "IDAT") {
            if (imageEnded) throw TDecodeError("IDAT chunks are not consecutive");
            imageSeen = true;
            inflater->Feed(data, length);
        } else if (name == "IEND") {
            if (!imageSeen) throw TDecodeError("no IDAT chunk");
            if (at != png.size()) throw TDecodeError("data after IEND");
            inflater->Finish();
            return;
        } else {
            // Any other chunk after the first IDAT closes the image data, so an IDAT following it
            // is refused.
            if (imageSeen) imageEnded = true;
            // Bit 0x20 is the lower-case bit of the first letter, which marks a chunk as optional.
            // tEXt is passed over, while PLTE or a second IHDR is refused.
            if ((type[0] & 0x20) == 0) throw TDecodeError("unknown critical chunk " + name);
        }
    }
}

// Any std::exception ends up in the error text, one thrown by the visitor included. The other
// fields may then be partly filled, so callers must look at error first.
TDecoded DecodeOrExplain(const std::vector<std::uint8_t>& png, const TRowVisitor* eachRow) {
    TDecoded decoded;
    try {
        Decode(png, decoded, eachRow);
    } catch (const std::exception& e) {
        decoded.error = e.what();
    }
    if (eachRow != nullptr) decoded.samples.clear();
    return decoded;
}

} // namespace

TDecoded DecodeWithLibpng(const std::vector<std::uint8_t>& png) {
    return DecodeOrExplain(png, nullptr);
}

// Rows reach the visitor as they are decoded, so it may have seen some before an error further on
// is reported.
TDecoded DecodeRowsWithLibpng(const std::vector<std::uint8_t>& png, const TRowVisitor& eachRow) {
    return DecodeOrExplain(png, &eachRow);
}

} // namespace psdkvx::test
