// links: QvVideo Qt6::Widgets
// Eight remote 640 × 480 MS-MPEG4 v2 streams at 10 frames a second, decoded, scaled and shown in
// eight video bars (run it under Xvfb: QT_QPA_PLATFORM=xcb): the process's CPU time over wall
// time for a fixed amount of work (target at most 1.0), beside the reference measured in the
// same run: the CPU time of decoding the same frames alone, without showing them.
#include <time.h>

#include <QApplication>
#include <QEventLoop>
#include <QMainWindow>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "bars/CRVideoBar.h"
#include "bench_report.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "video/CVideoPlayWnd.h"

namespace {

// Runs the event loop for 20 ms without spinning (the bench's own CPU stays out of the figure).
void Pump() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

constexpr int kStreams = 8;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFps = 10;
constexpr int kSeconds = 10;
constexpr int kFrames = kFps * kSeconds;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

std::vector<std::vector<BYTE>> EncodeStream() {
    VideoCodecSettings settings;
    settings.keyFrameNum = 50;
    VideoStreamEncoder enc(settings);
    enc.Open(video::kCodecMpeg4, kWidth, kHeight, kFps, 60);
    std::vector<BYTE> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3), out(enc.Bound());
    std::vector<std::vector<BYTE>> bodies;
    for (unsigned n = 0; n < kFrames + 1; ++n) {
        video::I420ToRGB24(video::PatternI420(kWidth, kHeight, n), rgb, kWidth, kHeight);
        const int len = enc.Encode(rgb, out);
        if (n == 0 || len <= 0) continue;  // the black start frame is never sent
        std::vector<BYTE> body;
        video::AppendFrameHead(body, video::kCodecMpeg4, kWidth, kHeight);
        body.insert(body.end(), out.begin(), out.begin() + len);
        bodies.push_back(std::move(body));
    }
    return bodies;
}

}  // namespace

int main(int argc, char** argv) {
    benchrep::OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    const auto bodies = EncodeStream();

    // Reference: decoding the eight streams alone.
    double refCpu = 0;
    {
        const double c0 = CpuSeconds();
        for (int s = 0; s < kStreams; ++s) {
            VideoStreamDecoder dec;
            std::vector<BYTE> picture;
            for (const auto& b : bodies)
                if (auto v = video::ParseVideoFrame(b)) dec.Decode(*v, picture);
        }
        refCpu = CpuSeconds() - c0;
    }

    QMainWindow frame;
    frame.resize(1280, 1000);
    std::vector<std::unique_ptr<CRVideoBar>> bars;
    std::vector<std::unique_ptr<CVideoPlayWnd>> windows;
    for (int s = 0; s < kStreams; ++s) {
        bars.push_back(std::make_unique<CRVideoBar>(&frame));
        bars.back()->setFloating(true);
        bars.back()->setGeometry(10 + (s % 4) * 310, 10 + (s / 4) * 260, 300, 250);
        bars.back()->show();
        windows.push_back(
            std::make_unique<CVideoPlayWnd>(*bars.back(), VideoPlaySettings{}, VideoViewSeams{}));
        windows.back()->SetSource(TRUE, 100 + static_cast<DWORD>(s), 0);
        windows.back()->SetAutoStop(false);
    }
    frame.show();
    QApplication::processEvents();

    // The network side: one thread hands every stream its frame every 100 ms.
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = CpuSeconds();
    std::atomic<bool> fed{false};
    std::thread feeder([&] {
        for (int k = 0; k < static_cast<int>(bodies.size()); ++k) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(k * 1000 / kFps));
            for (int s = 0; s < kStreams; ++s)
                windows[static_cast<std::size_t>(s)]->PutFrame(
                    bodies[static_cast<std::size_t>(k)].data(),
                    static_cast<int>(bodies[static_cast<std::size_t>(k)].size()),
                    100 + static_cast<DWORD>(s));
        }
        fed = true;
    });
    // Fixed work: run until every window has shown every frame (bounded).
    const auto limit = start + std::chrono::seconds(kSeconds * 4);
    auto allShown = [&] {
        for (auto& w : windows)
            if (w->PicturesShown() < bodies.size()) return false;
        return true;
    };
    while ((!fed || !allShown()) && std::chrono::steady_clock::now() < limit)
        Pump();
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = CpuSeconds() - cpu0;
    feeder.join();
    unsigned shown = 0;
    for (auto& w : windows)
        shown += w->PicturesShown();
    windows.clear();
    bars.clear();
    std::printf("video bars: %d streams %dx%d at %d fps, %u of %zu pictures shown in %.2f s\n",
                kStreams, kWidth, kHeight, kFps, shown, bodies.size() * kStreams, wall);
    std::printf(
        "  receiving CPU / wall: %.2f, CPU per picture shown %.2f ms (reference, decoding alone: "
        "%.2f ms per picture) (target CPU / wall <= 1.0)\n",
        cpu / wall, shown ? cpu * 1000 / shown : 0.0, refCpu * 1000 / (bodies.size() * kStreams));
    return 0;
}
