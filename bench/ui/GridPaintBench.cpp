// How long one full repaint of the visible layer grid takes when the document holds 255
// layers of 4000 x 4000 pixels, and one repaint of the preview pane showing such a layer.
// Thumbnails are scaled from the layer's samples at every paint, so this is the cost a user
// feels while scrolling or resizing.
//
// Only the rows that fit on a large screen get real 4000 x 4000 images (255 of them would
// need 12 GB); the grid paints only the rows it shows, so the others never cost anything.
#include "ui/MainUnit.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace psdkvx;

constexpr std::uint32_t kLayerSize = 4000;
constexpr int kLayersWithImages = 16;

std::unique_ptr<TPNGObject> PatternImage(int seed, bool transparent) {
    auto image = std::make_unique<TPNGObject>(kLayerSize, kLayerSize);
    if (transparent) image->AddAlphaPlane();
    for (std::uint32_t y = 0; y < kLayerSize; ++y) {
        std::uint8_t* colour = image->ColourRow(y);
        for (std::uint32_t x = 0; x < kLayerSize * 3; ++x)
            colour[x] = static_cast<std::uint8_t>(x + y + seed);
        if (std::uint8_t* alpha = image->AlphaRow(y))
            for (std::uint32_t x = 0; x < kLayerSize; ++x)
                alpha[x] = static_cast<std::uint8_t>(x ^ y);
    }
    return image;
}

// A window holding 255 large layers, at the size it has on a 1920 x 1080 screen.
std::unique_ptr<TForm1> bigWindow;

TForm1& BigDocumentWindow() {
    if (!bigWindow)
        bigWindow = [] {
            auto window = std::make_unique<TForm1>(std::make_unique<TScriptedDialogs>());
            window->resize(1920, 1000);
            window->show();
            window->Document.LayerCount = kMaxLayers;
            window->Cells.Rows.assign(1, GridHeadings());
            for (int r = 1; r <= kMaxLayers; ++r) {
                TPSDLayerRecord& record = window->Document.Layers[r];
                record.Name = "Layer_" + std::to_string(r);
                record.Right = record.Bottom = static_cast<std::int32_t>(kLayerSize);
                record.Width = record.Height = kLayerSize;
                record.ChannelCount = r % 2 == 0 ? 4 : 3;
                record.BlendMode = {'n', 'o', 'r', 'm'};
                record.Opacity = 255;
                if (r <= kLayersWithImages) record.Image = PatternImage(r, r % 2 == 0);
                window->Cells.Rows.push_back(GridRowTexts(record, window->Document.Header));
            }
            window->StringGrid1->CellsChanged();
            QApplication::processEvents();
            return window;
        }();
    return *bigWindow;
}

void BM_GridFullRepaint(benchmark::State& state) {
    TForm1& form = BigDocumentWindow();
    for (auto _ : state) {
        QPixmap picture = form.StringGrid1->grab();
        benchmark::DoNotOptimize(picture);
    }
    state.counters["visible_rows"] =
        static_cast<double>(form.StringGrid1->rowAt(form.StringGrid1->viewport()->height()) + 1);
}
BENCHMARK(BM_GridFullRepaint)->Unit(benchmark::kMillisecond);

void BM_PreviewRepaint(benchmark::State& state) {
    TForm1& form = BigDocumentWindow();
    form.StringGrid1->SelectRowByUser(1, 2);
    for (auto _ : state) {
        QPixmap picture = form.Image1->grab();
        benchmark::DoNotOptimize(picture);
    }
}
BENCHMARK(BM_PreviewRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char* argv[]) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bigWindow.reset(); // before the application object goes
    return 0;
}
