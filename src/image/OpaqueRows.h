// An adapter of rows: a source's rows without their alpha, for rows whose every pixel is
// known to be opaque (the PNG is then written without an alpha channel).
#pragma once

#include "PixelRows.h"

#include <memory>

namespace psdkvx {

class TOpaqueRows final : public TPixelRows {
  public:
    explicit TOpaqueRows(std::shared_ptr<const TPixelRows> rows) : rows_(std::move(rows)) {}

    std::uint32_t Width() const override { return rows_->Width(); }
    std::uint32_t Height() const override { return rows_->Height(); }
    TSampleFormat Format() const override {
        TSampleFormat format = rows_->Format();
        format.Alpha = false;
        return format;
    }
    // The source's rows as they come: a reader of this format takes no channel beyond colour.
    void ReadRows(std::uint32_t first, std::uint32_t count, TRowSink& sink) const override {
        rows_->ReadRows(first, count, sink);
    }
    bool SourceChanged() const override { return rows_->SourceChanged(); }
    bool ReadsFrontToBack() const override { return rows_->ReadsFrontToBack(); }

  private:
    std::shared_ptr<const TPixelRows> rows_;
};

} // namespace psdkvx
