#include "ShownRows.h"

#include "GroupsAndClipping.h"
#include "image/AlphaDecision.h"
#include "image/AlphaPlaneRows.h"
#include "image/AlphaProduct.h"
#include "image/MaskDensityRows.h"
#include "image/MultiplyAlphaRows.h"
#include "image/OpaqueRows.h"

#include <algorithm>
#include <stdexcept>

namespace psdkvx {

namespace {

using TRows = std::shared_ptr<const TPixelRows>;

// Alpha is looked at in parts of about this many pixels, so that a look can end early.
constexpr std::uint32_t kLookPixels = std::uint32_t{1} << 16;

TPixelRect PlaceOf(const TPSDLayerRecord& record) {
    return {record.Left, record.Top, record.Width, record.Height};
}

// What of the document is applied.
enum class TParts {
    Masks, // the layer's masks and its groups'
    All,   // and its clip base and fill opacity
};

// Rows lying at `at` being multiplied step by step.
class TAlphaSteps {
  public:
    TAlphaSteps(TRows rows, TPixelRect at) : rows_(std::move(rows)), at_(at) {}

    // By owner's mask channel id, where owner has it and it is enabled.
    void Mask(const TPSDLayerRecord& owner, std::int16_t id) {
        const std::optional<TMaskUse> use = owner.Appearance.Masks.Use(id);
        const TRows& mask = owner.Sources.Mask(id);
        if (!use || !use->Record.Enabled() || !mask) return;
        const std::uint8_t outside = MaskAtDensity(use->Record.DefaultColour, use->Density);
        const TPixelRect place{use->Record.Left, use->Record.Top, use->Record.Width(), use->Record.Height()};
        // A mask without samples is its default colour everywhere; white takes nothing away.
        if ((place.Width == 0 || place.Height == 0) && outside == 255) return;
        TRows factor = mask;
        if (use->Density != 255) factor = std::make_shared<TMaskDensityRows>(mask, use->Density);
        By(std::move(factor), place, outside);
    }
    void By(TRows factor, TPixelRect place, std::uint8_t outside) {
        rows_ = std::make_shared<TMultiplyAlphaRows>(rows_, at_, std::move(factor), place, outside);
        ++steps_;
    }
    void By(std::uint8_t factor) {
        rows_ = std::make_shared<TMultiplyAlphaRows>(rows_, factor);
        ++steps_;
    }

    const TRows& Rows() const { return rows_; }
    bool Changed() const { return steps_ > 0; }
    int Count() const { return steps_; }

