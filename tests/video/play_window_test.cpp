// A remote video bar's play window: what PutFrame takes, the pace rules, the voice pacing,
// the frame geometry and the renderer's copy rule, pictures reaching the bar upright, and the
// display modes with injected screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <chrono>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "bars/CRVideoBar.h"
#include "media/CDDrawRenderer.h"
#include "media/VideoFrame.h"
#include "media/VideoImage.h"
#include "media/VideoStreamCodec.h"
#include "qt_spin.h"
#include "video/CVideoPlayWnd.h"

namespace {

using Bytes = std::vector<BYTE>;

Bytes Body(int codec, int w, int h, std::size_t data) {
    Bytes b;
    video::AppendFrameHead(b, codec, w, h);
    b.resize(b.size() + data, 0x22);
    return b;
}

Bytes JpegFrame(int w, int h, unsigned n) {
    const Bytes i420 = video::PatternI420(w, h, n);
    Bytes rgb(static_cast<std::size_t>(w) * h * 3);
    video::I420ToRGB24(i420, rgb, w, h);
    VideoStreamEncoder enc;
    enc.Open(video::kCodecJpeg, w, h, 10, 80);
    Bytes out(enc.Bound());
    const int len = enc.Encode(rgb, out);
    Bytes body;
    video::AppendFrameHead(body, video::kCodecJpeg, w, h);
    body.insert(body.end(), out.begin(), out.begin() + len);
    return body;
}

using qttest::SpinUntil;

struct PlayFixture : testing::Test {
    PlayFixture() {
        bar.resize(240, 200);
        bar.show();
    }
    std::unique_ptr<CVideoPlayWnd> Make(VideoViewSeams seams = {}) {
        return std::make_unique<CVideoPlayWnd>(bar, VideoPlaySettings{}, std::move(seams));
    }
    CRVideoBar bar;
};

TEST_F(PlayFixture, PutFrameTakesOnlyWellFormedFramesOfItsSource) {
    auto wnd = Make();
    EXPECT_FALSE(wnd->PutFrame(Body(1, 176, 144, 10).data(), 15, 5));  // not active
    wnd->SetSource(TRUE, 5, 0);
    struct Case {
        Bytes body;
        DWORD sender;
        bool taken;
    } cases[] = {
        {Body(1, 160, 120, 10), 5, true},
        {Body(1, 159, 120, 10), 5, false},
        {Body(1, 640, 480, 10), 5, true},
        {Body(1, 641, 480, 10), 5, false},
        {Body(1, 176, 144, 0), 5, false},  // the 5-byte head alone
        {Body(6, 176, 144, 10), 5, false},
        {Body(1, 176, 0, 10), 5, false},
        {Body(1, 176, 65535, 10), 5, false},
        {Body(1, 176, 144, video::kMaxBodySize - 5), 5, true},
        {Body(1, 176, 144, video::kMaxBodySize - 4), 5, false},
        {Body(1, 176, 144, 10), 6, false},  // another sender
        {Body(1, 176, 144, 10), CVideoPlayWnd::kAnySender, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wnd->PutFrame(c.body.data(), static_cast<int>(c.body.size()), c.sender) != FALSE,
                  c.taken)
            << c.body.size() << " from " << c.sender;
}

TEST_F(PlayFixture, QueueIsBoundedOldestDropped) {
    auto wnd = Make();
    wnd->SetSource(TRUE, 5, 0);
    wnd->SetZoom(100);
    // Frames the decoder cannot show pile up no further than the bound.
    const Bytes junk = Body(1, 176, 144, 50);
    for (std::size_t i = 0; i < CVideoPlayWnd::kMaxQueuedFrames * 3; ++i)
        wnd->PutFrame(junk.data(), static_cast<int>(junk.size()), 5);
    EXPECT_LE(wnd->QueuedFrames(), static_cast<int>(CVideoPlayWnd::kMaxQueuedFrames));
    wnd->ClearQueue();
    EXPECT_EQ(wnd->QueuedFrames(), 0);
}

TEST(PlayPacing, IntervalAndSleepRules) {
    // 40 queued with RcvBufSize 12: five times / 1.1, then / 3.
    int v = 100;
    for (int i = 0; i < 5; ++i)
        v = static_cast<int>(v / 1.1);
    EXPECT_EQ(CVideoPlayWnd::AdaptInterval(100, 40, 12), static_cast<int>(v / 3.0));
    EXPECT_EQ(CVideoPlayWnd::AdaptInterval(100, 2, 12), static_cast<int>(125 / 1.1));
    EXPECT_EQ(CVideoPlayWnd::PaceSleep(3), 5);
    EXPECT_EQ(CVideoPlayWnd::PaceSleep(250), 0);
    EXPECT_EQ(CVideoPlayWnd::PaceSleep(50), 50);
}

TEST_F(PlayFixture, SetPlayTimeSpreadsTheVoiceQueue) {
    auto wnd = Make();
    wnd->SetPlayTime(900);
    EXPECT_EQ(wnd->PerFrameTime(), 30);
    EXPECT_EQ(wnd->PlayBudget(), 900);
    wnd->SetSource(TRUE, 5, 0);
    const Bytes junk = Body(1, 176, 144, 50);
    // Hold the decoder back: a queue of 10 while it is busy is what counts here, so the
    // rule is checked on the figures after the frames are in.
    for (int i = 0; i < 10; ++i)
        wnd->PutFrame(junk.data(), static_cast<int>(junk.size()), 5);
    const int n = wnd->QueuedFrames();
    wnd->SetPlayTime(900);
    if (n >= 1) {
        EXPECT_EQ(wnd->PerFrameTime(), (2 * 900) / (3 * n));
        EXPECT_EQ(wnd->PlayBudget(), n * ((2 * 900) / (3 * n)));
    }
}

TEST(PlayGeometry, DisplayRectangle) {
    // 100 %: centred; negative offsets when larger than the client.
    EXPECT_EQ(VideoDisplayRect(QSize(200, 160), 176, 144, 100, false), QRect(12, 8, 176, 144));
    EXPECT_EQ(VideoDisplayRect(QSize(200, 160), 352, 288, 100, false), QRect(-76, -64, 352, 288));
    // Fit keeps the proportions.
    EXPECT_EQ(VideoDisplayRect(QSize(400, 400), 320, 240, 100, true), QRect(0, 50, 400, 300));
    // The 800 × 600 cap keeps the proportions too: 640 × 480 doubled becomes 800 × 600.
    EXPECT_EQ(VideoDisplayRect(QSize(1000, 1000), 640, 480, 200, false).size(), QSize(800, 600));
    EXPECT_EQ(VideoDisplayRect(QSize(2000, 500), 352, 288, 300, false).size(), QSize(733, 600));
}

TEST(PlayRenderer, CopyRuleFlipsRowsAndPacks565) {
    // Two rows of one pixel: bottom-up source, top-down surface.
    const BYTE src[6] = {0x10, 0x20, 0x30, 0xFF, 0xFF, 0xFF};  // row 0 (bottom), row 1 (top)
    BYTE d24[6] = {};
    CDDrawRenderer::CopyFrameToSurface(src, d24, CDDrawRenderer::kSource24, 24, 1, 2, 3);
    EXPECT_EQ(d24[0], 0xFF);
    EXPECT_EQ(d24[3], 0x10);
    BYTE d16[4] = {};
    CDDrawRenderer::CopyFrameToSurface(src, d16, CDDrawRenderer::kSource24, 16, 1, 2, 2);
    const WORD bottom = static_cast<WORD>(d16[2] | d16[3] << 8);
    EXPECT_EQ(bottom, (0x10 >> 3) | ((0x20 & 0xFC) << 3) | ((0x30 & 0xF8) << 8));
    BYTE d32[8] = {};
    CDDrawRenderer::CopyFrameToSurface(src, d32, CDDrawRenderer::kSource24, 32, 1, 2, 4);
    EXPECT_EQ(d32[4], 0x10);
    EXPECT_EQ(d32[6], 0x30);
    BYTE untouched[8] = {};
    CDDrawRenderer::CopyFrameToSurface(src, untouched, CDDrawRenderer::kSource16, 32, 1, 2, 4);
    for (BYTE b : untouched)
        EXPECT_EQ(b, 0);
}

TEST_F(PlayFixture, PicturesReachTheBarUpright) {
    auto wnd = Make();
    wnd->SetSource(TRUE, 5, 0);
    wnd->OnFitToWindow();
    for (unsigned n = 0; n < 3; ++n) {
        const Bytes f = JpegFrame(320, 240, n);
        ASSERT_TRUE(wnd->PutFrame(f.data(), static_cast<int>(f.size()), 5));
    }
    ASSERT_TRUE(SpinUntil([&] { return wnd->PicturesShown() >= 3; }));
    ASSERT_TRUE(SpinUntil([&] { return !bar.PictureSize().isEmpty(); }));
    const QImage shown = bar.PictureWidget()->grab().toImage();
    // White on the left, blue near the right, a third of the way down the picture.
    const QRect r = wnd->DisplayRect();
    const QRgb left = shown.pixel(r.left() + r.width() / 16, r.top() + r.height() / 3);
    const QRgb blue = shown.pixel(r.left() + r.width() * 13 / 16, r.top() + r.height() / 3);
    EXPECT_GT(qRed(left) + qGreen(left) + qBlue(left), 650);
    EXPECT_GT(qBlue(blue), 180);
    EXPECT_LT(qRed(blue) + qGreen(blue), 120);
}

// The last picture the play window decoded, as the tap saw it.
struct TappedPicture {
    std::mutex lock;
    Bytes picture;
    QSize size;
    void Keep(std::span<const BYTE> p, int w, int h) {
        std::lock_guard<std::mutex> guard(lock);
        picture.assign(p.begin(), p.end());
        size = QSize(w, h);
    }
};

// Every pixel of the bar's picture: the decoded picture (bottom-up rows) 1:1 inside the display
// rectangle, black around it. The number of pixels that differ.
int PixelsOff(const QImage& shown, const QRect& rect, const Bytes& picture, QSize size) {
    int off = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            QRgb want = qRgb(0, 0, 0);
            if (rect.contains(x, y)) {
                const int px = x - rect.left();
                const int py = size.height() - 1 - (y - rect.top());
                const BYTE* bgr =
                    picture.data() + (static_cast<std::size_t>(py) * size.width() + px) * 3;
                want = qRgb(bgr[2], bgr[1], bgr[0]);
            }
            if ((shown.pixel(x, y) & 0xFFFFFF) != (want & 0xFFFFFF)) ++off;
        }
    return off;
}

TEST_F(PlayFixture, EachNewPictureSizeIsDrawnWhole) {
    bar.resize(460, 420);
    QCoreApplication::processEvents();
    auto wnd = Make();
    TappedPicture tapped;
    wnd->SetPictureTap([&](std::span<const BYTE> p, int w, int h, auto) { tapped.Keep(p, w, h); });
    wnd->SetSource(TRUE, 5, 0);
    const QSize client = bar.PictureWidget()->size();
    ASSERT_GE(client.width(), 352);
    ASSERT_GE(client.height(), 288);
    // Larger, smaller, larger again: the renderer follows every size.
    const QSize sizes[] = {{320, 240}, {176, 144}, {352, 288}, {160, 120}};
    unsigned n = 0;
    for (const QSize& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        const Bytes f = JpegFrame(size.width(), size.height(), n);
        ASSERT_TRUE(wnd->PutFrame(f.data(), static_cast<int>(f.size()), 5));
        ASSERT_TRUE(SpinUntil([&] { return wnd->PicturesShown() > n; }));
        ++n;
        std::lock_guard<std::mutex> guard(tapped.lock);
        ASSERT_EQ(tapped.size, size);
        const QRect rect = wnd->DisplayRect();
        EXPECT_EQ(rect.size(), size);
        const QImage shown = bar.PictureWidget()->grab().toImage();
        ASSERT_EQ(shown.size(), client);
        EXPECT_EQ(PixelsOff(shown, rect, tapped.picture, size), 0);
    }
    // A picture that is not the size its head gives is dropped: nothing read, nothing drawn.
    const QImage before = bar.PictureWidget()->grab().toImage();
    for (const QSize& head : {QSize(352, 288), QSize(640, 480)}) {
        Bytes lying = JpegFrame(176, 144, n);
        lying[1] = static_cast<BYTE>(head.width());
        lying[2] = static_cast<BYTE>(head.width() >> 8);
        lying[3] = static_cast<BYTE>(head.height());
        lying[4] = static_cast<BYTE>(head.height() >> 8);
        ASSERT_TRUE(wnd->PutFrame(lying.data(), static_cast<int>(lying.size()), 5));
    }
    ASSERT_TRUE(SpinUntil([&] { return wnd->QueuedFrames() == 0; }));
    qttest::RunFor(50);
    EXPECT_EQ(wnd->PicturesShown(), n);
    EXPECT_EQ(bar.PictureWidget()->grab().toImage(), before);
}

TEST_F(PlayFixture, StopViewTellsTheSenderOnceAndResets) {
    std::vector<DWORD> stops;
    VideoViewSeams seams;
    seams.sendViewStop = [&](DWORD m) { stops.push_back(m); };
    std::vector<DWORD> requests;
    seams.sendViewRequest = [&](DWORD m) { requests.push_back(m); };
    auto wnd = Make(seams);
    wnd->StopView();  // inactive: nothing sent
    EXPECT_TRUE(stops.empty());
    wnd->StartView(5, TRUE);
    EXPECT_EQ(requests, std::vector<DWORD>{5});
    wnd->StartView(5, FALSE);  // allowed to cast: no request of our own
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_FALSE(bar.PictureSize().isEmpty());  // "Receiving data ..." until the first picture
    bar.ShowVideo(5, "Five");
    wnd->SetSource(TRUE, 5, 0);
    wnd->StopView();
    EXPECT_EQ(stops, std::vector<DWORD>{5});
    EXPECT_FALSE(wnd->IsActive());
    EXPECT_FALSE(bar.IsVideoActive());
}

TEST_F(PlayFixture, FullScreenOnAnyMonitorAndBack) {
    VideoViewSeams seams;
    seams.screens = [] { return std::vector<QRect>{QRect(0, 0, 1366, 768)}; };
    VideoPlaySettings settings;
    settings.monitorIndex = 2;  // not there: the first monitor, whatever its width
    CVideoPlayWnd wnd(bar, settings, seams);
    wnd.ToggleFullScreen();
    EXPECT_FALSE(wnd.IsFullScreen());  // inactive
    wnd.SetSource(TRUE, 5, 0);
    wnd.ToggleFullScreen();
    EXPECT_FALSE(wnd.IsFullScreen());  // no frame yet
    const Bytes f = JpegFrame(176, 144, 0);
    wnd.PutFrame(f.data(), static_cast<int>(f.size()), 5);
    ASSERT_TRUE(SpinUntil([&] { return wnd.PicturesShown() >= 1; }));
    wnd.ToggleFullScreen();
    EXPECT_TRUE(wnd.IsFullScreen());
    wnd.ToggleFullScreen();
    EXPECT_FALSE(wnd.IsFullScreen());
    wnd.OnDoubleSize();
    EXPECT_EQ(wnd.Zoom(), 200);
    wnd.OnFitToWindow();
    EXPECT_TRUE(wnd.Fit());
    wnd.OnFitToWindow();  // fit again: back to 100 %
    EXPECT_FALSE(wnd.Fit());
    EXPECT_EQ(wnd.Zoom(), 100);
}

TEST_F(PlayFixture, FullScreenFloatsTheOtherBarsAndLeavingDocksThem) {
    struct Case {
        int monitorIndex;
        bool floatOtherVideo;
        std::vector<std::string> entering, leaving;
    } cases[] = {
        // On the frame's monitor the other bars float (bar state saved first), then dock.
        {1, true, {"float save"}, {"dock"}},
        {1, false, {}, {"dock"}},
        // On a monitor of its own the frame keeps its bars.
        {2, true, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.monitorIndex << " " << c.floatOtherVideo);
        std::vector<std::string> calls;
        VideoViewSeams seams;
        seams.screens = [] {
            return std::vector<QRect>{QRect(0, 0, 1024, 768), QRect(1024, 0, 800, 600)};
        };
        seams.floatVideoBars = [&](bool save) { calls.push_back(save ? "float save" : "float"); };
        seams.enableBarDocking = [&] { calls.push_back("dock"); };
        VideoPlaySettings settings;
        settings.monitorIndex = c.monitorIndex;
        settings.floatOtherVideo = c.floatOtherVideo;
        CVideoPlayWnd wnd(bar, settings, seams);
        wnd.SetSource(TRUE, 5, 0);
        const Bytes f = JpegFrame(176, 144, 0);
        wnd.PutFrame(f.data(), static_cast<int>(f.size()), 5);
        ASSERT_TRUE(SpinUntil([&] { return wnd.PicturesShown() >= 1; }));
        wnd.ToggleFullScreen();
        ASSERT_TRUE(wnd.IsFullScreen());
        EXPECT_EQ(calls, c.entering);
        calls.clear();
        wnd.ToggleFullScreen();
        EXPECT_EQ(calls, c.leaving);
    }
}

TEST(PlayStats, ToolTipShowsRealRates) {
    CRVideoBar bar;
    CVideoPlayWnd wnd(bar, VideoPlaySettings{}, {});
    wnd.SetSource(TRUE, 5, 0);
    // 30 frames and 60,000 bytes in one 2 s period: 15 fps, 240 kbps.
    const Bytes f = Body(1, 176, 144, 1995);
    for (int i = 0; i < 30; ++i)
        wnd.PutFrame(f.data(), static_cast<int>(f.size()), 5);
    wnd.OnStatsTimer();
    EXPECT_TRUE(wnd.ToolTipText().startsWith("Video:Frame:15fps Flux:240 kbps"))
        << wnd.ToolTipText().toStdString();
}

}  // namespace

