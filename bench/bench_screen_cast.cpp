// links: QvScreen ZLIB::ZLIB
// sources: tests/common/x_server_fixture.cpp
// The screen caster on a private 1920 x 1080 X server with desktop-like content (windows,
// text lines, title bars) where 10 % of the screen changes between captures (a scrolling text
// window and a moving window): per capture the grab + change detection + coding time (p50,
// p99; target p99 <= 10 ms) and the bytes of the frame, beside the reference measured in the
// same run: zlib level 1 of the 24-bit pixels of the changed 32 x 32 tiles (target: bytes <=
// that). Then the receiver: decoding and painting that update at 1:1 into the screen window's
// back buffer (p50, p99; target p99 <= 5 ms), beside a plain copy of the same pixels.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_desktop.h"
#include "screen/CScreenCaster.h"
#include "screen/ScreenFrameDecoder.h"
#include "screen/ScreenMessages.h"
#include "screen/X11Desktop.h"
#include "x_server_fixture.h"

// X11 last: its macros clash with Qt's names.
#include <X11/Xlib.h>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFrames = 200;
constexpr int kTile = 32;

class NoTransport : public ScreenTransport {
  public:
    DWORD MyId() const override { return 1; }
    bool MediaByUdp() const override { return true; }
    int SendUdp(DWORD, UINT, std::span<const BYTE>, int) override { return 0; }
    bool LinkConnected(int) const override { return false; }
    bool ConnectLink(int, DWORD, UINT) override { return false; }
    int SendOnLink(int, std::span<const BYTE>, int) override { return 0; }
    void CloseLinks() override {}
    bool RelayToMulticast() const override { return false; }
    void SendMulticast(std::span<const BYTE>) override {}
    void Record(DWORD, std::span<const BYTE>) override {}
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

}  // namespace

