// The own camera's cast: the synthetic camera's pictures become VIDEO_FRAME messages to the
// caster's group (or one viewer), the queues stay bounded, a ban tells the group, and a stop
// joins every thread.
#include <gtest/gtest.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <functional>

#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "qt_spin.h"
#include "video/CVideoCapture.h"
#include "video/CVideoCaptureWnd.h"
#include "video_fixture.h"

namespace {

using videotest::Bytes;
using videotest::FakeCastTransport;

struct PatternCamera {
    PatternCamera() { ::setenv("QV_CAMERA", "pattern", 1); }
    ~PatternCamera() { ::unsetenv("QV_CAMERA"); }
};

VideoCastSettings Settings(int codec) {
    VideoCastSettings s;
    s.codec = codec;
    s.fps = 15;
    s.width = 176;
    s.height = 144;
    return s;
}

TEST(CaptureWindow, ClassCastSendsFramesToTheOwnGroup) {
    PatternCamera camera;
    for (int codec : {video::kCodecH263, video::kCodecMpeg4, video::kCodecJpeg}) {
        FakeCastTransport net;
        CVideoCaptureWnd wnd(net);
        wnd.SetSettings(Settings(codec));
        ASSERT_TRUE(wnd.StartCastToUsers({7, 11, 12}));
        EXPECT_TRUE(wnd.IsCasting());
        EXPECT_EQ(wnd.Receivers(), (std::vector<DWORD>{11, 12}));  // not myself
        ASSERT_TRUE(net.WaitForSent(3)) << codec;
        for (const auto& [how, m] : net.SentMessages()) {
            EXPECT_EQ(how, 's');  // UDP to the server
            ASSERT_GT(m.size(), 25u);
            EXPECT_EQ(m[2], 0x23);  // relay to a group
            const DWORD target = m[4] | m[5] << 8 | m[6] << 16 | static_cast<DWORD>(m[7]) << 24;
            EXPECT_EQ(target, video::CastGroupId(7));
            auto view = video::ParseVideoFrame(std::span<const BYTE>(m).subspan(20));
            ASSERT_TRUE(view);
            EXPECT_EQ(view->codec, codec);
            EXPECT_EQ(view->width, 176);
            EXPECT_EQ(view->height, 144);
        }
        const auto groups = net.Groups();
        ASSERT_FALSE(groups.empty());
        EXPECT_EQ(groups[0].kind, 'o');
        EXPECT_EQ(groups[0].ids, (std::vector<DWORD>{11, 12}));
        wnd.StopCast();
        EXPECT_FALSE(wnd.IsCasting());
        const auto notices = net.Notices();
        ASSERT_FALSE(notices.empty());
        EXPECT_EQ(notices.back().word, video::kCastEndedWord);
        EXPECT_EQ(net.Groups().back().kind, 'c');
        wnd.CloseDevice(TRUE);
    }
}

TEST(CaptureWindow, BanTellsTheGroupAndBlocksStarts) {
    PatternCamera camera;
    FakeCastTransport net;
    CVideoCaptureWnd wnd(net);
    wnd.SetSettings(Settings(video::kCodecJpeg));
    ASSERT_TRUE(wnd.StartCastViaServer(11));
    wnd.ToggleSuspend();
    EXPECT_TRUE(wnd.IsSuspended());
    EXPECT_FALSE(wnd.IsCasting());
    bool banned = false;
    for (const auto& n : net.Notices())
        banned = banned || (n.word == video::kViewBannedWord && n.group);
    EXPECT_TRUE(banned);
    EXPECT_FALSE(wnd.StartCastViaServer(11));
    EXPECT_FALSE(wnd.StartCastToUsers({11}));
    wnd.ToggleSuspend();
    EXPECT_TRUE(wnd.StartCastViaServer(11));
}

TEST(CaptureWindow, DirectViewerAndVideoLinks) {
    PatternCamera camera;
    {
        FakeCastTransport net;
        CVideoCaptureWnd wnd(net);
        wnd.SetSettings(Settings(video::kCodecJpeg));
        ASSERT_TRUE(wnd.StartCastToUser(11));
        ASSERT_TRUE(net.WaitForSent(1));
        const auto sent = net.SentMessages();
        EXPECT_EQ(sent[0].first, 'd');       // straight to the viewer
        EXPECT_EQ(sent[0].second[2], 0x04);  // direct header: the word itself
    }
    {
        FakeCastTransport net;
        CVideoCaptureWnd wnd(net);
        VideoCastSettings s = Settings(video::kCodecMpeg4);
        s.mediaByUdp = false;  // SendProtocol 0
        wnd.SetSettings(s);
        ASSERT_TRUE(wnd.StartCastToUsers({11}));
        ASSERT_TRUE(net.WaitForSent(2));
        EXPECT_EQ(net.SentMessages()[0].first, 'l');
    }
    {
        FakeCastTransport net;
        net.linksWork = false;
        CVideoCaptureWnd wnd(net);
        VideoCastSettings s = Settings(video::kCodecMpeg4);
        s.mediaByUdp = false;
        wnd.SetSettings(s);
        EXPECT_FALSE(wnd.StartCastToUsers({11}));  // "Failed to connect the server!"
    }
}

TEST(CaptureWindow, CameraResetKeepsEveryCastGoing) {
    // The settings sheet's camera reset: the device closes without ending the cast, reopens
    // with the new size, and the receivers get pictures of that size.
    PatternCamera camera;
    struct Case {
        const char* name;
        std::function<BOOL(CVideoCaptureWnd&)> start;
        char how;
    } cases[] = {
        {"class cast",
         [](CVideoCaptureWnd& w) {
             return w.StartCastToUsers({11, 12});
         },
         's'},
        {"viewer via server", [](CVideoCaptureWnd& w) { return w.StartCastViaServer(11); }, 's'},
        {"direct viewer", [](CVideoCaptureWnd& w) { return w.StartCastToUser(11); }, 'd'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCastTransport net;
        CVideoCaptureWnd wnd(net);
        wnd.SetSettings(Settings(video::kCodecJpeg));
        ASSERT_TRUE(c.start(wnd));
        ASSERT_TRUE(net.WaitForSent(2));
        const auto receivers = wnd.Receivers();
        wnd.CloseDevice(FALSE);
        VideoCastSettings bigger = Settings(video::kCodecJpeg);
        bigger.width = 320;
        bigger.height = 240;
        wnd.SetSettings(bigger);
        const std::size_t before = net.SentMessages().size();
        ASSERT_TRUE(wnd.OpenDevice(TRUE));
        EXPECT_TRUE(wnd.IsCasting());
        EXPECT_EQ(wnd.Receivers(), receivers);
        ASSERT_TRUE(net.WaitForSent(before + 3));
        const auto sent = net.SentMessages();
        const auto& [how, last] = sent.back();
        EXPECT_EQ(how, c.how);
        const std::size_t head = how == 'd' ? 8 : 20;  // direct or relay header
        ASSERT_GT(last.size(), head);
        const auto view = video::ParseVideoFrame(std::span<const BYTE>(last).subspan(head));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->width, 320);
        EXPECT_EQ(view->height, 240);
        wnd.CloseDevice(TRUE);
    }
    // Without a cast the reopened camera only previews.
    FakeCastTransport net;
    CVideoCaptureWnd wnd(net);
    wnd.SetSettings(Settings(video::kCodecJpeg));
    ASSERT_TRUE(wnd.OpenDevice(TRUE));
    qttest::RunFor(300);
    EXPECT_TRUE(net.SentMessages().empty());
    wnd.CloseDevice(TRUE);
}

TEST(CaptureWindow, AClosedCameraShowsTheIdlePicture) {
    PatternCamera camera;
    FakeCastTransport net;
    CVideoCaptureWnd wnd(net);
    wnd.resize(120, 90);
    wnd.SetSettings(Settings(video::kCodecJpeg));
    QImage idle(8, 6, QImage::Format_RGB32);
    idle.fill(QColor(200, 30, 40));
    wnd.SetIdlePicture(idle);
    auto centre = [&] {
        const QImage shot = wnd.grab().toImage();
        return shot.pixel(shot.width() / 2, shot.height() / 2) & 0xFFFFFF;
    };
    const QRgb red = qRgb(200, 30, 40) & 0xFFFFFF;
    EXPECT_EQ(centre(), red);
    ASSERT_TRUE(wnd.OpenDevice(FALSE));
    ASSERT_TRUE(qttest::SpinUntil([&] { return centre() != red; }));
    wnd.CloseDevice(TRUE);
    EXPECT_EQ(centre(), red);  // not the last picture, not black
}

TEST(CaptureWindow, NothingIsCastWithoutReceivers) {
    PatternCamera camera;
    FakeCastTransport net;
    CVideoCaptureWnd wnd(net);
    wnd.SetSettings(Settings(video::kCodecJpeg));
    ASSERT_TRUE(wnd.OpenDevice(FALSE));
    // The preview runs; without a cast nothing goes out.
    qttest::RunFor(400);
    EXPECT_TRUE(net.SentMessages().empty());
    EXPECT_EQ(wnd.GetPreferredSize(), QSize(176, 144));
    wnd.CloseDevice(TRUE);
    EXPECT_EQ(wnd.GetPreferredSize(), QSize(320, 240));
}

TEST(CaptureWindow, FedPicturesOfTheWrongSizeAreIgnored) {
    FakeCastTransport net;
    CVideoCaptureWnd wnd(net);
    wnd.SetSettings(Settings(video::kCodecJpeg));
    Bytes small(100);
    wnd.OnCaptureFrame(small);  // no cast, no device: nothing happens, nothing breaks
    EXPECT_TRUE(net.SentMessages().empty());
}

TEST(CaptureWindow, ToolTipShowsRealRates) {
    // 30 frames and 60,000 bytes in 2 s: 15 fps and 240 kbps.
    EXPECT_EQ(CVideoCaptureWnd::StatsText("Video:Frame:%dfps Flux:%d kbps Size:%d*%d User:%d", 30,
                                          60000, 2000, 176, 144, 2),
              "Video:Frame:15fps Flux:240 kbps Size:176*144 User:2");
}

TEST(Camera, PatternDeviceDeliversWholePicturesAndStopsAtOnce) {
    PatternCamera camera;
    CVideoCapture cap;
    std::atomic<int> frames{0};
    std::atomic<bool> sizeOk{true};
    ASSERT_TRUE(cap.Create(320, 240, 0, [&](std::span<const BYTE> p) {
        sizeOk = sizeOk && p.size() == 320u * 240 * 3;
        ++frames;
    }));
    CVideoCapture second;  // one capture at a time
    EXPECT_FALSE(second.Create(320, 240, 0, [](std::span<const BYTE>) {}));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (frames.load() < 3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(frames.load(), 3);
    EXPECT_TRUE(sizeOk.load());
    const auto t0 = std::chrono::steady_clock::now();
    cap.Destroy();
    // No second-long pause at close.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
    const int after = frames.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(frames.load(), after);  // no callback after Destroy
    EXPECT_TRUE(second.Create(320, 240, 0, [](std::span<const BYTE>) {}));
}

TEST(Camera, NoSuchDeviceIsRefused) {
    ::unsetenv("QV_CAMERA");
    CVideoCapture cap;
    EXPECT_FALSE(cap.Create(176, 144, 57, [](std::span<const BYTE>) {}));
}

}  // namespace