namespace {

TEST(PlayAutoStop, ASenderThatFallsSilentIsDropped) {
    CRVideoBar bar;
    bar.show();
    std::vector<DWORD> stops, forgotten;
    VideoViewSeams seams;
    seams.sendViewStop = [&](DWORD m) { stops.push_back(m); };
    seams.removeMonitored = [&](DWORD m) { forgotten.push_back(m); };
    CVideoPlayWnd wnd(bar, VideoPlaySettings{}, seams);
    wnd.SetSource(TRUE, 5, 0);
    const Bytes f = Body(1, 176, 144, 10);
    wnd.PutFrame(f.data(), static_cast<int>(f.size()), 5);
    wnd.OnAutoStopTimer();  // phase 1: frames flowed
    EXPECT_TRUE(wnd.IsActive());
    wnd.PutFrame(f.data(), static_cast<int>(f.size()), 5);
    wnd.OnAutoStopTimer();  // phase 2: something came since: kept
    EXPECT_TRUE(wnd.IsActive());
    wnd.OnAutoStopTimer();  // phase 1: flowing
    wnd.OnAutoStopTimer();  // phase 2: silent since: stopped
    EXPECT_FALSE(wnd.IsActive());
    EXPECT_EQ(stops, std::vector<DWORD>{5});
    EXPECT_EQ(forgotten, std::vector<DWORD>{5});
}

}  // namespace

