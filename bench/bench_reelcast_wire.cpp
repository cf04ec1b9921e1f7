// links: QvReelcast Qt6::Widgets
// sources: tests/reelcast/media_fixture.cpp
// A teacher's media broadcast of a 1.5 Mbit/s MPEG-1 file for one minute, played by the real
// stream player (sound to a silent device) and fed by the window's feed thread. Figures: the
// bytes on the wire (whole messages, head repeats included) in a steady minute beside the
// file bytes the teacher's own player consumed in that same minute (target: at most 1.15
// times), and how far the bytes handed to the player ran ahead of playback (target: never
// more than two 153600-byte chunks).
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "media_fixture.h"
#include "reelcast/CMpgStreamPlayer.h"
#include "reelcast/CReelcastDlg.h"
#include "reelcast/ReelcastLink.h"
#include "reelcast/ReelcastMessages.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kMeasureSeconds = 60;
constexpr double kSettleSeconds = 4;

class CountingLink : public ReelcastLink {
  public:
    DWORD MyId() const override { return 1; }
    void SendMain(std::span<const BYTE> m) override { bytes += static_cast<long long>(m.size()); }
    void SendStream(std::span<const BYTE> m) override { bytes += static_cast<long long>(m.size()); }
    int BandwidthKbps() const override { return 0; }
    std::atomic<long long> bytes{0};
};

class Silent : public ISoundOutput {
  public:
    bool Open(int, int) override { return open_ = true; }
    bool IsOpen() const override { return open_; }
    int Write(const std::int16_t*, int n) override { return n; }
    void Close() override { open_ = false; }

  private:
    bool open_ = false;
};

void Pump(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    char pattern[] = "/tmp/qv-reelcast-bench-XXXXXX";
    const std::filesystem::path dir = mkdtemp(pattern);
    const auto film = dir / "film.mpg";
    std::printf("writing %.0f s of 1.5 Mbit/s MPEG-1 ...\n", kMeasureSeconds + kSettleSeconds + 20);
    std::fflush(stdout);
    if (!mediatest::WriteMpeg(film, kMeasureSeconds + kSettleSeconds + 20, 1'370'000)) {
        std::printf("could not write the film\n");
        return 1;
    }
    const double fileBits =
        std::filesystem::file_size(film) * 8.0 / (kMeasureSeconds + kSettleSeconds + 20);
    CountingLink link;
    CMpgStreamPlayer* player = nullptr;
    ReelcastEnv env;
    env.sender = true;
    env.link = &link;
    env.makePlayer = [&player] {
        auto p = std::make_unique<CMpgStreamPlayer>([] { return std::make_unique<Silent>(); });
        player = p.get();
        return p;
    };
    {
        CReelcastDlg dlg(std::move(env));
        if (!dlg.StartFile(film.string())) {
            std::printf("could not start\n");
            return 1;
        }
        const auto start = Clock::now();
        long long sent0 = 0, played0 = 0;
        bool measuring = false;
        double maxAheadChunks = 0;
        while (true) {
            Pump(10);
            const double t = std::chrono::duration<double>(Clock::now() - start).count();
            // the bytes handed to the player so far: the head, then every chunk fed
            const long long fed = reelcast::kHeadSize + dlg.ChunksFed() * CReelcastDlg::kChunkBytes;
            const double ahead =
                static_cast<double>(fed - player->BytesConsumed()) / CReelcastDlg::kChunkBytes;
            if (t > 1) maxAheadChunks = std::max(maxAheadChunks, ahead);
            if (!measuring && t >= kSettleSeconds) {
                measuring = true;
                sent0 = link.bytes.load();
                played0 = player->BytesConsumed();
            }
            if (t >= kSettleSeconds + kMeasureSeconds) break;
        }
        const long long sent = link.bytes.load() - sent0;
        const long long played = player->BytesConsumed() - played0;
        std::printf("file: %.2f Mbit/s\n", fileBits / 1e6);
        std::printf(
            "wire bytes in one broadcast minute: %lld, wire / played %.3f (reference, file bytes "
            "played in that minute, same run: %lld) (target wire / played <= 1.15)\n",
            sent, played > 0 ? static_cast<double>(sent) / played : 0.0, played);
        std::printf(
            "bytes given to the player ahead of playback: at most %.2f chunks of 153600 "
            "(target <= 2)\n",
            maxAheadChunks);
        dlg.Close();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
