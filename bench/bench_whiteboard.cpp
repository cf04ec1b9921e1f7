// links: QvWhiteboard
// Whole-page rendering of mixed objects into the 1200 × 1700 page image (time per page), the
// changes a page takes piece by piece on a 1000-object page (a received object added, a move's
// press, step and release, a received delete), and loading object records as a receiver does
// (objects per second). Targets: whole page <= 5 ms; each change <= 1 ms. The reference of
// the same run: filling the page image with its colour, the floor of any whole rendering. A
// whole page is drawn in bands on one thread per core (at most CGraphManager::
// kMaxRenderThreads, shown as "threads"); BM_RenderPageOneThread draws the same page on the
// calling thread alone, as a one-core machine does.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "base/ByteWriter.h"
#include "bench_gbench.h"
#include "bench_report.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/GraphRecord.h"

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

// Whole renderings of a page of state.range(0) objects; threads 0: as many as the model takes.
void RenderWholePages(benchmark::State& state, int threads) {
    QTemporaryDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.path().toStdString();
    CGraphManager model(settings);
    model.Init(nullptr, 1, nullptr);
    if (threads > 0) model.SetRenderThreads(threads);
    for (int i = 0; i < state.range(0); ++i)
        model.AddObject(MakeObject(i, settings));
    for (auto _ : state)
        model.RenderPage();
    state.SetLabel("objects per page");
}

void BM_RenderPage(benchmark::State& state) {
    RenderWholePages(state, 0);
    state.counters["threads"] = static_cast<double>(
        std::clamp(QThread::idealThreadCount(), 1, CGraphManager::kMaxRenderThreads));
}
BENCHMARK(BM_RenderPage)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same page drawn on the calling thread alone.
void BM_RenderPageOneThread(benchmark::State& state) {
    RenderWholePages(state, 1);
}
BENCHMARK(BM_RenderPageOneThread)->Arg(1000)->Unit(benchmark::kMillisecond);

// Filling the page image alone: what no whole rendering can beat.
void BM_Reference_FillPage(benchmark::State& state) {
    QImage page(kPageW, kPageH, QImage::Format_RGB32);
    for (auto _ : state) {
        page.fill(Qt::white);
        benchmark::DoNotOptimize(page.constBits());
    }
}
BENCHMARK(BM_Reference_FillPage)->Unit(benchmark::kMillisecond);

// The first draw of a received 1000-object page: the objects arrive as records while the
// board is hidden (each made from its record, nothing kept of any drawing), then the board is
// shown and the page drawn whole. threads 0: as many as the model takes. Target <= 10 ms.
// CPU time of every thread of the process, and what a first draw took of it (the last run's
// mean): beside the wall time, it tells the drawing's own cost from the machine's load.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
double firstDrawCpu = -1;
double firstDrawCpuOneThread = -1;

void FirstDraws(benchmark::State& state, int threads) {
    double allThreadsCpuMs = 0;
    int draws = 0;
    QTemporaryDir dir;
    GraphSettings settings;
    settings.receiveDir = dir.path().toStdString();
    std::vector<std::vector<BYTE>> records;
    for (int i = 0; i < 1000; ++i) {
        auto g = MakeObject(i, settings);
        records.push_back(BuildObjectRecord(0, *g));
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<CGraphManager>(settings);
        model->Init(nullptr, 1, nullptr);
        if (threads > 0) model->SetRenderThreads(threads);
        model->SetShown(false);
        for (const auto& r : records)
            model->ApplyRecord(r.data(), static_cast<int>(r.size()), 2);
        state.ResumeTiming();
        const double cpuBefore = ProcessCpuMs();
        model->SetShown(true);
        const double cpuUsed = ProcessCpuMs() - cpuBefore;
        state.PauseTiming();
        allThreadsCpuMs += cpuUsed;
        ++draws;
        model.reset();
        state.ResumeTiming();
    }
    (threads == 1 ? firstDrawCpuOneThread : firstDrawCpu) = allThreadsCpuMs / std::max(draws, 1);
}

