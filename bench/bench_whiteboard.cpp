// links: QvWhiteboard
// Whole-page rendering of mixed objects into the 1200 × 1700 page image (time per page), and
// loading object records as a receiver does (objects per second).
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/ByteWriter.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"

namespace {

constexpr int kPageW = CGraphManager::kPageWidth;
constexpr int kPageH = CGraphManager::kPageHeight;
constexpr int kStrokePoints = 40;

// The mix of a busy lesson page: mostly strokes, then boxes and lines, a few text boxes and
// one picture in a hundred objects.
std::unique_ptr<CGraph> MakeObject(int i, const GraphSettings& settings) {
    const int x = (i * 97) % (kPageW - 200);
    const int y = (i * 193) % (kPageH - 200);
    const int kind = i % 100;
    const DWORD type = kind == 0   ? kGraphPicture
                       : kind < 5  ? kGraphTextBox
                       : kind < 50 ? kGraphPencil
                       : kind < 60 ? kGraphLine
                       : kind < 75 ? kGraphRect
                       : kind < 85 ? kGraphRoundRect
                       : kind < 92 ? kGraphCircle
                                   : kGraphEllipse;
    auto g = CreateGraph(type, settings);
    g->Init(nullptr, 1, static_cast<DWORD>(i), 0, static_cast<COLORREF>(i * 0x10203), 0xFF0000,
            i % 5, 1 + i % 6, (i % 3 == 0) ? 17 : (i % 3 == 1 ? 16 : i % 6),
            DefaultWhiteboardFont(), 0);
    if (type == kGraphPicture) {
        QImage image(120, 90, QImage::Format_RGB32);
        image.fill(qRgb(i % 255, 100, 200));
        static_cast<CGraphPicture*>(g.get())->SetBitmap(image, x, y, FALSE, 0, 0, FALSE);
    } else if (type == kGraphPencil) {
        for (int k = 0; k < kStrokePoints; ++k)
            g->AppendPoint(x + k * 3, y + (k * k) % 50);
    } else {
        g->AppendPoint(x, y);
        g->AppendPoint(x + 40 + i % 150, y + 30 + i % 120);
        if (type == kGraphTextBox)
            static_cast<CTextBoxGraph*>(g.get())->SetTextDirect("The quick brown fox");
    }
    return g;
}

void BM_RenderPage(benchmark::State& state) {
    QTemporaryDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.path().toStdString();
    CGraphManager model(settings);
    model.Init(nullptr, 1, nullptr);
    for (int i = 0; i < state.range(0); ++i)
        model.AddObject(MakeObject(i, settings));
    for (auto _ : state)
        model.RenderPage();
    state.SetLabel("objects per page");
}
BENCHMARK(BM_RenderPage)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_LoadRecords(benchmark::State& state) {
    QTemporaryDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.path().toStdString();
    std::vector<std::pair<DWORD, std::vector<BYTE>>> records;
    for (int i = 1; i < 100; ++i) {  // no picture: its record carries its image once only
        auto g = MakeObject(i, settings);
        ByteWriter out;
        g->Save(out);
        records.emplace_back(g->GetType(), out.Take());
    }
    std::int64_t loaded = 0;
    for (auto _ : state) {
        for (const auto& [type, record] : records) {
            auto g = CreateGraph(type, settings);
            benchmark::DoNotOptimize(
                g->Load(0, nullptr, 1, 2, record.data(), static_cast<int>(record.size())));
        }
        loaded += static_cast<std::int64_t>(records.size());
    }
    state.counters["objects/s"] =
        benchmark::Counter(static_cast<double>(loaded), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoadRecords);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
