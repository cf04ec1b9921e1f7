// links: QvScreenBase
// Screen annotation on a 1920 × 1080 board: the filler on an open layer (target ≤ 10 ms) beside
// a plain fill of the same layer, and executing a 100-point freehand command of width 2
// (target ≤ 1 ms) beside a plain copy of the layer.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <cstdlib>
#include <vector>

#include "bench_gbench.h"
#include "bench_report.h"
#include "screen/CScreenPenEngine.h"
#include "screen/ScreenPenCommand.h"

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

QImage Open() {
    QImage img(kW, kH, QImage::Format_RGB32);
    img.fill(0xFF808080u);
    return img;
}

void BM_Filler(benchmark::State& state) {
    QImage board = Open();
    bool red = false;
    for (auto _ : state) {
        // Alternate colours so every pass fills the whole layer.
        CScreenPenEngine::FloodFill(board, QPoint(kW / 2, kH / 2), red ? 0xFFFF0000u : 0xFF0000FFu);
        red = !red;
        benchmark::DoNotOptimize(board.constBits());
    }
}
BENCHMARK(BM_Filler)->Unit(benchmark::kMillisecond);

void BM_PlainFill(benchmark::State& state) {
    QImage board = Open();
    for (auto _ : state) {
        board.fill(0xFF0000FFu);
        benchmark::DoNotOptimize(board.constBits());
    }
}
BENCHMARK(BM_PlainFill)->Unit(benchmark::kMillisecond);

void BM_Freehand100(benchmark::State& state) {
    const QImage picture = Open();
    CScreenPenEngine engine;
    engine.SetBackground(picture, picture.size());
    std::vector<screenpen::PenPoint> points;
    for (int i = 0; i < 100; ++i)
        points.push_back({200 + 12 * (i / 2 + i % 2), 300 + (i % 7) * 9});
    screenpen::PenSettings s;
    s.width = 2;
    const std::vector<BYTE> command = screenpen::EncodeFreehand(s, points);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine.ExecuteCommand(command));
}
BENCHMARK(BM_Freehand100)->Unit(benchmark::kMicrosecond);

void BM_LayerCopy(benchmark::State& state) {
    const QImage picture = Open();
    for (auto _ : state) {
        QImage copy = picture.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}
BENCHMARK(BM_LayerCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchrep::OffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchrep::TimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    std::printf("\n");
    if (times.RealMs("BM_Filler") >= 0 && times.RealMs("BM_PlainFill") >= 0)
        benchrep::Figure(
            "filler on an open 1920 x 1080 layer",
            benchrep::Text("%.3f ms", times.RealMs("BM_Filler")),
            benchrep::Text("a plain fill of the layer %.3f ms", times.RealMs("BM_PlainFill")),
            "<= 10 ms");
    if (times.RealMs("BM_Freehand100") >= 0 && times.RealMs("BM_LayerCopy") >= 0)
        benchrep::Figure("a 100-point freehand command of width 2",
                         benchrep::Text("%.1f us", times.RealMs("BM_Freehand100") * 1000),
                         benchrep::Text("a plain copy of the layer %.1f us",
                                        times.RealMs("BM_LayerCopy") * 1000),
                         "<= 1 ms");
    benchmark::Shutdown();
    return 0;
}