void BM_FirstDraw(benchmark::State& state) {
    FirstDraws(state, 0);
    state.counters["threads"] = static_cast<double>(
        std::clamp(QThread::idealThreadCount(), 1, CGraphManager::kMaxRenderThreads));
}
BENCHMARK(BM_FirstDraw)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FirstDrawOneThread(benchmark::State& state) {
    FirstDraws(state, 1);
}
BENCHMARK(BM_FirstDrawOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 1000-object page, drawn once, as a receiver has it.
struct BusyPage {
    BusyPage() {
        settings.receiveDir = dir.path().toStdString();
        model = std::make_unique<CGraphManager>(settings);
        model->Init(nullptr, 1, nullptr);
        for (int i = 0; i < 1000; ++i)
            model->AddObject(MakeObject(i, settings));
        model->RenderPage();
    }
    std::vector<BYTE> RecordOf(CGraph& g) { return BuildObjectRecord(0, g); }
    void Apply(const std::vector<BYTE>& r) {
        model->ApplyRecord(r.data(), static_cast<int>(r.size()), 2);
    }
    QTemporaryDir dir;
    GraphSettings settings;
    std::unique_ptr<CGraphManager> model;
};

// A received object added to the page and drawn (then taken away again, outside the timing).
void BM_AddObject(benchmark::State& state) {
    BusyPage page;
    auto stroke = MakeObject(7, page.settings);  // a wide stroke
    stroke->Init(nullptr, 2, 1, 0, 0x3344AA, 0, 0, 4, 16, DefaultWhiteboardFont(), 0);
    for (int k = 0; k < kStrokePoints; ++k)
        stroke->AppendPoint(500 + k * 3, 800 + (k * k) % 50);
    const auto add = page.RecordOf(*stroke);
    const std::pair<DWORD, DWORD> ids{2, 1};
    const auto del = BuildDeleteRecord(0, std::span(&ids, 1));
    for (auto _ : state) {
        page.Apply(add);
        state.PauseTiming();
        page.Apply(del);
        page.model->ReapDiscarded();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_AddObject)->Unit(benchmark::kMicrosecond);

// A move with the Object tool of an object in the middle of the stack: press, one step,
// release (each timed alone).
void BM_Move(benchmark::State& state) {
    BusyPage page;
    page.model->tool = CGraphManager::kToolObject;
    CGraph* target = page.model->ObjectAt(510);
    const GraphRect b = target->Bounds();
    int x = (b.left + b.right) / 2;
    int y = (b.top + b.bottom) / 2;
    const int phase = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // A press that picks the object itself: it is the newest under the point.
        page.model->SetCurrentObject(target);
        target->SetFlags(kFlagSelected);
        if (phase == 0) state.ResumeTiming();
        page.model->OnLButtonDown(nullptr, 0, x, y);
        if (phase == 0) state.PauseTiming();
        if (phase == 1) state.ResumeTiming();
        page.model->OnMouseMove(nullptr, 0, x + 5, y + 3);
        if (phase == 1) state.PauseTiming();
        if (phase == 2) state.ResumeTiming();
        page.model->OnLButtonUp(nullptr, 0, x + 5, y + 3);
        if (phase == 2) state.PauseTiming();
        x += 5;
        y += 3;
        if (x > 1000 || y > 1500) x -= 400, y -= 300;
        state.ResumeTiming();
    }
    state.SetLabel(phase == 0 ? "press" : phase == 1 ? "step" : "release");
}
BENCHMARK(BM_Move)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// A received delete of an object in the middle of the stack (put back outside the timing).
void BM_Delete(benchmark::State& state) {
    BusyPage page;
    CGraph* target = page.model->ObjectAt(510);
    const auto back = page.RecordOf(*target);
    const std::pair<DWORD, DWORD> ids{target->GetId1(), target->GetId2()};
    const auto del = BuildDeleteRecord(0, std::span(&ids, 1));
    for (auto _ : state) {
        page.Apply(del);
        state.PauseTiming();
        page.model->ReapDiscarded();
        page.Apply(back);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Delete)->Unit(benchmark::kMicrosecond);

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
    benchrep::OffscreenWithoutDisplay();
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchrep::TimesReporter times;
    benchmark::RunSpecifiedBenchmarks(&times);
    const double fill = times.RealMs("BM_Reference_FillPage");
    const std::string reference = benchrep::Text("filling the page image %.3f ms", fill);
    const int threads =
        std::clamp(QThread::idealThreadCount(), 1, CGraphManager::kMaxRenderThreads);
    const auto figure = [&](const char* what, const char* run, const char* target,
                            double allThreadsCpu = -1) {
        if (times.RealMs(run) < 0) return;
        const std::string all =
            allThreadsCpu < 0 ? "" : benchrep::Text(", of all threads %.3f ms", allThreadsCpu);
        benchrep::Figure(what,
                         benchrep::Text("%.3f ms (CPU of the calling thread %.3f ms%s)",
                                        times.RealMs(run), times.CpuMs(run), all.c_str()),
                         reference, target);
    };
    std::printf("\n");
    figure(benchrep::Text("whole 1000-object page, kept drawings, %d threads", threads).c_str(),
           "BM_RenderPage/1000", "<= 5 ms");
    figure("whole 1000-object page, kept drawings, one thread", "BM_RenderPageOneThread/1000",
           "<= 5 ms");
    figure(benchrep::Text("first draw of a received 1000-object page, nothing kept, %d threads",
                          threads)
               .c_str(),
           "BM_FirstDraw/real_time", "<= 10 ms", firstDrawCpu);
    figure("first draw of a received 1000-object page, nothing kept, one thread",
           "BM_FirstDrawOneThread/real_time", "<= 10 ms", firstDrawCpuOneThread);
    figure("received object added and drawn on a 1000-object page", "BM_AddObject", "<= 1 ms");
    figure("move: press", "BM_Move/0", "<= 1 ms");
    figure("move: step", "BM_Move/1", "<= 1 ms");
    figure("move: release", "BM_Move/2", "<= 1 ms");
    figure("received delete on a 1000-object page", "BM_Delete", "<= 1 ms");
    benchmark::Shutdown();
    return 0;
}
