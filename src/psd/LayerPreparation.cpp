#include "LayerPreparation.h"

#include "image/ImageSize.h"
#include "psd/Tuning.h"

#include <algorithm>
#include <new>

namespace psdkvx {

namespace {

// The largest layer read, on either side: that of the largest large document (PSB). A row, what a
// batch export holds of a layer at a time, stays within a few MiB.
constexpr std::uint64_t kMaxLayerSide = 300000;

std::string Size(const TPSDLayerRecord& record) {
    return SizeText(record.Width, record.Height);
}

} // namespace

TLayerWork TLayerPreparation::Prepare(int r, TPSDLayerRecord& record) {
    TExtents extents = FindChannelExtents(r, record);
    if (checksum_) record.ChannelDataSum = ChecksumChannels(record, extents);
    const std::uint64_t pixels = std::uint64_t{record.Width} * record.Height;
    CheckSizeLimit(r, record);
    const TBacking backing = SpendPixelBudget(r, record, pixels, extents);

    TLayerWork work;
    work.r = r;
    work.channels = CheckChannelRows(r, record, extents, backing.samples);
    if (onDemand_) work.masks = PrepareMasks(r, record, extents);
    if (backing.storesNothing) {
        // Zeros throughout, which the image or the rows are without decoding anything; an
        // alpha channel of empty rows makes every pixel transparent.
        for (const TChannelRows& channel : work.channels)
            if (channel.Id() == kChannelAlpha) work.zeroAlpha = true;
        work.channels.clear();
    }
    const bool zip = std::any_of(work.channels.begin(), work.channels.end(),
                                 [](const TChannelRows& channel) { return IsZipCode(channel.Code()); });
    ChooseRepresentation(work, record, pixels);
    PlanBands(work, record, pixels, zip);
    return work;
}

TLayerPreparation::TExtents TLayerPreparation::FindChannelExtents(int r, const TPSDLayerRecord& record) {
    TExtents extents{};
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
        const TChannelInfo& info = record.ChannelInfo[k];
        place_.context = ChannelText(r, info.ID) + ": the channel's data runs past the end of the file";
        extents[k] = {reader_.position(), info.Length, 0};
        reader_.skip(extents[k].length);
    }
    return extents;
}

// Covers the bytes of every channel in record order, including the compression codes and channels
// that are not decoded. Reading in pieces limits what a single View asks for, however long the
// channel is.
TChannelDataSum TLayerPreparation::ChecksumChannels(const TPSDLayerRecord& record, const TExtents& extents) {
    TContentHash hash;
    TChannelDataSum sum;
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
        for (std::uint64_t done = 0; done < extents[k].length;) {
            const auto count = static_cast<std::size_t>(
                std::min<std::uint64_t>(extents[k].length - done, kChecksumPieceBytes));
            const auto bytes = source_.View(extents[k].offset + done, count, buffer_);
            hash.Update(bytes.data(), bytes.size());
            done += count;
        }
        sum.bytes += extents[k].length;
    }
    sum.hash = hash.Value();
    return sum;
}

void TLayerPreparation::CheckSizeLimit(int r, const TPSDLayerRecord& record) const {
    if (record.Width > kMaxLayerSide || record.Height > kMaxLayerSide)
        place_.Fail("layer " + std::to_string(r) + " is " + Size(record) + "; at most " +
                    std::to_string(kMaxLayerSide) + " pixels a side are supported");
}

bool TLayerPreparation::StoresNothing(const TPSDLayerRecord& record, const TExtents& extents) const {
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
        if (!planes_.CarriesSamples(record.ChannelInfo[k].ID) || extents[k].length == 0) continue;
        const bool emptyRows =
            extents[k].length >= 2 && extents[k].code == kCodePackBits &&
            extents[k].length - 2 == std::uint64_t{planes_.Storage().RowCountBytes} * record.Height;
        if (!emptyRows) return false;
    }
    return true;
}