int main() {
    const xtest::PrivateXServer x(kWidth, kHeight);
    if (!x.Running()) {
        std::printf("Xvfb cannot be started\n");
        return 0;
    }
    benchdesk::DesktopPainter desk;
    if (!desk.Open()) {
        std::printf("the X server cannot be opened\n");
        return 0;
    }
    desk.Rect(0, 0, kWidth, kHeight, 0x2A6E8E);
    desk.Window_(60, 60, 900, 700, 1);
    desk.Window_(1000, 120, 860, 500, 2);
    desk.Window_(300, 620, 700, 400, 3);
    desk.Sync();

    auto desktop = X11Desktop::Open();
    DesktopScreenSource source(*desktop);
    NoTransport transport;
    CScreenCaster caster(source, transport);
    caster.StartGetScreen();
    std::vector<BYTE> out(32 << 20);
    caster.CaptureFrame(out, FALSE);  // the first, whole capture
    QImage before = desktop->Grab(QRect(0, 0, kWidth, kHeight));

    std::vector<double> captureMs, decodeMs, copyMs, grabMs;
    QImage kept;
    long long bytes = 0, reference = 0;
    QImage back(kWidth + 50, kHeight + 50, QImage::Format_RGB32);
    back.fill(Qt::black);
    for (int f = 0; f < kFrames; ++f) {
        // About 10 % of the screen: the text of a 900 x 200 part scrolls, and a 400 x 150
        // window moves 40 pixels (old and new place).
        desk.TextLines(60, 60 + 200, 900, 180, f + 10);
        const int wx = 1100 + (f % 10) * 40;
        desk.Rect(wx - 40, 700, 440, 170, 0x2A6E8E);
        desk.Window_(wx, 720, 400, 140, f);
        desk.Sync();

        // Reference: the bare grab of the whole screen into a kept image.
        const auto g0 = std::chrono::steady_clock::now();
        desktop->GrabInto(QRect(0, 0, kWidth, kHeight), kept);
        grabMs.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - g0)
                .count());

        const auto t0 = std::chrono::steady_clock::now();
        const std::size_t n = caster.CaptureFrame(out, FALSE);
        const auto t1 = std::chrono::steady_clock::now();
        captureMs.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        bytes += static_cast<long long>(n);

        // Reference: zlib level 1 of the changed tiles' 24-bit pixels.
        const QImage now = desktop->Grab(QRect(0, 0, kWidth, kHeight));
        std::vector<BYTE> changed;
        for (int ty = 0; ty < kHeight; ty += kTile)
            for (int tx = 0; tx < kWidth; tx += kTile) {
                const int w = std::min(kTile, kWidth - tx), h = std::min(kTile, kHeight - ty);
                bool diff = false;
                for (int y = ty; !diff && y < ty + h; ++y)
                    diff =
                        std::memcmp(now.constScanLine(y) + tx * 4, before.constScanLine(y) + tx * 4,
                                    static_cast<std::size_t>(w) * 4) != 0;
                if (!diff) continue;
                for (int y = ty; y < ty + h; ++y) {
                    const QRgb* px = reinterpret_cast<const QRgb*>(now.constScanLine(y)) + tx;
                    for (int i = 0; i < w; ++i) {
                        changed.push_back(static_cast<BYTE>(qBlue(px[i])));
                        changed.push_back(static_cast<BYTE>(qGreen(px[i])));
                        changed.push_back(static_cast<BYTE>(qRed(px[i])));
                    }
                }
            }
        uLongf zlen = compressBound(changed.size());
        std::vector<BYTE> z(zlen);
        compress2(z.data(), &zlen, changed.data(), changed.size(), 1);
        reference += static_cast<long long>(zlen);
        before = now;

        if (n == 0) continue;
        const std::span<const BYTE> body(out.data(), n);
        const auto t2 = std::chrono::steady_clock::now();
        const QRect drawn = screen::DrawScreenFrame(back, body);
        const auto t3 = std::chrono::steady_clock::now();
        decodeMs.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
        // A plain copy of the same pixels, for scale.
        const auto t4 = std::chrono::steady_clock::now();
        for (int y = drawn.top(); y <= drawn.bottom(); ++y)
            std::memcpy(back.scanLine(y) + drawn.left() * 4,
                        now.constScanLine(y) + drawn.left() * 4,
                        static_cast<std::size_t>(drawn.width()) * 4);
        const auto t5 = std::chrono::steady_clock::now();
        copyMs.push_back(std::chrono::duration<double, std::milli>(t5 - t4).count());
    }
    std::printf("screen capture 1920x1080, ~10%% changed, %d captures (%s)\n", kFrames,
                desktop->UsesSharedMemory() ? "MIT-SHM" : "plain image requests");
    std::printf(
        "  grab + detect + code: p50 %.2f ms, p99 %.2f ms (reference, the bare grab of the "
        "screen: p50 %.2f ms, p99 %.2f ms) (target p99 <= 10 ms)\n",
        Percentile(captureMs, 0.5), Percentile(captureMs, 0.99), Percentile(grabMs, 0.5),
        Percentile(grabMs, 0.99));
    double load[1] = {0};
    if (getloadavg(load, 1) == 1)
        std::printf("  machine load average during the run: %.1f\n", load[0]);
    std::printf(
        "  bytes per frame: %lld (reference, zlib-1 of the changed tiles (24-bit): %lld) "
        "ratio %.2f (target <= 1)\n",
        bytes / kFrames, reference / kFrames,
        static_cast<double>(bytes) / std::max(1LL, reference));
    std::printf(
        "  receiver decode + paint 1:1: p50 %.2f ms, p99 %.2f ms (reference, a plain copy of the "
        "area: p50 %.2f ms) (target p99 <= 5 ms)\n",
        Percentile(decodeMs, 0.5), Percentile(decodeMs, 0.99), Percentile(copyMs, 0.5));
    desk.Close();
    desktop.reset();
    return 0;
}