  private:
    TRows rows_;
    TPixelRect at_;
    int steps_ = 0;
};

void OwnMasks(TAlphaSteps& steps, const TPSDLayerRecord& owner) {
    steps.Mask(owner, kChannelUserMask);
    steps.Mask(owner, kChannelRealUserMask);
}

// A clip base's alpha after its own masks, as grey rows lying at its rectangle; null for a base
// without rows (nothing of the clipped layer shows then).
TRows BaseAlpha(const TPSDLayerRecord& base) {
    if (!base.Sources.StoredAlpha) return nullptr;
    TAlphaSteps steps(base.Sources.StoredAlpha, PlaceOf(base));
    OwnMasks(steps, base);
    return std::make_shared<TAlphaPlaneRows>(steps.Rows());
}

// The layer's rows (stored, or alpha only) through what parts asks for; records read besides
// the layer's own go to from.
TAlphaSteps Steps(const TDocument& document, const TPSDLayerRecord& record, TRows rows, TParts parts,
                  std::vector<int>* from) {
    TAlphaSteps steps(std::move(rows), PlaceOf(record));
    OwnMasks(steps, record);
    for (const TPSDLayerRecord* group : EnclosingGroups(document, record)) {
        const int before = steps.Count();
        OwnMasks(steps, *group);
        if (from && steps.Count() != before) from->push_back(document.IndexOf(*group));
    }
    if (parts == TParts::Masks) return steps;
    const TClipBase clip = ClipBaseOf(document, record);
    if (clip.Kind == TClipBase::TKind::Layer) {
        steps.By(BaseAlpha(*clip.Base), PlaceOf(*clip.Base), 0);
        if (from) from->push_back(document.IndexOf(*clip.Base));
    }
    if (record.Appearance.FillOpacity != 255) steps.By(record.Appearance.FillOpacity);
    return steps;
}

void RequireSources(const TPSDLayerRecord& record) {
    if (!record.Sources.Stored || !record.Sources.StoredAlpha)
        throw std::invalid_argument("a layer is shown as in its document only from pixels read on demand");
}

// The sum of the alpha samples of rows first .. first + count - 1 (255 a pixel without alpha).
std::uint64_t AlphaSum(const TPixelRows& rows, std::uint32_t first, std::uint32_t count) {
    class TSum final : public TRowSink {
      public:
        TSum(const TSampleFormat& format, std::uint32_t width) : format_(format), width_(width) {}
        void Row(const TRowSamples& row) override {
            if (!format_.Alpha) {
                sum += std::uint64_t{255} * width_;
                return;
            }
            const TRowSamples::TChannel alpha = row.channels[format_.ColourChannels()];
            for (std::size_t x = 0; x < width_; ++x)
                sum += alpha.samples[x * alpha.step];
        }
        std::uint64_t sum = 0;

      private:
        TSampleFormat format_;
        std::uint32_t width_;
    } sum(rows.Format(), rows.Width());
    rows.ReadRows(first, count, sum);
    return sum.sum;
}

} // namespace

TShownRows ShownRows(const TDocument& document, const TPSDLayerRecord& record) {
    RequireSources(record);
    TShownRows shown;
    const TAlphaSteps alpha = Steps(document, record, record.Sources.StoredAlpha, TParts::All, &shown.From);
    shown.Differs = alpha.Changed();

    shown.Opacity = record.Opacity;
    for (const TPSDLayerRecord* group : EnclosingGroups(document, record))
        shown.Opacity = MultiplyAlpha(shown.Opacity, group->Opacity);
    const TClipBase clip = ClipBaseOf(document, record);
    if (clip.Kind == TClipBase::TKind::Layer)
        shown.Opacity = MultiplyAlpha(shown.Opacity, clip.Base->Opacity);

    // Multiplying never raises alpha: a pixel the load found fully transparent stays so, and
    // the alpha stays without looking again; nothing multiplied, the load's look answers.
    const bool kept = record.Rows && record.Rows->Format().Alpha;
    const bool below =
        kept || (alpha.Changed() ? SomeAlphaBelowOpaque(*alpha.Rows()) : record.Sources.AlphaBelowOpaque);
    if (below) {
        shown.Rows = Steps(document, record, record.Sources.Stored, TParts::All, nullptr).Rows();
    } else {
        const TRows& stored = record.Sources.Stored;
        shown.Rows = stored->Format().Alpha ? std::make_shared<TOpaqueRows>(stored) : stored;
    }
    return shown;
}

bool MasksLowerAlpha(const TDocument& document, const TPSDLayerRecord& record) {
    if (!record.Sources.StoredAlpha) return false;
    const TAlphaSteps masked = Steps(document, record, record.Sources.StoredAlpha, TParts::Masks, nullptr);
    if (!masked.Changed()) return false;
    // Multiplying never raises alpha, so some sample of a part is lower exactly when the part's
    // sums differ; the look ends at the first such part, which a mask that hides something
    // usually holds near the top.
    const TPixelRows& stored = *record.Sources.StoredAlpha;
    const std::uint32_t part =
        std::max<std::uint32_t>(1, kLookPixels / std::max<std::uint32_t>(stored.Width(), 1));
    for (std::uint32_t y = 0; y < stored.Height(); y += part) {
        const std::uint32_t count = std::min(part, stored.Height() - y);
        if (AlphaSum(*masked.Rows(), y, count) < AlphaSum(stored, y, count)) return true;
    }
    return false;
}

} // namespace psdkvx