TLayerPreparation::TBacking TLayerPreparation::SpendPixelBudget(int r, const TPSDLayerRecord& record,
                                                                std::uint64_t pixels, TExtents& extents) {
    TBacked backed{};
    std::uint64_t mostBacked = 0;
    // Every size is counted in bytes of samples: 16-bit layers take twice those of 8-bit ones.
    const std::uint64_t wanted = pixels * planes_.Storage().SampleBytes;
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
        if (!planes_.CarriesSamples(record.ChannelInfo[k].ID) || extents[k].length < 2) continue;
        extents[k].code =
            static_cast<std::int16_t>(BigEndianWord(source_.View(extents[k].offset, 2, buffer_).data()));
        backed[k] = BackedBytes(source_, extents[k].code, extents[k].offset + 2, extents[k].length - 2,
                                wanted, buffer_);
        mostBacked = std::max(mostBacked, backed[k]);
    }
    if (StoresNothing(record, extents)) return {backed, true};
    const std::uint64_t unbacked = wanted > mostBacked ? wanted - mostBacked : 0;
    if (unbacked > unbackedBudget_)
        place_.Fail("layer " + std::to_string(r) + " is " + Size(record) +
                    ", more than its channel data could fill");
    unbackedBudget_ -= unbacked;
    return {backed, false};
}

std::vector<TChannelRows> TLayerPreparation::CheckChannelRows(int r, const TPSDLayerRecord& record,
                                                              const TExtents& extents,
                                                              const TBacked& backed) {
    std::vector<TChannelRows> channels;
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
        // A Length of 0 stores nothing, not even a code: the samples stay 0 and alpha stays absent.
        const std::int16_t id = record.ChannelInfo[k].ID;
        const TExtent extent = extents[k];
        if (!planes_.CarriesSamples(id) || extent.length == 0) continue;
        const std::string where = ChannelText(r, id);
        if (extent.length < 2) place_.Damaged(where + ": Length 1 cannot hold the compression code");
        const std::int16_t code = extent.code;
        if (code < kCodeRaw || code > kCodeZipPredicted)
            place_.Damaged(where + ": unknown compression code " + std::to_string(code));
        try {
            channels.emplace_back(source_, id, code, extent.offset + 2, extent.length - 2, record.Width,
                                  record.Height, planes_.Storage(), backed[k], buffer_);
        } catch (const EChannelDamaged& damage) {
            place_.Damaged(where + ": " + damage.what());
        }
    }
    return channels;
}

std::vector<TPreparedMask> TLayerPreparation::PrepareMasks(int r, const TPSDLayerRecord& record,
                                                           const TExtents& extents) {
    std::vector<TPreparedMask> masks;
    for (std::uint16_t k = 0; k < record.ChannelCount; ++k) {
        const std::int16_t id = record.ChannelInfo[k].ID;
        if (id != kChannelUserMask && id != kChannelRealUserMask) continue;
        const std::optional<TMaskUse> use = record.Appearance.Masks.Use(id);
        if (!use) continue; // a mask channel its record does not place
        // A later channel of the same ID wins, as with the layer's own channels.
        std::erase_if(masks, [id](const TPreparedMask& mask) { return mask.id == id; });
        masks.push_back(PrepareMask(r, id, use->Record, extents[k]));
    }
    return masks;
}

