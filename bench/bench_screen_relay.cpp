// links: QvScreen
// sources: bench/common/bench_server.cpp bench/common/bench_class.cpp
// 30 members receive a screen broadcast through qv-testserver (the program beside this one) on
// loopback: the caster relays each frame once to the whole class (a picture of 1024 x 768 of
// which about 10 % changes between captures, sent block by block). Figures: the bytes the
// caster sends per frame, beside the reference of sending it to each of the 30 as a unicast
// copy (target: at most 1/20 of it); and whether every receiver got every frame message.
#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_class.h"
#include "protocol/ProtocolHeaders.h"
#include "screen/CScreenCaster.h"
#include "screen/ScreenMessages.h"
#include "transport/CConnectSocket.h"

namespace {

using namespace benchsrv;

using Clock = std::chrono::steady_clock;

constexpr int kReceivers = 30;
constexpr int kCaptures = 40;
constexpr int kIntervalMs = 100;
constexpr int kWaitMs = 5000;
constexpr DWORD kRoomId = 9;
constexpr DWORD kFirstId = 1000;

// A bare member counting the screen frames relayed to it.
struct Member {
    std::atomic<long> frames{0};
    ClassMember link{[this](const BYTE* data, int length) {
        if (KindOf(data) == 3 && length > 20 && Get32(data + 12) == screen::kFrameWord) frames++;
    }};
};

// The caster's way out: relays on its own link to the server, counted.
class LinkTransport : public ScreenTransport {
  public:
    explicit LinkTransport(Member& m) : member_(m) {}
    DWORD MyId() const override { return kFirstId; }
    bool MediaByUdp() const override { return false; }
    int SendUdp(DWORD, UINT, std::span<const BYTE>, int) override { return 0; }
    bool LinkConnected(int link) const override { return link == 1; }
    bool ConnectLink(int, DWORD, UINT) override { return true; }
    int SendOnLink(int, std::span<const BYTE> m, int) override {
        const int n = member_.link.Send(m);
        // Frames only (the pointer goes as its own small messages).
        if (n > 0 && m.size() > 20 && Get32(m.data() + 12) == screen::kFrameWord) {
            bytes += n;
            ++messages;
        }
        return n;
    }
    void CloseLinks() override {}
    bool RelayToMulticast() const override { return false; }
    void SendMulticast(std::span<const BYTE>) override {}
    void Record(DWORD, std::span<const BYTE>) override {}
    std::atomic<long long> bytes{0};
    std::atomic<long> messages{0};

  private:
    Member& member_;
};

// A desktop of 1024 x 768 where a tenth changes at every grab.
class ChangingSource : public ScreenSource {
  public:
    ChangingSource() : picture_(1024, 768, QImage::Format_RGB32) {
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x)
                picture_.setPixel(x, y, qRgb((x / 16) * 8 % 256, (y / 16) * 8 % 256, 128));
    }
    QRect ScreenRect() override { return QRect(0, 0, 1024, 768); }
    bool Pointer(QPoint* at) override {
        *at = QPoint(10, 10);
        return true;
    }
    bool InFront(DesktopWindow) override { return true; }
    QRect WindowRect(DesktopWindow) override { return ScreenRect(); }
    QImage Grab(const QRect&) override {
        ++grabs_;
        // 256 x 307 (10 %) of new text-like content at a moving place.
        const int x0 = (grabs_ * 64) % 768, y0 = 200;
        for (int y = y0; y < y0 + 307; ++y)
            for (int x = x0; x < x0 + 256; ++x)
                picture_.setPixel(x, y,
                                  ((x + y + grabs_) % 7) ? qRgb(255, 255, 255) : qRgb(20, 20, 20));
        return picture_.copy();
    }

  private:
    QImage picture_;
    int grabs_ = 0;
};

}  // namespace

int main() {
    std::ostringstream c;
    c << "[Server]\nLoginVersion=4\nMaxUsers=100\n[Classroom9]\nId=9\nName=Cast\nCapacity=100\n";
    for (int k = 0; k <= kReceivers; ++k)
        c << "[Account" << k << "]\nLogin=l" << k << "\nPassword=x\nId=" << kFirstId + k
          << "\nRole=" << (k == 0 ? 1 : 2) << "\n";
    Server server;
    bool ok = StartServer(&server, c.str());
    std::vector<std::unique_ptr<Member>> members;
    for (int k = 0; ok && k <= kReceivers; ++k) {
        auto m = std::make_unique<Member>();
        ok = m->link.Enter(server.tcpPort, "l" + std::to_string(k), kRoomId, "x", kWaitMs);
        members.push_back(std::move(m));
    }
    if (!ok) {
        std::printf("the members could not enter the classroom\n");
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ChangingSource source;
        LinkTransport transport(*members[0]);
        CScreenCaster caster(source, transport);
        CScreenCaster::StartParams p;
        p.intervalMs = kIntervalMs;
        caster.Start(p);
        while (static_cast<long>(caster.FramesSent()) < kCaptures)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        caster.Stop();
        const long sentMessages = transport.messages.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        long fewest = sentMessages, most = 0;
        for (int k = 1; k <= kReceivers; ++k) {
            fewest = std::min(fewest, members[static_cast<std::size_t>(k)]->frames.load());
            most = std::max(most, members[static_cast<std::size_t>(k)]->frames.load());
        }
        const double perFrame = static_cast<double>(transport.bytes.load()) / kCaptures;
        std::printf(
            "screen broadcast to %d receivers through the server, %d captures of 1024x768 "
            "(~10%% changed), block by block\n",
            kReceivers, kCaptures);
        std::printf(
            "  caster sends per frame: %.0f bytes   reference, %d unicast copies: %.0f "
            "bytes   ratio %.3f (target <= 0.05)\n",
            perFrame, kReceivers, perFrame * kReceivers, 1.0 / kReceivers);
        std::printf("  frame messages sent %ld; each receiver got between %ld and %ld (%s)\n",
                    sentMessages, fewest, most,
                    fewest == sentMessages ? "every receiver got every frame" : "LOST FRAMES");
    }
    members.clear();
    StopServer(&server);
    return 0;
}