namespace {

struct MenuCase {
    const char* name;
    PlayMenuState state;
    // Ticks and enabled states of: original, double, full screen, fit, float, stop.
    bool ticked[6];
    bool enabled[6];
};

const MenuCase kMenuCases[] = {
    {"plain window", {}, {1, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 1}},
    {"double size", {.zoom = 200, .floatableBar = true}, {0, 1, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1}},
    {"fit",
     {.zoom = 150, .fit = true, .floatableBar = true},
     {0, 0, 0, 1, 0, 0},
     {1, 1, 1, 1, 1, 1}},
    {"full screen",
     {.fullScreen = true, .zoom = 200, .floatableBar = true},
     {0, 0, 1, 0, 0, 0},
     {1, 1, 1, 1, 1, 1}},
    {"floating bar",
     {.floatableBar = true, .barFloats = true},
     {1, 0, 0, 0, 1, 0},
     {1, 1, 1, 1, 1, 1}},
    {"spans two monitors",
     {.spansMonitors = true, .floatableBar = true},
     {1, 0, 0, 0, 0, 0},
     {1, 0, 1, 0, 1, 1}},
    {"other window full on one monitor",
     {.otherHoldsSlotA = true, .floatableBar = true},
     {1, 0, 0, 0, 0, 0},
     {1, 1, 0, 1, 1, 1}},
    {"other window full, second monitor chosen",
     {.otherHoldsSlotA = true, .monitorIndex = 2, .floatableBar = true},
     {1, 0, 0, 0, 0, 0},
     {1, 1, 1, 1, 1, 1}},
    {"in full screen while holding the slot",
     {.fullScreen = true, .otherHoldsSlotA = false},
     {0, 0, 1, 0, 0, 0},
     {1, 1, 1, 1, 0, 1}},
};

}  // namespace