TPreparedMask TLayerPreparation::PrepareMask(int r, std::int16_t id, const TMaskRecord& mask,
                                             const TExtent& extent) {
    TPreparedMask prepared;
    const std::string where = ChannelText(r, id);
    const auto damaged = [&](const std::string& why) {
        prepared.unreadable = DamagedError(place_.file, where + ": " + why).Fact();
    };
    prepared.id = id;
    prepared.width = mask.Width();
    prepared.height = mask.Height();
    prepared.fill = mask.DefaultColour;
    const std::uint64_t pixels = std::uint64_t{prepared.width} * prepared.height;
    if (pixels == 0) {
        prepared.width = prepared.height = 0; // no samples: its default colour everywhere
        return prepared;
    }
    // A row of the mask is what reading it holds: its sides have the layers' limit.
    if (prepared.width > kMaxLayerSide || prepared.height > kMaxLayerSide || pixels > kMaxImagePixels) {
        prepared.unreadable = where + ": the mask is " + SizeText(prepared.width, prepared.height) +
                              "; at most " + std::to_string(kMaxLayerSide) + " pixels a side and " +
                              std::to_string(kMaxImagePixels) + " pixels in all are supported";
        return prepared;
    }
    // Masks are read as 8-bit samples; those of a 16-bit document are not read rather than read
    // wrongly.
    if (planes_.Storage().SampleBytes != 1) {
        prepared.unreadable = where + ": masks of documents of 16 bits per sample are not read";
        return prepared;
    }
    // A channel that stores nothing (Length 0) says nothing of the mask's samples: its default
    // colour stands for them.
    if (extent.length == 0) return prepared;
    if (extent.length < 2) {
        damaged("Length 1 cannot hold the compression code");
        return prepared;
    }
    const auto code =
        static_cast<std::int16_t>(BigEndianWord(source_.View(extent.offset, 2, buffer_).data()));
    if (code < kCodeRaw || code > kCodeZipPredicted) {
        damaged("unknown compression code " + std::to_string(code));
        return prepared;
    }
    try {
        const std::uint64_t backed =
            BackedBytes(source_, code, extent.offset + 2, extent.length - 2, pixels, buffer_);
        prepared.rows.emplace(source_, id, code, extent.offset + 2, extent.length - 2, prepared.width,
                              prepared.height, planes_.Storage(), backed, buffer_);
    } catch (const EChannelDamaged& damage) {
        damaged(damage.what());
    }
    return prepared;
}

void TLayerPreparation::ChooseRepresentation(TLayerWork& work, TPSDLayerRecord& record,
                                             std::uint64_t pixels) const {
    work.onDemand = onDemand_ && pixels > 0;
    for (std::size_t k = 0; k < work.channels.size(); ++k) {
        record.Compression = work.channels[k].Code();
        if (work.channels[k].Id() == kChannelAlpha) work.lastAlpha = static_cast<int>(k);
    }
    if (work.onDemand) return;
    try {
        record.Image = TPNGObject::NewImage(record.Width, record.Height);
        // Decoding writes every alpha sample of every row, and not before its band.
        if (work.HasAlpha()) record.Image->AddAlphaPlane(0);
    } catch (const EImageTooLarge&) {
        TooLarge(work.r, record);
    } catch (const std::bad_alloc&) {
        TooLarge(work.r, record);
    }
}

void TLayerPreparation::PlanBands(TLayerWork& work, const TPSDLayerRecord& record, std::uint64_t pixels,
                                  bool zip) {
    // A layer decoded on demand is read here only to learn whether its alpha is kept; one
    // without channels is not read at all.
    if (pixels == 0 || work.channels.empty() || (work.onDemand && work.lastAlpha < 0)) return;
    const std::uint32_t rowsPerBand =
        zip ? record.Height : std::clamp<std::uint32_t>(kBandPixels / record.Width, 1, record.Height);
    work.bands = (record.Height + rowsPerBand - 1) / rowsPerBand;
    work.rowsPerBand = rowsPerBand;
    work.bandIsTransparent.assign(work.bands, 0);
    work.bandIsTransparentStored.assign(work.bands, 0);
    if (work.onDemand) work.bandIsSoft.assign(work.bands, 0);
}

// Drops the image first, since it may already be in the record when adding its alpha plane is what
// failed.
void TLayerPreparation::TooLarge(int r, TPSDLayerRecord& record) const {
    record.Image.reset();
    throw TooLargeError(place_.file, r, record.Name, record.Width, record.Height);
}

} // namespace psdkvx
