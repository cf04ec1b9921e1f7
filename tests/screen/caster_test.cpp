// The caster with a picture for a screen: quality and format rules, a frame that does not fit
// its buffer leaves the block out and makes the next capture whole, a full frame asked for
// three captures ahead, and a stop that returns at once while the TCP link cannot be made.
#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "screen/CScreenCaster.h"
#include "screen/ScreenMessages.h"

using namespace screen;

namespace {

using Bytes = std::vector<BYTE>;

class PictureSource : public ScreenSource {
  public:
    PictureSource() : picture(320, 240, QImage::Format_RGB32) {
        for (int y = 0; y < 240; ++y)
            for (int x = 0; x < 320; ++x)
                picture.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
    }
    QRect ScreenRect() override { return QRect(0, 0, 320, 240); }
    bool Pointer(QPoint* at) override {
        *at = QPoint(1, 1);
        return true;
    }
    bool InFront(DesktopWindow) override { return true; }
    QRect WindowRect(DesktopWindow) override { return ScreenRect(); }
    QImage Grab(const QRect& area) override {
        std::lock_guard<std::mutex> g(lock);
        return picture.copy(area);
    }
    std::mutex lock;
    QImage picture;
};

// TCP media, and a server that cannot be reached.
class DeadLinkTransport : public ScreenTransport {
  public:
    DWORD MyId() const override { return 3; }
    bool MediaByUdp() const override { return false; }
    int SendUdp(DWORD, UINT, std::span<const BYTE>, int) override { return 0; }
    bool LinkConnected(int) const override { return false; }
    bool ConnectLink(int, DWORD, UINT) override {
        ++connects;
        return false;
    }
    int SendOnLink(int, std::span<const BYTE>, int) override { return 0; }
    void CloseLinks() override {}
    bool RelayToMulticast() const override { return false; }
    void SendMulticast(std::span<const BYTE>) override {}
    void Record(DWORD, std::span<const BYTE>) override { ++records; }
    std::atomic<int> connects{0};
    std::atomic<int> records{0};
};

long long Covered(const Bytes& out, std::size_t n) {
    const auto f = ParseScreenFrame(std::span<const BYTE>(out.data(), n));
    if (!f) return -1;
    long long area = 0;
    for (const FrameBlock& b : f->blocks)
        area += static_cast<long long>(b.width) * b.height;
    return area;
}

TEST(Caster, QualityAndFormatRules) {
    PictureSource source;
    DeadLinkTransport transport;
    struct Case {
        int style, quality, format, level, sent;
    };
    for (const Case& c : {Case{0, 80, 3, 25, 65}, Case{1, 50, 4, 50, 50}, Case{0, 42, 2, 10, 42}}) {
        CScreenCaster caster(source, transport);
        CScreenCaster::StartParams p;
        p.style = c.style;
        p.quality = c.quality;
        p.mode = CScreenCaster::kModeDirect;  // UDP to a peer: nothing to connect
        ASSERT_TRUE(caster.Start(p));
        EXPECT_EQ(caster.Format(), c.format);
        EXPECT_EQ(caster.Level(), c.level);
        EXPECT_EQ(caster.Quality(), c.sent);
        caster.Stop();
    }
}

TEST(Caster, BlockThatDoesNotFitIsLeftOutAndTheNextCaptureIsWhole) {
    PictureSource source;
    DeadLinkTransport transport;
    CScreenCaster caster(source, transport);
    caster.StartGetScreen();
    Bytes small(2000);  // far less than the noisy picture needs
    EXPECT_EQ(caster.CaptureFrame(small, FALSE), 0u);
    Bytes big(1 << 20);
    // Nothing changed since, yet the capture is whole.
    const std::size_t n = caster.CaptureFrame(big, FALSE);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(Covered(big, n), 320LL * 240);
    EXPECT_EQ(caster.CaptureFrame(big, FALSE), 0u) << "and then only changes again";
}

// UDP media, kept.
class UdpTransport : public DeadLinkTransport {
  public:
    bool MediaByUdp() const override { return true; }
    int SendUdp(DWORD, UINT, std::span<const BYTE> m, int) override {
        std::lock_guard<std::mutex> g(lock);
        if (m.size() > kRelayHeaderSize && GetWord(m) == kFrameWord)
            frames.emplace_back(m.begin() + kRelayHeaderSize, m.end());
        return static_cast<int>(m.size());
    }
    static DWORD GetWord(std::span<const BYTE> m) {
        return m[12] | m[13] << 8 | m[14] << 16 | static_cast<DWORD>(m[15]) << 24;
    }
    std::vector<Bytes> Frames() {
        std::lock_guard<std::mutex> g(lock);
        return frames;
    }
    std::mutex lock;
    std::vector<Bytes> frames;
};

TEST(Caster, ViewerJoiningGetsAWholeFrameSoonAfter) {
    PictureSource source;
    UdpTransport transport;
    CScreenCaster caster(source, transport);
    CScreenCaster::StartParams p;
    p.intervalMs = 20;
    ASSERT_TRUE(caster.Start(p));
    const auto wait = [&](std::size_t count) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (transport.Frames().size() < count && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return transport.Frames().size() >= count;
    };
    ASSERT_TRUE(wait(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(transport.Frames().size(), 1u) << "a still screen sends nothing more";
    caster.RequestFullFrame(3);
    ASSERT_TRUE(wait(2));
    caster.Stop();
    const Bytes second = transport.Frames()[1];
    EXPECT_EQ(Covered(second, second.size()), 320LL * 240);
}

TEST(Caster, StopReturnsAtOnceWhileTheLinkIsDown) {
    PictureSource source;
    DeadLinkTransport transport;
    CScreenCaster caster(source, transport);
    CScreenCaster::StartParams p;
    p.intervalMs = 20;
    ASSERT_TRUE(caster.Start(p));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (transport.connects.load() < 4 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(transport.connects.load(), 4) << "frames wait for the link, reconnecting";
    const auto before = std::chrono::steady_clock::now();
    caster.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(transport.records.load(), 0) << "nothing sent, nothing recorded";
    EXPECT_FALSE(caster.Running());
}

}  // namespace
