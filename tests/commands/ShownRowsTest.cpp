// Layers shown as their document shows them, on documents made by the test writer: every alpha
// sample of every planned PNG checked against the rule worked out by hand, pixel by pixel in
// document coordinates (the stored alpha, then each enabled mask with its default colour
// outside its rectangle and its density, the masks of the groups around, the clip base's
// alpha, the fill opacity, each step rounded half up in doubles); colour samples as stored;
// Alpha= and the colour type; which layers are left out; and the plan without the option.
#include "commands/ExportPlan.h"
#include "commands/GroupsAndClipping.h"
#include "commands/LayerWarnings.h"
#include "commands/LoadCommand.h"
#include "commands/TestFiles.h"
#include "psd/LayerMasks.h"

#include "support/RowSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {
namespace {

using test::MaskChannel;
using test::MaskData;
using test::TTestDocument;
using test::TTestLayer;
using test::TTestMask;
using TBytes = std::vector<std::uint8_t>;

unsigned Round(unsigned a, unsigned f) {
    return static_cast<unsigned>(std::floor(a * f / 255.0 + 0.5));
}

TBytes Ramp(std::size_t n, unsigned start, unsigned step) {
    TBytes bytes(n);
    for (std::size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<std::uint8_t>((start + step * i) % 256);
    return bytes;
}

// What the test knows of a layer's masks, to work its alpha out by hand.
struct TMaskFacts {
    std::optional<TTestMask> first, real;
    std::uint8_t userDensity = 255, vectorDensity = 255;
};

// A layer's masks, written into it and remembered for the hand computation.
struct TModelLayer {
    TTestLayer layer;
    TMaskFacts masks;
    std::vector<int> groups; // the folders around it by record number, innermost first
    int base = 0;            // the clip base by record number, 0 for none
};

void AddMask(TModelLayer& model, const TTestMask& mask, TBytes samples,
             std::optional<TTestMask> real = std::nullopt, TBytes realSamples = {},
             test::TTestMaskParameters parameters = {}) {
    model.layer.channels.push_back(MaskChannel(kChannelUserMask, mask, std::move(samples)));
    if (real)
        model.layer.channels.push_back(MaskChannel(kChannelRealUserMask, *real, std::move(realSamples)));
    model.layer.maskData = MaskData(mask, real, parameters);
    model.masks.first = mask;
    model.masks.real = real;
    model.masks.userDensity = parameters.userDensity.value_or(255);
    model.masks.vectorDensity = parameters.vectorDensity.value_or(255);
}

const test::TTestChannel* Channel(const TTestLayer& layer, std::int16_t id) {
    const test::TTestChannel* found = nullptr;
    for (const auto& channel : layer.channels)
        if (channel.id == id) found = &channel;
    return found;
}

// The value of one mask at a document pixel, its density applied.
unsigned MaskAt(const TTestLayer& layer, std::int16_t id, const TTestMask& mask, std::uint8_t density,
                std::int64_t x, std::int64_t y) {
    unsigned m = mask.defaultColour;
    if (x >= mask.left && x < mask.right && y >= mask.top && y < mask.bottom) {
        const std::size_t i =
            static_cast<std::size_t>((y - mask.top) * (mask.right - mask.left) + (x - mask.left));
        m = Channel(layer, id)->samples[i];
    }
    return 255 - Round(255 - m, density);
}

// Alpha a at a document pixel after the layer's own enabled masks: -2, then -3.
unsigned OwnMasks(const TModelLayer& model, unsigned a, std::int64_t x, std::int64_t y) {
    const TMaskFacts& masks = model.masks;
    if (masks.first && (masks.first->flags & 2) == 0)
        a = Round(a, MaskAt(model.layer, kChannelUserMask, *masks.first,
                            masks.real ? masks.vectorDensity : masks.userDensity, x, y));
    if (masks.real && (masks.real->flags & 2) == 0)
        a = Round(a, MaskAt(model.layer, kChannelRealUserMask, *masks.real, masks.userDensity, x, y));
    return a;
}

unsigned StoredAlpha(const TTestLayer& layer, std::int64_t x, std::int64_t y) {
    if (x < layer.left || x >= layer.right || y < layer.top || y >= layer.bottom) return 0;
    const test::TTestChannel* alpha = Channel(layer, -1);
    if (!alpha) return 255;
    return alpha->samples[static_cast<std::size_t>((y - layer.top) * layer.Width() + (x - layer.left))];
}

// The shown alpha of record r at a document pixel inside it, the rule worked out by hand.
unsigned ShownAlpha(const std::vector<TModelLayer>& models, int r, std::int64_t x, std::int64_t y) {
    const TModelLayer& model = models[static_cast<std::size_t>(r - 1)];
    unsigned a = OwnMasks(model, StoredAlpha(model.layer, x, y), x, y);
    for (int group : model.groups)
        a = OwnMasks(models[static_cast<std::size_t>(group - 1)], a, x, y);
    if (model.base != 0) {
        const TModelLayer& base = models[static_cast<std::size_t>(model.base - 1)];
        a = Round(a, OwnMasks(base, StoredAlpha(base.layer, x, y), x, y));
    }
    for (const auto& block : model.layer.blocks)
        if (block.key == "iOpa") a = Round(a, block.data[0]);
    return a;
}

// A document written, then loaded as the exporter loads it.
struct TShownDocument {
    test::TTempDir dir;
    std::vector<TModelLayer> models;
    std::unique_ptr<TDocument> document = std::make_unique<TDocument>();
    TExportPlan plan;

    explicit TShownDocument(std::vector<TModelLayer> layers) : models(std::move(layers)) {
        TTestDocument psd;
        for (const TModelLayer& model : models)
            psd.layers.push_back(model.layer);
        const std::string path = dir / "shown.psd";
        test::WriteFileBytes(path, test::WritePsd(psd));
        const TLoadResult loaded = LoadDocument(*document, path, {.Pixels = TPixels::OnDemand});
        EXPECT_EQ(loaded.Outcome, TLoadOutcome::Loaded);
        plan = PlanExport(*document, {.AsShown = true});
    }
    const TPSDLayerRecord& Record(int r) const { return document->Layers[r]; }
    TLayerExport Verdict(int r) const { return LayerExport(*document, Record(r), plan.Options); }
};

// Every sample of rows, interleaved, read in parts of three rows.
TBytes Samples(const TPixelRows& rows) {
    return test::RowSamples(rows, 3);
}

// Checks record r's planned PNG against the hand computation: colour as stored, alpha as the
// rule gives it, RGBA exactly when some alpha is below 255.
void ExpectShown(const TShownDocument& shown, int r) {
    SCOPED_TRACE("record " + std::to_string(r));
    const TPlannedPng* png = shown.plan.Find(r);
    ASSERT_NE(png, nullptr);
    const TPixelRows& rows = *shown.plan.Rows[static_cast<std::size_t>(png - shown.plan.Pngs.data())];
    const TTestLayer& layer = shown.models[static_cast<std::size_t>(r - 1)].layer;
    bool below = false;
    std::vector<unsigned> alpha;
    for (std::int64_t y = layer.top; y < layer.bottom; ++y)
        for (std::int64_t x = layer.left; x < layer.right; ++x) {
            alpha.push_back(ShownAlpha(shown.models, r, x, y));
            below = below || alpha.back() < 255;
        }
    ASSERT_EQ(png->Format.Alpha, below);
    ASSERT_EQ(rows.Format(), png->Format);
    const TBytes samples = Samples(rows);
    const unsigned channels = below ? 4 : 3;
    ASSERT_EQ(samples.size(), alpha.size() * channels);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        for (std::int16_t k = 0; k < 3; ++k) {
            const test::TTestChannel* colour = Channel(layer, k);
            ASSERT_EQ(samples[i * channels + k], colour ? colour->samples[i] : 0) << "pixel " << i;
        }
        if (below) {
            ASSERT_EQ(samples[i * channels + 3], alpha[i]) << "pixel " << i;
        }
    }
}

TModelLayer Solid(const std::string& name, std::int32_t left, std::int32_t top, std::uint32_t width,
                  std::uint32_t height, std::optional<std::uint8_t> alpha = std::nullopt) {
    TModelLayer model{TTestLayer::Solid(name, left, top, width, height, 10, 20, 30, alpha), {}, {}, 0};
    // Colour ramps, so that colour samples are checked one by one.
    for (auto& channel : model.layer.channels)
        if (channel.id >= 0) channel.samples = Ramp(channel.samples.size(), 40u * channel.id + 1, 3);
    return model;
}

TModelLayer Hidden(TModelLayer model) {
    model.layer = test::Hidden(model.layer);
    return model;
}

TModelLayer WithAlphaRamp(TModelLayer model, unsigned start, unsigned step) {
    for (auto& channel : model.layer.channels)
        if (channel.id == -1) channel.samples = Ramp(channel.samples.size(), start, step);
    return model;
}

TEST(ShownRowsTest, MasksWithTheirPlacesDefaultColoursDensitiesAndSwitches) {
    std::vector<TModelLayer> layers;
    // 1: soft alpha, a mask reaching past its top left corner, white outside.
    layers.push_back(WithAlphaRamp(Solid("reaching", 2, 3, 6, 5, 0), 0, 9));
    AddMask(layers.back(), {1, 0, 6, 5, 255, 0}, Ramp(25, 7, 11));
    // 2: no alpha of its own, a mask inside it, black outside: it gains alpha.
    layers.push_back(Solid("gains alpha", 0, 0, 4, 4));
    AddMask(layers.back(), {1, 1, 3, 3, 0, 0}, {255, 128, 64, 1});
    // 3: a disabled mask changes nothing.
    layers.push_back(Solid("disabled", 0, 0, 3, 3));
    AddMask(layers.back(), {0, 0, 3, 3, 0, 2}, TBytes(9, 0));
    // 4: a pixel mask (-3) and a rasterised vector mask (-2), each with its density.
    layers.push_back(WithAlphaRamp(Solid("both", 5, 5, 5, 4, 0), 30, 13));
    AddMask(layers.back(), {4, 4, 8, 9, 0, 8}, Ramp(20, 200, 7), TTestMask{5, 6, 9, 10, 255, 0},
            Ramp(16, 3, 17), {.userDensity = 64, .vectorDensity = 128});
    // 5: one mask with the pixel mask's density, applied to its default colour too.
    layers.push_back(Solid("density", 0, 0, 5, 2));
    AddMask(layers.back(), {0, 1, 2, 4, 0, 0}, Ramp(6, 0, 50), std::nullopt, {}, {.userDensity = 100});
    // 6: fill opacity on soft alpha.
    layers.push_back(WithAlphaRamp(Solid("fill", 1, 1, 3, 3, 0), 100, 20));
    layers.back().layer.blocks.push_back(test::FillOpacityBlock(128));
    // 7: soft alpha and nothing else: kept as it is.
    layers.push_back(WithAlphaRamp(Solid("soft", 0, 0, 4, 2, 0), 4, 30));
    // 8: an alpha of 255 throughout and a white mask: opaque, written without alpha.
    layers.push_back(Solid("opaque", 0, 0, 3, 2, 255));
    AddMask(layers.back(), {0, 0, 3, 2, 255, 0}, TBytes(6, 255));
    // 9: a mask of no samples, black everywhere.
    layers.push_back(Solid("all hidden", 0, 0, 2, 2));
    AddMask(layers.back(), {0, 0, 0, 0, 0, 0}, {});

    const TShownDocument shown(layers);
    ASSERT_EQ(shown.plan.Pngs.size(), layers.size());
    for (int r = 1; r <= static_cast<int>(layers.size()); ++r)
        ExpectShown(shown, r);
    EXPECT_TRUE(shown.plan.Find(2)->IsTransparent());
    EXPECT_FALSE(shown.plan.Find(3)->IsTransparent());
    EXPECT_TRUE(shown.plan.Find(7)->IsTransparent()) << "soft transparency is kept";
    EXPECT_FALSE(shown.plan.Find(8)->IsTransparent());

    // Without the option: the stored pixels and the old alpha decision.
    const TExportPlan stored = PlanExport(*shown.document);
    EXPECT_FALSE(stored.Find(2)->IsTransparent());
    EXPECT_FALSE(stored.Find(7)->IsTransparent()) << "no pixel is fully transparent";
    EXPECT_TRUE(stored.Find(1)->IsTransparent());
    for (const TPlannedPng& png : stored.Pngs)
        EXPECT_EQ(png.Alpha, shown.Record(png.Layer).Opacity);
}

TEST(ShownRowsTest, GroupsHideTheirMembersAndFadeAndMaskThemInnermostFirst) {
    std::vector<TModelLayer> layers;
    layers.push_back(Solid("bottom", 0, 0, 4, 4));                      // 1
    layers.push_back({TTestLayer::GroupEnd(), {}, {8}, 0});             // 2: A's closing marker
    layers.push_back(WithAlphaRamp(Solid("a1", 0, 0, 6, 6, 0), 80, 5)); // 3
    layers.back().groups = {8};
    layers.push_back({TTestLayer::GroupEnd(), {}, {6, 8}, 0}); // 4: B's closing marker
    layers.push_back(Solid("b1", 1, 1, 5, 5));                 // 5
    layers.back().groups = {6, 8};
    layers.back().layer.opacity = 200;
    TModelLayer groupB{TTestLayer::GroupFolder("B"), {}, {8}, 0}; // 6
    groupB.layer.opacity = 128;
    AddMask(groupB, {0, 0, 4, 4, 255, 0}, Ramp(16, 255, 241)); // its own rectangle, not its members'
    layers.push_back(groupB);
    layers.push_back(Solid("a2", 0, 0, 2, 2)); // 7
    layers.back().groups = {8};
    TModelLayer groupA{TTestLayer::GroupFolder("A"), {}, {}, 0}; // 8
    groupA.layer.opacity = 100;
    AddMask(groupA, {2, 0, 7, 5, 0, 0}, Ramp(25, 10, 10), TTestMask{0, 0, 6, 6, 255, 0}, Ramp(36, 250, 251),
            {.userDensity = 200});
    layers.push_back(groupA);
    layers.push_back({TTestLayer::GroupEnd(), {}, {11}, 0});             // 9: C's closing marker
    layers.push_back(Solid("c1", 0, 0, 2, 2));                           // 10
    layers.push_back({TTestLayer::GroupFolder("C", 24 | 2), {}, {}, 0}); // 11: hidden
    layers.push_back(Hidden(Solid("hidden", 0, 0, 2, 2)));               // 12

    const TShownDocument shown(layers);
    for (int r : {1, 3, 5, 7})
        ExpectShown(shown, r);
    EXPECT_EQ(shown.Verdict(10), TLayerExport::HiddenGroup);
    EXPECT_EQ(shown.Verdict(12), TLayerExport::Hidden);
    EXPECT_EQ(shown.Verdict(11), TLayerExport::GroupMarker);
    EXPECT_EQ(shown.plan.Pngs.size(), 4u);
    // Alpha=: the layer's opacity, then B's, then A's, each rounded.
    EXPECT_EQ(shown.plan.Find(5)->Alpha, Round(Round(200, 128), 100));
    EXPECT_EQ(shown.plan.Find(3)->Alpha, Round(255, 100));
    EXPECT_EQ(shown.plan.Find(1)->Alpha, 255);
    EXPECT_EQ(shown.plan.Find(5)->From, (std::vector<int>{6, 8}));

    // Without the option the hidden group's member is exported as ever.
    EXPECT_NE(PlanExport(*shown.document).Find(10), nullptr);
}

TEST(ShownRowsTest, ClippedLayersTakeTheirBasesAlphaAndOpacity) {
    std::vector<TModelLayer> layers;
    // 1: the base, soft, masked, smaller than what is clipped to it.
    layers.push_back(WithAlphaRamp(Solid("base", 2, 2, 4, 3, 0), 20, 23));
    layers.back().layer.opacity = 150;
    layers.back().layer.blocks.push_back(test::FillOpacityBlock(10)); // not the clipped layers'
    AddMask(layers.back(), {2, 3, 5, 6, 0, 0}, Ramp(9, 90, 20));
    // 2, 3: clipped to it; the second with a fill opacity of its own.
    layers.push_back(WithAlphaRamp(Solid("clipped", 0, 0, 8, 7, 0), 200, 1));
    layers.back().layer.clipping = 1;
    layers.back().base = 1;
    layers.push_back(Solid("clipped too", 1, 1, 6, 6));
    layers.back().layer.clipping = 1;
    layers.back().layer.blocks.push_back(test::FillOpacityBlock(77));
    layers.back().base = 1;
    // 4: clipping byte 2 is no clipping; 5: a base without alpha; 6: clipped to it.
    layers.push_back(Solid("not clipped", 0, 0, 2, 2));
    layers.back().layer.clipping = 2;
    layers.push_back(Solid("rgb base", 1, 1, 2, 2));
    layers.push_back(Solid("on rgb", 0, 0, 4, 4));
    layers.back().layer.clipping = 1;
    layers.back().base = 5;
    // 7: a hidden base, 8: clipped to it.
    layers.push_back(Hidden(Solid("hidden base", 0, 0, 2, 2)));
    layers.push_back(Solid("under hidden", 0, 0, 2, 2));
    layers.back().layer.clipping = 1;
    // 9-11: a group, 12: clipped to it (not applied); 10: clipped inside its group, lowest there.
    layers.push_back({TTestLayer::GroupEnd(), {}, {11}, 0});
    layers.push_back(Solid("lowest in group", 0, 0, 2, 2));
    layers.back().layer.clipping = 1;
    layers.back().groups = {11};
    layers.push_back({TTestLayer::GroupFolder("G"), {}, {}, 0});
    layers.push_back(Solid("on group", 0, 0, 2, 2));
    layers.back().layer.clipping = 1;

    const TShownDocument shown(layers);
    for (int r : {1, 2, 3, 4, 5, 6, 10, 12})
        ExpectShown(shown, r);
    EXPECT_EQ(shown.Verdict(8), TLayerExport::HiddenBase);
    EXPECT_EQ(shown.plan.Find(2)->Alpha, Round(255, 150));
    EXPECT_EQ(shown.plan.Find(3)->From, (std::vector<int>{1}));
    EXPECT_EQ(shown.plan.Find(12)->Alpha, 255) << "a group base is not applied";
    EXPECT_EQ(ClipBaseOf(*shown.document, shown.Record(12)).Kind, TClipBase::TKind::Group);
    EXPECT_EQ(ClipBaseOf(*shown.document, shown.Record(10)).Kind, TClipBase::TKind::None);
    EXPECT_EQ(ClipBaseOf(*shown.document, shown.Record(4)).Kind, TClipBase::TKind::None);
    EXPECT_EQ(ClipBaseOf(*shown.document, shown.Record(3)).Base, &shown.Record(1))
        << "over another clipped layer";
}

TEST(ShownRowsTest, WarningsSayWhatThePngDoesNotShow) {
    std::vector<TModelLayer> layers;
    const auto with = [&](TModelLayer model, std::vector<test::TTestBlock> blocks) {
        for (auto& block : blocks)
            model.layer.blocks.push_back(std::move(block));
        layers.push_back(std::move(model));
        return static_cast<int>(layers.size());
    };
    const test::TTestBlock effects{"lrFX",
                                   {0, 0, 0, 1, '8', 'B', 'I', 'M', 'c', 'm', 'n', 'S', 0,   0, 0, 7, 0, 0,
                                    0, 0, 1, 0, 0,   '8', 'B', 'I', 'M', 'o', 'g', 'l', 'w', 0, 0, 0, 32}};
    TBytes withGlow = effects.data;
    withGlow[3] = 2;
    TBytes glow(32, 0);
    glow[30] = 1;
    withGlow.insert(withGlow.end(), glow.begin(), glow.end());
    const int base = with(Solid("base", 0, 0, 4, 4), {});
    const int fx = with(Solid("fx", 0, 0, 2, 2), {{"lrFX", withGlow}});
    TModelLayer multiply = Solid("multiply", 0, 0, 2, 2);
    multiply.layer.blendKey = "mul ";
    const int blend = with(multiply, {});
    const int adjustment = with({TTestLayer::GroupEnd("curves"), {}, {}, 0}, {{"curv", {0, 1}}});
    layers.back().layer.blocks.erase(layers.back().layer.blocks.begin()); // a plain record, no divider
    const int fill = with({TTestLayer::GroupEnd("fill"), {}, {}, 0}, {{"SoCo", {}}});
    layers.back().layer.blocks.erase(layers.back().layer.blocks.begin());
    TModelLayer feathered = Solid("feathered", 0, 0, 2, 2);
    AddMask(feathered, {0, 0, 2, 2, 255, 0}, TBytes(4, 255), std::nullopt, {}, {.userFeather = 3.0});
    const int feather = with(feathered, {});
    const int vector = with(Solid("vector", 0, 0, 2, 2), {{"vmsk", {0, 0, 0, 3, 0, 0, 0, 0}}});
    TModelLayer masked = Solid("masked", 0, 0, 2, 2);
    AddMask(masked, {0, 0, 2, 2, 255, 0}, {255, 255, 255, 100});
    const int mask = with(masked, {});
    TModelLayer white = Solid("white mask", 0, 0, 2, 2);
    AddMask(white, {0, 0, 2, 2, 255, 0}, TBytes(4, 255));
    const int whiteMask = with(white, {});
    TModelLayer clippedModel = Solid("clipped", 0, 0, 2, 2);
    clippedModel.layer.clipping = 1;
    const int clipped = with(clippedModel, {});
    const int fillOpacity = with(Solid("fill opacity", 0, 0, 2, 2), {test::FillOpacityBlock(200)});
    TModelLayer ranges = Solid("blend if", 0, 0, 2, 2);
    ranges.layer.blendingRanges = {0, 0, 255, 255, 10, 0, 255, 255};
    const int blendIf = with(ranges, {test::KnockoutBlock(2)});
    const int hidden = with(Hidden(Solid("hidden", 0, 0, 2, 2)), {{"lrFX", withGlow}});
    const int end = with({TTestLayer::GroupEnd(), {}, {}, 0}, {});
    const int inHidden = with(Solid("in hidden", 0, 0, 2, 2), {{"lrFX", withGlow}});
    const int folder = with({TTestLayer::GroupFolder("hidden group", 24 | 2), {}, {}, 0}, {});
    const int onHidden = with(Solid("on hidden group", 0, 0, 2, 2), {});
    layers.back().layer.clipping = 1;
    with({TTestLayer::GroupEnd(), {}, {}, 0}, {});
    with(Solid("darkened", 0, 0, 2, 2), {});
    TModelLayer darken{TTestLayer::GroupFolder("darken"), {}, {}, 0};
    darken.layer.blocks = {test::SectionBlock(1, "dark")};
    const int darkGroup = with(darken, {});
    const int onGroup = with(Solid("on group", 0, 0, 2, 2), {});
    layers.back().layer.clipping = 1;
    (void)end;
    (void)folder;

    const TShownDocument shown(layers);
    const TExportPlan stored = PlanExport(*shown.document);
    using TCodes = std::vector<std::string>;
    const std::map<int, std::pair<TCodes, TCodes>> expected = {
        // record: {without the option, shown as in the document}
        {base, {{}, {}}},
        {fx, {{"effects"}, {"effects"}}},
        {blend, {{"blend-mode"}, {"blend-mode"}}},
        {adjustment, {{"adjustment"}, {"adjustment"}}},
        {fill, {{"fill-layer-without-pixels"}, {"fill-layer-without-pixels"}}},
        {feather, {{"mask-feather"}, {"mask-feather"}}},
        {vector, {{"vector-mask-only"}, {"vector-mask-only"}}},
        {mask, {{"mask"}, {}}},
        {whiteMask, {{}, {}}},
        {clipped, {{"clipping"}, {}}},
        {fillOpacity, {{"fill-opacity"}, {}}},
        {blendIf, {{"knockout", "blend-if"}, {"knockout", "blend-if"}}},
        {hidden, {{}, {}}},
        {inHidden, {{"hidden-group"}, {}}},
        {onHidden, {{}, {}}},
        {onGroup, {{"clipping-to-group"}, {"clipping-to-group"}}},
        {darkGroup, {{"blend-mode"}, {"blend-mode"}}},
    };
    for (const auto& [r, codes] : expected) {
        SCOPED_TRACE(shown.Record(r).Name);
        EXPECT_EQ(LayerWarnings(*shown.document, stored, shown.Record(r)), codes.first);
        EXPECT_EQ(LayerWarnings(*shown.document, shown.plan, shown.Record(r)), codes.second);
    }
}

} // namespace
} // namespace psdkvx
