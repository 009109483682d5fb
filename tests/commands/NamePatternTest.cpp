// PNG names from a pattern: reading the pattern, the names it makes, the groups it names, and
// the rule that refuses two layers one PNG file.
#include "commands/NamePattern.h"
#include "commands/ExportPlan.h"
#include "commands/NameRules.h"
#include "commands/TestFiles.h"

#include <gtest/gtest.h>

#include <clocale>

namespace psdkvx {
namespace {

using test::TTestDocument;
using test::TTestLayer;

TNamePattern Pattern(const std::string& text) {
    TParsedNamePattern parsed = ParseNamePattern(text);
    EXPECT_TRUE(parsed.Pattern) << text << ": " << parsed.Error;
    return parsed.Pattern.value_or(TNamePattern{});
}

TEST(NamePattern, MistakesAreRefusedWithTheirReason) {
    struct Case {
        const char* pattern;
        const char* why; // a part of the reason given
    } cases[] = {
        {"", "empty"},
        {"{doc}", "none of {name}, {path} and {index}"},
        {"{doc}_{left},{top}_{width}x{height}_{group}", "none of {name}, {path} and {index}"},
        {"{{name}}", "none of {name}, {path} and {index}"}, // braces, not a token
        {"{nmae}", "unknown token {nmae}"},
        {"{Name}", "unknown token {Name}"},
        {"{}", "unknown token {}"},
        {"{name", "is not closed"},
        {"{na{name}", "is not closed"},
        {"a}b{name}", "closes no token"},
        {"{name}}", "closes no token"},
    };
    for (const Case& c : cases) {
        const TParsedNamePattern parsed = ParseNamePattern(c.pattern);
        EXPECT_FALSE(parsed.Pattern) << c.pattern;
        EXPECT_NE(parsed.Error.find(c.why), std::string::npos) << c.pattern << ": " << parsed.Error;
    }
    // Braces pair from the left: "{{" is a brace, then a token.
    EXPECT_TRUE(ParseNamePattern("{{{name}").Pattern);
    EXPECT_TRUE(ParseNamePattern("{name}}}").Pattern);
    EXPECT_TRUE(ParseNamePattern("{index}").Pattern);
    EXPECT_TRUE(ParseNamePattern("{path}").Pattern);
}

TEST(NamePattern, NamesAreMadeFromTheFactsAndCleaned) {
    TNameFacts facts;
    facts.Doc = "my poster";
    facts.Name = "Logo";
    facts.Group = "OK";
    facts.Path = "Buttons-OK-Logo";
    facts.Index = 7;
    facts.Left = -5;
    facts.Top = 30;
    facts.Width = 120;
    facts.Height = 45;
    struct Case {
        const char* pattern;
        const char* name;
    } cases[] = {
        {"{doc}_{name}({left},{top})", "my poster_Logo(-5,30)"}, // the PSD's own name as it stands
        {"{doc}_{path}({left},{top})", "my poster_Buttons-OK-Logo(-5,30)"},
        {"{group}/{name}", "OK_Logo"}, // no folder is made
        {"{index}-{width}x{height}", "7-120x45"},
        {"{{{name}}}", "{Logo}"},
        {"a b:c\\d{name}", "a_b_c_dLogo"},
        {"{name}<>\"|?*", "Logo______"},
        {"{name}\t\x7f", "Logo__"},
        {"{name}.copy", "Logo.copy"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandNamePattern(Pattern(c.pattern), facts), c.name) << c.pattern;

    // What the tokens bring in is cleaned too: a name as the load cleaned it may hold "?".
    facts.Name = "Who?*";
    facts.Group = "";
    EXPECT_EQ(ExpandNamePattern(Pattern("{group}+{name}"), facts), "+Who__");
}

// The document's layers as the plan of an export with the pattern names them.
std::vector<std::string> Listed(const TDocument& document, const std::string& pattern) {
    TExportOptions options;
    options.Names = Pattern(pattern);
    std::vector<std::string> names;
    for (const TPlannedPng& png : PlanExport(document, options).Pngs)
        names.push_back(png.Listed);
    return names;
}

class NamePatternDocumentTest : public ::testing::Test {
  protected:
    test::TLoadedDocument Load(const std::vector<TTestLayer>& layers,
                               const std::string& name = "poster.psd") {
        TTestDocument psd;
        psd.layers = layers;
        return test::LoadTestDocument(dir / name, psd);
    }
    static TTestLayer Layer(const std::string& name, std::int32_t left = 1, std::int32_t top = 2) {
        return TTestLayer::Solid(name, left, top, 3, 2, 10, 20, 30);
    }
    test::TTempDir dir;
};

// The usual pattern gives exactly the names (and paths) of an export without a pattern.
TEST_F(NamePatternDocumentTest, TheUsualPatternGivesTheUsualNames) {
    auto loaded =
        Load({Layer("Paper", 0, 0), Layer("Who?*<>", -5, 7), Layer("a b/c:d\\e"), Layer("Caf\xC3\xA9"),
              Layer(std::string(200, 'x'), 3, -9), TTestLayer::GroupEnd().WithOnePixel(4),
              TTestLayer::GroupFolder("Buttons").WithOnePixel(5), Layer("")},
             "my poster.psd");
    ASSERT_EQ(loaded.result.Outcome, TLoadOutcome::Loaded);
    TExportOptions options;
    options.Names = Pattern("{doc}_{name}({left},{top})");
    const TExportPlan usual = PlanExport(*loaded.document);
    const TExportPlan patterned = PlanExport(*loaded.document, options);
    ASSERT_EQ(patterned.Pngs.size(), 8u);
    ASSERT_EQ(usual.Pngs.size(), patterned.Pngs.size());
    for (std::size_t i = 0; i < usual.Pngs.size(); ++i) {
        EXPECT_EQ(patterned.Pngs[i].Listed, usual.Pngs[i].Listed);
        EXPECT_EQ(patterned.Pngs[i].Path, usual.Pngs[i].Path);
    }
    EXPECT_EQ(patterned.ProjectFile, usual.ProjectFile);
    EXPECT_EQ(usual.Pngs[1].Listed, "my poster_Who____(-5,7).png");
}

// Groups as the section blocks tell: a PSD stores a group as its closing record, its members,
// then its folder record, so the name of a group comes after its members.
TEST_F(NamePatternDocumentTest, PathsAndGroupsFollowTheSections) {
    const TTestLayer end = TTestLayer::GroupEnd();
    struct Case {
        const char* what;
        std::vector<TTestLayer> layers;
        std::vector<std::string> paths;
    } cases[] = {
        {"no groups", {Layer("A"), Layer("B")}, {"A", "B"}},
        {"one group",
         {end, Layer("A"), Layer("B"), TTestLayer::GroupFolder("Buttons"), Layer("C")},
         {"Buttons-A", "Buttons-B", "C"}},
        {"nested groups",
         {end, Layer("A"), end, Layer("B"), TTestLayer::GroupFolder("Inner"), Layer("C"),
          TTestLayer::GroupFolder("Outer"), Layer("D")},
         {"Outer-A", "Outer-Inner-B", "Outer-C", "D"}},
        {"markers with pixels: a folder in the groups around it, a closing record in its own",
         {end.WithOnePixel(1), Layer("A"), TTestLayer::GroupFolder("Box").WithOnePixel(2)},
         {"Box-__Layer_group_", "Box-A", "Box"}},
        {"a closing record without its folder closes nothing", {Layer("A"), end, Layer("B")}, {"A", "B"}},
        {"a folder without its closing record reaches the bottom",
         {Layer("A"), TTestLayer::GroupFolder("Open"), Layer("B")},
         {"Open-A", "B"}},
        {"names as cleaned for a file", {end, Layer("x y"), TTestLayer::GroupFolder("Who?")}, {"Who_-x_y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto loaded = Load(c.layers);
        ASSERT_EQ(loaded.result.Outcome, TLoadOutcome::Loaded);
        std::vector<std::string> expected;
        for (const std::string& path : c.paths)
            expected.push_back(path + ".png");
        EXPECT_EQ(Listed(*loaded.document, "{path}"), expected);
    }
    auto loaded = Load(cases[2].layers);
    EXPECT_EQ(Listed(*loaded.document, "{group}+{name}+{index}"),
              (std::vector<std::string>{"Outer+A+2.png", "Inner+B+4.png", "Outer+C+6.png", "+D+8.png"}));
}

TEST_F(NamePatternDocumentTest, TwoLayersOfOneFileAreRefusedWhateverTheLocale) {
    // Letter case as the user's locale has it plays no part in whether a file system that ignores
    // case takes two names for one file: in the C locale "É" and "é" are still one file there.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "C");
    struct Case {
        const char* what;
        std::vector<TTestLayer> layers;
        const char* pattern;
        std::vector<std::pair<int, int>> clashes; // later layer, earlier layer
    } cases[] = {
        {"letter case", {Layer("Logo"), Layer("LOGO"), Layer("logo")}, "{name}", {{2, 1}, {3, 1}}},
        {"one file name after cleaning", {Layer("a?"), Layer("a*"), Layer("a:")}, "{name}", {{2, 1}, {3, 1}}},
        {"case beyond ASCII", {Layer("\xC3\x89t\xC3\xA9"), Layer("\xC3\xA9T\xC3\x89")}, "{name}", {{2, 1}}},
        {"apart by their place", {Layer("A", 1, 1), Layer("A", 2, 1)}, "{name}({left},{top})", {}},
        {"a hidden layer of the same name shares no file",
         {Layer("A"), test::Hidden(Layer("A"))},
         "{name}",
         {}},
        {"groups keep them apart",
         {TTestLayer::GroupEnd(), Layer("Shadow"), TTestLayer::GroupFolder("OK"), TTestLayer::GroupEnd(),
          Layer("Shadow"), TTestLayer::GroupFolder("Cancel")},
         "{path}",
         {}},
        {"but not without them",
         {TTestLayer::GroupEnd(), Layer("Shadow"), TTestLayer::GroupFolder("OK"), TTestLayer::GroupEnd(),
          Layer("Shadow"), TTestLayer::GroupFolder("Cancel")},
         "{name}",
         {{5, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto loaded = Load(c.layers);
        ASSERT_EQ(loaded.result.Outcome, TLoadOutcome::Loaded);
        TExportOptions options;
        options.Names = Pattern(c.pattern);
        std::vector<std::pair<int, int>> clashes;
        for (const TPngNameClash& clash : PngNameClashes(PlanExport(*loaded.document, options)))
            clashes.emplace_back(clash.Layer, clash.Earlier);
        EXPECT_EQ(clashes, c.clashes);
    }
    std::setlocale(LC_ALL, locale.c_str());
}

} // namespace
} // namespace psdkvx
