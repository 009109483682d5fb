// The real fixtures shown as in their documents, checked against a reader of our tests
// (support/ShownAlphaReader.h) that walks the files and decodes their transparency and mask
// channels itself: each PNG planned with the option holds the colour samples of the PNG
// planned without it and the alpha the rule gives, RGBA exactly where some alpha is below
// 255; layers of hidden groups and over hidden bases are left out; Alpha= is the product the
// rule gives. Documents whose names repeat are planned here too (the exporter refuses them).
#include "commands/ExportPlan.h"
#include "commands/LoadCommand.h"
#include "support/PsdWriter.h"
#include "support/ShownAlphaReader.h"

#include "support/RowSamples.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace psdkvx {
namespace {

using TBytes = std::vector<std::uint8_t>;

TBytes Samples(const TPixelRows& rows) {
    return test::RowSamples(rows, 7);
}

TEST(ShownFixturesTest, EveryAlphaAsTheRuleGivesIt) {
    const std::filesystem::path fixtures = PSDKVX_FIXTURES_DIR;
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no PSD fixtures at " << fixtures;
    int documents = 0, changed = 0, leftOut = 0;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        const std::string name = entry.path().filename();
        if (entry.path().extension() != ".psd" || name.rfind("rgb8-", 0) != 0) continue;
        auto document = std::make_unique<TDocument>();
        const TLoadResult loaded =
            LoadDocument(*document, entry.path().string(), {.Pixels = TPixels::OnDemand});
        if (loaded.Outcome != TLoadOutcome::Loaded || document->LayerCount == 0) continue;
        SCOPED_TRACE(name);
        ++documents;
        const test::TModelDocument model =
            test::ReadModelDocument(test::ReadFileBytes(entry.path().string()));
        ASSERT_EQ(model.records.size(), document->LayerCount);
        const TExportPlan stored = PlanExport(*document);
        const TExportPlan shown = PlanExport(*document, {.AsShown = true});
        for (int r = 1; r <= document->LayerCount; ++r) {
            SCOPED_TRACE("record " + std::to_string(r));
            const TPSDLayerRecord& record = document->Layers[r];
            const TPlannedPng* before = stored.Find(r);
            const TPlannedPng* after = shown.Find(r);
            const bool outOfSight = test::ModelInHiddenGroup(model, r) || test::ModelBaseHidden(model, r);
            if (!before || record.IsHidden()) {
                EXPECT_EQ(after, nullptr);
                continue;
            }
            if (outOfSight) {
                EXPECT_EQ(after, nullptr);
                EXPECT_EQ(LayerExport(*document, record, shown.Options), test::ModelInHiddenGroup(model, r)
                                                                             ? TLayerExport::HiddenGroup
                                                                             : TLayerExport::HiddenBase);
                ++leftOut;
                continue;
            }
            ASSERT_NE(after, nullptr);
            EXPECT_EQ(after->Alpha, test::ModelShownOpacity(model, r));
            EXPECT_EQ(after->Placed, before->Placed);
            EXPECT_EQ(after->Listed, before->Listed);
            const TBytes was = Samples(*stored.Rows[static_cast<std::size_t>(before - stored.Pngs.data())]);
            const TBytes now = Samples(*shown.Rows[static_cast<std::size_t>(after - shown.Pngs.data())]);
            const std::vector<std::uint8_t> alpha = test::ModelShownAlpha(model, r);
            bool below = false;
            for (std::uint8_t a : alpha)
                below = below || a < 255;
            ASSERT_EQ(after->IsTransparent(), below);
            const std::size_t wasChannels = before->IsTransparent() ? 4 : 3, nowChannels = below ? 4 : 3;
            ASSERT_EQ(was.size(), alpha.size() * wasChannels);
            ASSERT_EQ(now.size(), alpha.size() * nowChannels);
            bool differs = before->IsTransparent() != below;
            for (std::size_t i = 0; i < alpha.size(); ++i) {
                for (std::size_t k = 0; k < 3; ++k)
                    ASSERT_EQ(now[i * nowChannels + k], was[i * wasChannels + k]) << "colour of pixel " << i;
                if (below) {
                    ASSERT_EQ(now[i * 4 + 3], alpha[i]) << "alpha of pixel " << i;
                    differs = differs || !before->IsTransparent() || was[i * 4 + 3] != alpha[i];
                }
            }
            if (differs) ++changed;
        }
    }
    ASSERT_GT(documents, 0);
    // The fixtures hold masks, soft transparency and a hidden group: the option shows in them.
    EXPECT_GE(changed, 10);
    EXPECT_GT(leftOut, 0);
    std::cout << documents << " documents, " << changed << " PNGs changed, " << leftOut
              << " layers left out\n";
}

} // namespace
} // namespace psdkvx
