// The PNG files of a save written on several threads: the same pictures as one thread writes,
// large layers split across threads, and a failing file stopping the save without loss.
#include "commands/PngExport.h"
#include "TestFiles.h"
#include "platform/FileErrors.h"

#include <gtest/gtest.h>

#include <random>
#include <sys/stat.h>

using namespace psdkvx;

namespace {

TPNGObject NoisyImage(std::uint32_t width, std::uint32_t height, bool alpha, unsigned seed) {
    TPNGObject image(width, height);
    if (alpha) image.AddAlphaPlane();
    std::mt19937 random(seed);
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* colour = image.ColourRow(y);
        for (std::uint32_t i = 0; i < width * 3; ++i)
            colour[i] = static_cast<std::uint8_t>((i / 3 + y + random() % 8));
        if (std::uint8_t* a = image.AlphaRow(y))
            for (std::uint32_t x = 0; x < width; ++x)
                a[x] = static_cast<std::uint8_t>(x < 4 ? 0 : 255);
    }
    image.CompressionLevel(1); // the bytes differ by level, the structure does not; keep the test quick
    return image;
}

// A save's plan of these images, the i-th written to paths[i].
TExportPlan PlanOf(const std::vector<TPNGObject>& images, const std::vector<std::string>& paths) {
    TExportPlan plan;
    for (std::size_t i = 0; i < images.size(); ++i) {
        TPlannedPng& png = plan.Pngs.emplace_back();
        png.Layer = static_cast<int>(i) + 1;
        png.Placed = {0, 0, images[i].Width(), images[i].Height()};
        png.Format = images[i].Format();
        png.Path = paths[i];
        plan.Rows.emplace_back(std::shared_ptr<void>(), &images[i]);
    }
    return plan;
}

} // namespace

TEST(PngExport, ParallelFilesDecodeToTheirLayersIncludingASplitLargeLayer) {
    test::TTempDir dir;
    // One layer above the split size among small ones: it is the only large layer left when
    // it starts, so it is deflated in pieces on both threads.
    std::vector<TPNGObject> images;
    images.push_back(NoisyImage(31, 17, false, 1));
    images.push_back(NoisyImage(1200, 1100, true, 2));
    images.push_back(NoisyImage(5, 3, true, 3));
    images.push_back(NoisyImage(64, 64, false, 4));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < images.size(); ++i)
        paths.push_back(dir / ("layer" + std::to_string(i) + ".png"));

    WritePngs(PlanOf(images, paths), {}, 2);

    for (std::size_t i = 0; i < paths.size(); ++i) {
        EXPECT_EQ(test::ComparePngWithImage(paths[i], images[i]), "");
        if (test::HavePngcheck()) {
            EXPECT_EQ(test::Pngcheck(paths[i]), "");
        }
    }
    EXPECT_EQ(test::FolderEntries(dir.Path()).size(), paths.size()) << "no temporary file may stay";
}

TEST(PngExport, AFailingFileStopsTheSaveWithItsErrorAndKeepsTheOldFiles) {
    test::TTempDir dir;
    std::vector<TPNGObject> images;
    for (unsigned i = 0; i < 6; ++i)
        images.push_back(NoisyImage(40 + i, 30, i % 2 == 0, i));
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < images.size(); ++i)
        paths.push_back(dir / ("layer" + std::to_string(i) + ".png"));
    const TExportPlan plan = PlanOf(images, paths);

    // Every file holds an earlier good export; the third is write-protected.
    for (const std::string& path : paths)
        test::WriteText(path, "old " + path);
    ASSERT_EQ(::chmod(paths[2].c_str(), 0444), 0);

    for (unsigned threads : {1u, 2u, 4u}) {
        SCOPED_TRACE(threads);
        try {
            WritePngs(plan, {}, threads);
            FAIL() << "no error";
        } catch (const EFCreateError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot create file " + paths[2]);
        }
        EXPECT_EQ(test::ReadText(paths[2]), "old " + paths[2]);
        // The files before it are the new PNGs, those after it the old files, on any thread count.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (i < 2) {
                EXPECT_EQ(test::ComparePngWithImage(paths[i], images[i]), "");
            } else {
                EXPECT_EQ(test::ReadText(paths[i]), "old " + paths[i]) << i;
            }
        }
        EXPECT_EQ(test::FolderEntries(dir.Path()).size(), paths.size()) << "no temporary file may stay";
        for (std::size_t i = 0; i < 2; ++i)
            test::WriteText(paths[i], "old " + paths[i]);
    }
}
