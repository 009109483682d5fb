// An adapter of rows: a source's rows handed without their alpha, for rows whose alpha the
// decision found opaque throughout (the colour samples are those of the source).
#pragma once

#include "PixelRows.h"

#include <memory>

namespace psdkvx {

class TDropAlphaRows final : public TPixelRows {
  public:
    explicit TDropAlphaRows(std::shared_ptr<const TPixelRows> rows) : rows_(std::move(rows)) {}

    std::uint32_t Width() const override { return rows_->Width(); }
    std::uint32_t Height() const override { return rows_->Height(); }
    TSampleFormat Format() const override {
        TSampleFormat format = rows_->Format();
        format.Alpha = false;
        return format;
    }
    // The source's rows: a sink reads only the channels of Format(), so the alpha is left unread.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override {
        rows_->ReadRows(first, count, sink);
    }
    bool SourceChanged() const override { return rows_->SourceChanged(); }

  private:
    std::shared_ptr<const TPixelRows> rows_;
};

} // namespace psdkvx
