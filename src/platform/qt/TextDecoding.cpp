/*
 * Turns stored bytes into a QString: pure ASCII is taken over directly, other text goes through
 * iconv to UTF-8 and from there to Qt. The source character set is the locale's, asked for on each
 * such call, and each thread keeps its converter between calls. Bytes that iconv refuses are shown
 * as Latin-1.
 */
#include "platform/qt/TextDecoding.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>

namespace psdkvx {

namespace {

// The locale's code page by its iconv name; ASCII (the "C" locale) is taken as UTF-8.
std::string LocaleCodeset() {
    const char* name = nl_langinfo(CODESET);
    std::string codeset = name != nullptr ? name : "";
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
        return "UTF-8";
    return codeset;
}

// One converter per thread, opened again only when the locale's code page changes.
class TConverter {
  public:
    ~TConverter() { Close(); }
    // A set that failed to open is remembered too, so it is not tried again until the locale names
    // another one; the caller gets Invalid() meanwhile.
    iconv_t For(const std::string& codeset) {
        if (codeset != codeset_) {
            Close();
            codeset_ = codeset;
            cd_ = iconv_open("UTF-8", codeset.c_str());
        }
        // The converter may still hold shift state from an earlier text, so it is reset before
        // each use.
        if (cd_ != Invalid()) iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }

  private:
    void Close() {
        if (cd_ != Invalid()) iconv_close(cd_);
        cd_ = Invalid();
    }
    std::string codeset_;
    iconv_t cd_ = Invalid();
};

void AppendLatin1(std::string& utf8, unsigned char byte) {
    if (byte < 0x80) {
        utf8 += static_cast<char>(byte);
    } else {
        // Two bytes of UTF-8: 0xE9, for example, becomes 0xC3 0xA9.
        utf8 += static_cast<char>(0xC0 | (byte >> 6));
        utf8 += static_cast<char>(0x80 | (byte & 0x3F));
    }
}

} // namespace

QString DecodeAnsi(const std::string& bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));

    thread_local TConverter converter;
    iconv_t cd = converter.For(LocaleCodeset());
    if (cd == TConverter::Invalid())
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));

    std::string utf8;
    std::string chunk(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* out = chunk.data();
        std::size_t outLeft = chunk.size();
        const std::size_t result = iconv(cd, &in, &inLeft, &out, &outLeft);
        utf8.append(chunk.data(), chunk.size() - outLeft);
        if (result != static_cast<std::size_t>(-1)) break;
        // The chunk is full. iconv has already moved in and inLeft past what it converted, so the
        // next round goes on from there with the whole chunk free again.
        if (errno == E2BIG) continue;
        // An invalid or incomplete sequence: show its first byte as Latin-1 and go on after it.
        AppendLatin1(utf8, static_cast<unsigned char>(*in));
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

} // namespace psdkvx
