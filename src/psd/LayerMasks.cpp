#include "LayerMasks.h"

#include "SourceReader.h"

#include <bit>

namespace psdkvx {

namespace {

constexpr std::size_t kRecordBytes = 18; // a rectangle, a default colour and flags

// Reads a span front to back; a read past its end makes every later read fail too.
class TSpanReader {
  public:
    explicit TSpanReader(std::span<const std::uint8_t> data) : data_(data) {}
    bool Has(std::size_t n) const { return data_.size() - at_ >= n; }
    std::uint8_t U8() { return data_[at_++]; }
    std::int32_t I32() {
        const auto v = static_cast<std::int32_t>(BigEndianLong(data_.data() + at_));
        at_ += 4;
        return v;
    }
    double F64() {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i)
            bits = (bits << 8) | data_[at_++];
        return std::bit_cast<double>(bits);
    }

  private:
    std::span<const std::uint8_t> data_;
    std::size_t at_ = 0;
};

TMaskRecord ReadRectangle(TSpanReader& in) {
    TMaskRecord record;
    record.Top = in.I32();
    record.Left = in.I32();
    record.Bottom = in.I32();
    record.Right = in.I32();
    return record;
}

} // namespace

std::optional<TMaskUse> TLayerMasks::Use(std::int16_t channel) const {
    const auto density = [](const std::optional<std::uint8_t>& d) { return d.value_or(255); };
    if (channel == kChannelUserMask && First)
        return TMaskUse{*First, density(Real ? VectorDensity : UserDensity)};
    if (channel == kChannelRealUserMask && Real) return TMaskUse{*Real, density(UserDensity)};
    return std::nullopt;
}

TLayerMasks ReadLayerMasks(std::span<const std::uint8_t> data, bool listsRealChannel) {
    TLayerMasks masks;
    TSpanReader in(data);
    if (!in.Has(kRecordBytes)) return masks;
    TMaskRecord first = ReadRectangle(in);
    first.DefaultColour = in.U8();
    first.Flags = in.U8();
    masks.First = first;
    // The second part is there only for a layer that stores the pixel mask in channel -3: the
    // length alone does not tell it from mask parameters.
    if (listsRealChannel && in.Has(kRecordBytes)) {
        TMaskRecord real;
        real.Flags = in.U8();
        real.DefaultColour = in.U8();
        const TMaskRecord place = ReadRectangle(in);
        real.Top = place.Top;
        real.Left = place.Left;
        real.Bottom = place.Bottom;
        real.Right = place.Right;
        masks.Real = real;
    }
    if ((first.Flags & kMaskHasParameters) == 0 || !in.Has(1)) return masks;
    // Each parameter whose bit is set follows in the order of the bits; data that ends early
    // ends them.
    const std::uint8_t parameters = in.U8();
    const auto feather = [&](double value) {
        if (value != 0.0) masks.Feathered = true;
    };
    if ((parameters & kMaskUserDensity) != 0) {
        if (!in.Has(1)) return masks;
        masks.UserDensity = in.U8();
    }
    if ((parameters & kMaskUserFeather) != 0) {
        if (!in.Has(8)) return masks;
        feather(in.F64());
    }
    if ((parameters & kMaskVectorDensity) != 0) {
        if (!in.Has(1)) return masks;
        masks.VectorDensity = in.U8();
    }
    if ((parameters & kMaskVectorFeather) != 0) {
        if (!in.Has(8)) return masks;
        feather(in.F64());
    }
    return masks;
}

} // namespace psdkvx
