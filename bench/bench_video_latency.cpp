// links: QvVideo Qt6::Widgets
// Capture to bar between two ends on loopback: the synthetic camera at 320 × 240, cast at 10
// frames a second by UDP over loopback to a play window on a video bar, 300 camera frames per
// codec. Prints per codec the latency from capture to the picture drawn (p50, target at most
// 2.5 × the measured frame interval, since the pacing holds about two frames), the latency
// outside the play queue (p99, target at most 0.3 × the interval) and the bytes per second.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "bars/CRVideoBar.h"
#include "bench_report.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "video/CVideoCaptureWnd.h"
#include "video/CVideoPlayWnd.h"
#include "video/VideoCastTransport.h"

namespace {

// Runs the event loop for 20 ms without spinning (the bench's own CPU stays out of the figure).
void Pump() {
    QEventLoop loop;
    QTimer::singleShot(20, &loop, &QEventLoop::quit);
    loop.exec();
}

using Clock = std::chrono::steady_clock;
constexpr unsigned kCameraFrames = 300;
constexpr DWORD kCaster = 7;

// The caster's way out: UDP to a loopback port.
class LoopbackTransport : public VideoCastTransport {
  public:
    explicit LoopbackTransport(unsigned short port) : port_(port) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    }
    ~LoopbackTransport() override { ::close(fd_); }
    DWORD MyId() const override { return kCaster; }
    bool ConnectLinks(DWORD, WORD) override { return false; }
    void CloseLinks() override {}
    void OpenGroup(DWORD, const std::vector<DWORD>&) override {}
    void AddGroupMembers(DWORD, const std::vector<DWORD>&) override {}
    void RemoveGroupMembers(DWORD, const std::vector<DWORD>&) override {}
    void CloseGroup(DWORD) override {}
    void NotifyMember(DWORD, COMMAND_WORD) override {}
    void NotifyGroup(DWORD, COMMAND_WORD) override {}
    bool AddUdpPeer(DWORD, DWORD*, WORD*) override { return false; }
    void RemoveUdpPeer(DWORD) override {}
    bool SendOnLinks(std::span<const BYTE>) override { return false; }
    void SendUdpToServer(std::span<const BYTE> m, int) override {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port_);
        ::sendto(fd_, m.data(), m.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        bytes_ += m.size();
    }
    void SendUdp(DWORD, WORD, std::span<const BYTE>, int) override {}
    void Record(std::span<const BYTE>) override {}
    unsigned long long Bytes() const { return bytes_.load(); }

  private:
    int fd_;
    unsigned short port_;
    std::atomic<unsigned long long> bytes_{0};
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * (v.size() - 1) + 0.5))];
}

void RunCodec(int codec, const char* name) {
    // The receiving end: a UDP socket whose thread hands frames to the play window.
    const int rx = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(rx, reinterpret_cast<sockaddr*>(&a), &len);
    timeval tv{0, 200000};
    ::setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    int big = 4 << 20;
    ::setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);

    CRVideoBar bar;
    bar.resize(340, 290);
    bar.show();
    CVideoPlayWnd play(bar, VideoPlaySettings{}, VideoViewSeams{});
    play.SetSource(TRUE, kCaster, 0);
    play.SetAutoStop(false);

    std::mutex lock;
    std::map<int, Clock::time_point> captured;  // frame number → capture time
    std::vector<Clock::time_point> arrivals;    // by arrival order
    std::vector<double> total, outsideQueue;
    unsigned drawnCount = 0;
    play.SetPictureTap([&](std::span<const BYTE> pic, int w, int h, Clock::time_point dequeued) {
        const auto now = Clock::now();
        const int n = video::PatternFrameNumber(video::BgrBottomUpToImage(pic, w, h));
        std::lock_guard<std::mutex> g(lock);
        auto it = captured.find(n);
        if (it != captured.end() && drawnCount < arrivals.size()) {
            total.push_back(std::chrono::duration<double, std::milli>(now - it->second).count());
            const double beforeQueue =
                std::chrono::duration<double, std::milli>(arrivals[drawnCount] - it->second)
                    .count();
            const double afterQueue =
                std::chrono::duration<double, std::milli>(now - dequeued).count();
            outsideQueue.push_back(beforeQueue + afterQueue);
        }
        ++drawnCount;
    });

    std::atomic<bool> stop{false};
    std::thread receiver([&] {
        std::vector<BYTE> buf(70000);
        while (!stop) {
            const ssize_t n = ::recv(rx, buf.data(), buf.size(), 0);
            if (n <= 20) continue;
            {
                std::lock_guard<std::mutex> g(lock);
                arrivals.push_back(Clock::now());
            }
            play.PutFrame(buf.data() + 20, static_cast<int>(n - 20), kCaster);
        }
    });

    LoopbackTransport net(ntohs(a.sin_port));
    std::atomic<unsigned> cameraFrames{0};
    {
        CVideoCaptureWnd cam(net);
        VideoCastSettings s;
        s.codec = codec;
        s.fps = 10;
        s.width = 320;
        s.height = 240;
        s.quality = 60;
        cam.SetSettings(s);
        cam.SetCaptureTap([&](std::span<const BYTE> pic) {
            const auto now = Clock::now();
            const int n = video::PatternFrameNumber(video::BgrBottomUpToImage(pic, 320, 240));
            std::lock_guard<std::mutex> g(lock);
            captured[n] = now;
            ++cameraFrames;
        });
        const auto t0 = Clock::now();
        cam.StartCastToUsers({11});
        while (cameraFrames < kCameraFrames && Clock::now() - t0 < std::chrono::seconds(60))
            Pump();
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        cam.StopCast();
        cam.CloseDevice(TRUE);
        // Let the last frames play out.
        const auto t1 = Clock::now();
        while (Clock::now() - t1 < std::chrono::milliseconds(800))
            Pump();
        stop = true;
        receiver.join();
        ::close(rx);
        std::lock_guard<std::mutex> g(lock);
        const double interval =
            arrivals.size() > 1
                ? std::chrono::duration<double, std::milli>(arrivals.back() - arrivals.front())
                          .count() /
                      static_cast<double>(arrivals.size() - 1)
                : 0;
        std::printf("%-10s sent %zu of %u camera frames, %.0f bytes/s; measured interval %.1f ms\n",
                    name, arrivals.size(), cameraFrames.load(), net.Bytes() / seconds, interval);
        std::printf("           capture to bar p50 %.1f ms = %.2f x interval (target <= 2.5)\n",
                    Percentile(total, 0.5), interval > 0 ? Percentile(total, 0.5) / interval : 0);
        std::printf(
            "           outside the play queue p99 %.1f ms = %.2f x interval "
            "(target <= 0.3)\n",
            Percentile(outsideQueue, 0.99),
            interval > 0 ? Percentile(outsideQueue, 0.99) / interval : 0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QV_CAMERA", "pattern", 1);
    benchrep::OffscreenWithoutDisplay();
    QApplication app(argc, argv);
    RunCodec(video::kCodecH263, "H263+");
    RunCodec(video::kCodecMpeg4, "MPEG4");
    RunCodec(video::kCodecJpeg, "JPEG");
    return 0;
}
