/*
 * Serves a mask's samples row by row from one of three states: a channel to decode, a single fill
 * value, or an error to throw. The public constructor and the two factories set the state, and
 * ReadRows tells them apart by testing unreadable_ first and channel_ second. Zip marks are kept
 * between reads; the row and stored buffers last for one call.
 */
#include "MaskRows.h"

#include "ReaderErrors.h"
#include "psd/Tuning.h"

#include <algorithm>
#include <new>
#include <vector>

namespace psdkvx {

TMaskRows::TMaskRows(std::shared_ptr<const TByteSource> source, std::string errorName, int layer,
                     std::int16_t id, std::uint32_t width, std::uint32_t height, TChannelRows channel)
    : source_(std::move(source)), errorName_(std::move(errorName)), layer_(layer), id_(id), width_(width),
      height_(height), channel_(std::move(channel)) {
    // A mask sample is one byte, so the width serves as the row's length; at least 1 avoids
    // dividing by zero for an empty mask.
    if (IsZipCode(channel_->Code()))
        zipMarks_ = std::make_unique<TZipCheckpoints>(kZipMarkSamples / std::max<std::uint32_t>(width, 1));
}

std::shared_ptr<const TMaskRows> TMaskRows::Filled(std::uint32_t width, std::uint32_t height,
                                                   std::uint8_t fill) {
    // The constructor is private, which std::make_shared could not call.
    std::shared_ptr<TMaskRows> rows(new TMaskRows(width, height));
    rows->fill_ = fill;
    return rows;
}

// The fact must not be empty: ReadRows would then take the mask for one filled with 0.
std::shared_ptr<const TMaskRows> TMaskRows::Unreadable(std::string errorName, std::uint32_t width,
                                                       std::uint32_t height, std::string fact) {
    std::shared_ptr<TMaskRows> rows(new TMaskRows(width, height));
    rows->errorName_ = std::move(errorName);
    rows->unreadable_ = std::move(fact);
    return rows;
}

void TMaskRows::ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const {
    if (!unreadable_.empty()) throw EPSDError(errorName_, unreadable_);
    try {
        std::vector<std::uint8_t> row(width_, fill_);
        TRowSamples samples;
        samples.channels[0] = {row.data(), 1};
        // With no channel the source is not touched, and the same filled row is handed over count
        // times.
        if (!channel_) {
            for (std::uint32_t n = 0; n < count; ++n)
                sink.Row(samples);
            return;
        }
        TReadBuffer stored;
        // The cursor works on stored, which is declared before it and so outlives it. The marks
        // are null unless the channel is zip data.
        TRowCursor cursor = channel_->Rows(*source_, first, count, stored, zipMarks_.get());
        for (std::uint32_t n = 0; n < count; ++n) {
            samples.channels[0].samples = cursor.Next(row.data());
            sink.Row(samples);
        }
        // Parked only after all the rows asked for, so that a later read of a zip mask can go on
        // from here.
        cursor.Park();
    } catch (const EChannelDamaged& damage) {
        throw DamagedError(errorName_, ChannelText(layer_, id_) + ": " + damage.what());
    } catch (const std::bad_alloc&) {
        throw EPSDError(errorName_, ChannelText(layer_, id_) + ": the mask (" + SizeText(width_, height_) +
                                        ") needs more memory than is available");
    }
}

} // namespace psdkvx