TEST(PlayMenu, ItemStatesFollowTheWindow) {
    const int ids[] = {CVideoPlayWnd::kCmdNormalSize,  CVideoPlayWnd::kCmdDoubleSize,
                       CVideoPlayWnd::kCmdFullScreen,  CVideoPlayWnd::kCmdFitToWindow,
                       CVideoPlayWnd::kCmdFloatWindow, CVideoPlayWnd::kCmdStopView};
    for (const MenuCase& c : kMenuCases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlayMenuItem> items = CVideoPlayWnd::MenuItems(c.state);
        ASSERT_EQ(items.size(), 8u);
        EXPECT_EQ(items[4].id, 0);
        EXPECT_EQ(items[6].id, 0);
        int k = 0;
        for (const PlayMenuItem& item : items) {
            if (item.id == 0) continue;
            EXPECT_EQ(item.id, ids[k]);
            EXPECT_EQ(item.checked, c.ticked[k]) << item.text;
            EXPECT_EQ(item.enabled, c.enabled[k]) << item.text;
            ++k;
        }
    }
}

TEST_F(PlayFixture, MenuStateTellsTheBarItFloatsAndTheScreen) {
    auto plain = Make();
    PlayMenuState st = plain->MenuState();
    EXPECT_FALSE(st.floatableBar);  // no frame to float the bar with
    EXPECT_FALSE(st.spansMonitors);
    EXPECT_FALSE(st.otherHoldsSlotA);
    VideoViewSeams seams;
    seams.floatBar = [](CRVideoBar&, QSize) {};
    auto wnd = Make(std::move(seams));
    // Docked in a frame, then floated off it.
    QMainWindow frame;
    frame.addDockWidget(Qt::LeftDockWidgetArea, &bar);
    st = wnd->MenuState();
    EXPECT_TRUE(st.floatableBar);
    EXPECT_FALSE(st.barFloats);
    bar.setFloating(true);
    EXPECT_TRUE(wnd->MenuState().barFloats);
    bar.setFloating(false);
    EXPECT_FALSE(wnd->MenuState().barFloats);
    // The bar is the fixture's: it leaves the frame before the frame goes.
    frame.removeDockWidget(&bar);
    bar.setParent(nullptr);
}
