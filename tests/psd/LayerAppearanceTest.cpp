// What the reader takes from a record beyond its pixels: the layer mask data (records, second
// part, parameters), fill opacity, knockout, a group's blend mode, blending ranges, adjustment
// and fill keys, vector masks, effects switched on or off, and how records nest in groups.
#include "ReaderTestSupport.h"
#include "psd/EffectsBlock.h"
#include "psd/LayerMasks.h"

#include <string>
#include <vector>

namespace psdkvx {
namespace {

using namespace psdkvx::test;

TEST(LayerMasksTest, RecordsSecondPartAndParameters) {
    const TTestMask first{-1, 15, 9, 33, 0, 8};
    const TTestMask real{0, 0, 8, 32, 255, 0};
    struct TCase {
        const char* name;
        TBytes data;
        bool listsReal;
        bool hasReal;
        std::optional<std::uint8_t> user, vector;
        bool feathered;
    } cases[] = {
        {"first record alone, padded to 20", MaskData(first), false, false, {}, {}, false},
        {"second part for a -3 channel", MaskData(first, real), true, true, {}, {}, false},
        {"the same bytes without a -3 channel are no second part",
         MaskData(first, real),
         false,
         false,
         {},
         {},
         false},
        {"densities after the second part", MaskData(first, real, {.userDensity = 64, .vectorDensity = 128}),
         true, true, 64, 128, false},
        {"densities without a second part",
         MaskData(first, std::nullopt, {.userDensity = 5}),
         false,
         false,
         5,
         {},
         false},
        {"a feather", MaskData(first, std::nullopt, {.userFeather = 2.5}), false, false, {}, {}, true},
        {"a feather of 0 is none", MaskData(first, real, {.vectorFeather = 0.0}), true, true, {}, {}, false},
        {"every parameter", MaskData(first, real, {3, 1.0, 4, 0.0}), true, true, 3, 4, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TLayerMasks masks = ReadLayerMasks(c.data, c.listsReal);
        ASSERT_TRUE(masks.First);
        EXPECT_EQ(masks.First->Top, -1);
        EXPECT_EQ(masks.First->Right, 33);
        EXPECT_EQ(masks.First->Width(), 18u);
        EXPECT_EQ(masks.First->Height(), 10u);
        EXPECT_EQ(masks.Real.has_value(), c.hasReal);
        if (c.hasReal) {
            EXPECT_EQ(*masks.Real, (TMaskRecord{0, 0, 8, 32, 255, 0}));
        }
        EXPECT_EQ(masks.UserDensity, c.user);
        EXPECT_EQ(masks.VectorDensity, c.vector);
        EXPECT_EQ(masks.Feathered, c.feathered);
    }
    // With both parts -3 is the pixel mask and -2 the rasterised vector mask; with one, -2 is the
    // pixel mask.
    const TLayerMasks both =
        ReadLayerMasks(MaskData(first, real, {.userDensity = 64, .vectorDensity = 128}), true);
    EXPECT_EQ(both.Use(kChannelUserMask)->Density, 128);
    EXPECT_EQ(both.Use(kChannelRealUserMask)->Density, 64);
    EXPECT_EQ(both.Use(kChannelRealUserMask)->Record.DefaultColour, 255);
    const TLayerMasks one =
        ReadLayerMasks(MaskData(first, std::nullopt, {.userDensity = 64, .vectorDensity = 128}), false);
    EXPECT_EQ(one.Use(kChannelUserMask)->Density, 64);
    EXPECT_FALSE(one.Use(kChannelRealUserMask));
    // Disabled is bit 1 of each part's own flags.
    EXPECT_FALSE(ReadLayerMasks(MaskData({0, 0, 1, 1, 0, 2}), false).First->Enabled());
    EXPECT_TRUE(ReadLayerMasks(MaskData({0, 0, 1, 1, 0, 1}), false).First->Enabled());

    // Data that ends early keeps what it holds and reads nothing beyond.
    TBytes data = MaskData(first, real, {.userDensity = 64, .userFeather = 1.0, .vectorDensity = 128});
    for (std::size_t n = 0; n <= data.size(); ++n) {
        const TLayerMasks cut = ReadLayerMasks(std::span(data).first(n), true);
        EXPECT_EQ(cut.First.has_value(), n >= 18);
        EXPECT_EQ(cut.Real.has_value(), n >= 36);
        EXPECT_EQ(cut.UserDensity.has_value(), n >= 38);
        EXPECT_EQ(cut.VectorDensity.has_value(), n >= 47);
    }
}

TEST(LayerAppearanceTest, BlocksAndRangesOfARecord) {
    TTestDocument document;
    TTestLayer plain = TTestLayer::Solid("plain", 0, 0, 2, 2, 1, 2, 3);
    plain.blendingRanges = {0, 0, 255, 255, 0, 0, 255, 255};
    TTestLayer looks = TTestLayer::Solid("looks", 0, 0, 2, 2, 1, 2, 3);
    looks.blocks = {
        FillOpacityBlock(40), KnockoutBlock(1), {"vmsk", {0, 0, 0, 3, 0, 0, 0, 0}}, {"levl", {1, 2}}};
    looks.blendingRanges = {0, 0, 255, 255, 0, 10, 255, 255};
    TTestLayer shape = TTestLayer::Solid("shape", 0, 0, 2, 2, 1, 2, 3);
    shape.blocks = {
        {"SoCo", {}}, {"vmsk", {0, 0, 0, 3, 0, 0, 0, 4}}, KnockoutBlock(0)}; // its vector mask off
    TTestLayer group = TTestLayer::GroupFolder("g");
    group.blocks = {SectionBlock(1, "mul ")};
    document.layers = {TTestLayer::GroupEnd(), plain, looks, shape, group};
    TTable table = Load(document, true);
    ASSERT_EQ(table.count, 5);

    const TLayerAppearance& p = table[2].Appearance;
    EXPECT_EQ(p.FillOpacity, 255);
    EXPECT_FALSE(p.Knockout || p.BlendIf || p.Adjustment || p.FillLayer || p.VectorMask || p.EffectsOn());
    EXPECT_FALSE(p.Masks.First);

    const TLayerAppearance& l = table[3].Appearance;
    EXPECT_EQ(l.FillOpacity, 40);
    EXPECT_TRUE(l.Knockout);
    EXPECT_TRUE(l.BlendIf);
    EXPECT_TRUE(l.Adjustment);
    EXPECT_TRUE(l.VectorMask);
    EXPECT_FALSE(l.FillLayer);

    const TLayerAppearance& s = table[4].Appearance;
    EXPECT_TRUE(s.FillLayer);
    EXPECT_FALSE(s.VectorMask);
    EXPECT_FALSE(s.Knockout);

    ASSERT_TRUE(table[5].Appearance.SectionBlendMode);
    EXPECT_EQ(std::string(table[5].Appearance.SectionBlendMode->data(), 4), "mul ");
    EXPECT_FALSE(table[1].Appearance.SectionBlendMode); // a closing marker's block holds no mode
}

TEST(SectionNestingTest, EachRecordKnowsTheFolderAroundIt) {
    // File order, bottom first: a group A holding B (nested) and a layer; a layer on top.
    TTestDocument document;
    document.layers = {
        TTestLayer::Solid("bottom", 0, 0, 1, 1, 1, 1, 1), // 1: top level
        TTestLayer::GroupEnd(),                           // 2: A's closing marker, inside A
        TTestLayer::Solid("a1", 0, 0, 1, 1, 1, 1, 1),     // 3: in A
        TTestLayer::GroupEnd(),                           // 4: B's closing marker, inside B
        TTestLayer::Solid("b1", 0, 0, 1, 1, 1, 1, 1),     // 5: in B
        TTestLayer::GroupFolder("B"),                     // 6: B, in A
        TTestLayer::Solid("a2", 0, 0, 1, 1, 1, 1, 1),     // 7: in A
        TTestLayer::GroupFolder("A"),                     // 8: top level
        TTestLayer::GroupEnd("stray"),                    // 9: a closing marker with no folder above
        TTestLayer::Solid("top", 0, 0, 1, 1, 1, 1, 1),    // 10
    };
    TTable table = Load(document, true);
    const int expected[] = {0, 8, 8, 6, 6, 8, 8, 0, 0, 0};
    for (int r = 1; r <= 10; ++r)
        EXPECT_EQ(table[r].EnclosingGroup, expected[r - 1]) << "record " << r;

    // A folder without its closing marker takes in everything below it.
    TTestDocument open;
    open.layers = {TTestLayer::Solid("x", 0, 0, 1, 1, 1, 1, 1), TTestLayer::GroupFolder("F")};
    TTable unclosed = Load(open, true);
    EXPECT_EQ(unclosed[1].EnclosingGroup, 2);
    EXPECT_EQ(unclosed[2].EnclosingGroup, 0);
}

// Descriptor bytes, built as the format has them.
class TDescriptor {
  public:
    TDescriptor& Bool(const std::string& key, bool value) {
        Key(key);
        Chars("bool");
        items_.push_back(value ? 1 : 0);
        ++count_;
        return *this;
    }
    TDescriptor& Double(const std::string& key) {
        Key(key);
        Chars("UntF");
        Chars("#Prc");
        for (int i = 0; i < 8; ++i)
            items_.push_back(0);
        ++count_;
        return *this;
    }
    TDescriptor& Object(const std::string& key, const TDescriptor& inner) {
        Key(key);
        Chars("Objc");
        const TBytes body = inner.Body();
        items_.insert(items_.end(), body.begin(), body.end());
        ++count_;
        return *this;
    }
    TDescriptor& List(const std::string& key, const std::vector<TDescriptor>& objects) {
        Key(key);
        Chars("VlLs");
        U32(static_cast<std::uint32_t>(objects.size()));
        for (const TDescriptor& object : objects) {
            Chars("Objc");
            const TBytes body = object.Body();
            items_.insert(items_.end(), body.begin(), body.end());
        }
        ++count_;
        return *this;
    }
    TDescriptor& Unknown(const std::string& key) {
        Key(key);
        Chars("????");
        ++count_;
        return *this;
    }
    // The body: a name (empty), a class ID, the items.
    TBytes Body() const {
        TDescriptor head;
        head.U32(0); // name of no characters
        head.U32(0); // class ID of four characters
        head.Chars("null");
        head.U32(count_);
        TBytes out = head.items_;
        out.insert(out.end(), items_.begin(), items_.end());
        return out;
    }
    // A whole lfx2 block: its version, the descriptor's version and the body.
    TBytes Block() const {
        TBytes out = {0, 0, 0, 0, 0, 0, 0, 16};
        const TBytes body = Body();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }

  private:
    void U32(std::uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            items_.push_back(static_cast<std::uint8_t>(v >> shift));
    }
    void Chars(const std::string& text) { items_.insert(items_.end(), text.begin(), text.end()); }
    void Key(const std::string& key) {
        U32(key.size() == 4 ? 0 : static_cast<std::uint32_t>(key.size()));
        Chars(key);
    }
    TBytes items_;
    std::uint32_t count_ = 0;
};

TEST(EffectsBlockTest, OnOnlyWhereTheMasterAndSomeEffectAreOn) {
    const auto effect = [](bool on) { return TDescriptor().Bool("enab", on).Double("Opct"); };
    struct TCase {
        const char* name;
        TDescriptor descriptor;
        bool on;
    } cases[] = {
        {"no effect, master on", TDescriptor().Double("Scl ").Bool("masterFXSwitch", true), false},
        {"one effect on", TDescriptor().Bool("masterFXSwitch", true).Object("DrSh", effect(true)), true},
        {"master off", TDescriptor().Bool("masterFXSwitch", false).Object("DrSh", effect(true)), false},
        {"every effect off", TDescriptor().Object("DrSh", effect(false)).Object("OrGl", effect(false)),
         false},
        {"one of a list on", TDescriptor().List("dropShadowMulti", {effect(false), effect(true)}), true},
        {"on but not present",
         TDescriptor().Object("DrSh", TDescriptor().Bool("enab", true).Bool("present", false)), false},
        {"a switch deeper down is no effect",
         TDescriptor().Object("DrSh", TDescriptor().Object("Clr ", effect(true))), false},
        {"an unknown type: taken as on", TDescriptor().Unknown("what").Object("DrSh", effect(false)), true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TBytes block = c.descriptor.Block();
        EXPECT_EQ(DescriptorEffectsEnabled(block), c.on);
        // Cut short anywhere, it cannot be told off: taken as on.
        for (std::size_t n = 0; n < block.size(); ++n)
            ASSERT_TRUE(DescriptorEffectsEnabled(std::span(block).first(n))) << n;
    }

    // lrFX: the common state's visible byte, then each effect's own switch.
    const auto records = [](bool visible, std::uint8_t shadowOn) {
        TBytes out = {0, 0, 0, 2};
        const auto record = [&](const std::string& key, TBytes data) {
            out.insert(out.end(), {'8', 'B', 'I', 'M'});
            out.insert(out.end(), key.begin(), key.end());
            out.insert(out.end(), {0, 0, 0, static_cast<std::uint8_t>(data.size())});
            out.insert(out.end(), data.begin(), data.end());
        };
        record("cmnS", {0, 0, 0, 0, static_cast<std::uint8_t>(visible ? 1 : 0), 0, 0});
        TBytes shadow(51, 0);
        shadow[38] = shadowOn;
        record("dsdw", shadow);
        return out;
    };
    EXPECT_TRUE(RecordEffectsEnabled(records(true, 1)));
    EXPECT_FALSE(RecordEffectsEnabled(records(true, 0)));
    EXPECT_FALSE(RecordEffectsEnabled(records(false, 1)));

    // On a record, lfx2 decides over the lrFX kept beside it.
    TTestDocument document;
    TTestLayer layer = TTestLayer::Solid("fx", 0, 0, 1, 1, 1, 1, 1);
    layer.blocks = {{"lrFX", records(true, 1)}, {"lfx2", TDescriptor().Bool("masterFXSwitch", true).Block()}};
    TTestLayer old = TTestLayer::Solid("old", 0, 0, 1, 1, 1, 1, 1);
    old.blocks = {{"lrFX", records(true, 1)}};
    document.layers = {layer, old};
    TTable table = Load(document, true);
    EXPECT_FALSE(table[1].Appearance.EffectsOn());
    EXPECT_TRUE(table[2].Appearance.EffectsOn());
}

} // namespace
} // namespace psdkvx
