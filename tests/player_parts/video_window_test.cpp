// The player's video window: the sender it follows, the idle time-out, frame checks, the
// bounded queue, the picture unscaled in the centre, a size change, and the video bar layout.
#include <gtest/gtest.h>

#include <QImage>
#include <thread>

#include "media/VideoFrame.h"
#include "platform/CJpeg.h"
#include "player/parts/CLevelWnd.h"
#include "player/parts/CPlayerVideoWnd.h"
#include "player/parts/CVideoBarDlg.h"
#include "qt_spin.h"

namespace {

// A VIDEO_FRAME body of codec 5: one colour (blue, green, red) over the whole picture.
std::vector<BYTE> JpegFrame(int w, int h, BYTE b, BYTE g, BYTE r) {
    std::vector<BYTE> pixels(static_cast<std::size_t>(CJpeg::RowBytes(w)) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &pixels[static_cast<std::size_t>(y) * CJpeg::RowBytes(w) + x * 3];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    std::vector<BYTE> jpeg(static_cast<std::size_t>(w) * h * 3 + 1024);
    const int n = CJpeg::RGB2Jpeg(jpeg, pixels, w, h, 1, 90);
    std::vector<BYTE> frame;
    video::AppendFrameHead(frame, video::kCodecJpeg, w, h);
    frame.insert(frame.end(), jpeg.begin(), jpeg.begin() + std::max(0, n));
    return frame;
}

void Put(CPlayerVideoWnd& w, const std::vector<BYTE>& f, DWORD source) {
    w.PutFrame(f.data(), static_cast<int>(f.size()), source);
}

bool Near(QRgb c, int r, int g, int b) {
    return std::abs(qRed(c) - r) < 24 && std::abs(qGreen(c) - g) < 24 &&
           std::abs(qBlue(c) - b) < 24;
}

}  // namespace

TEST(PlayerVideoWnd, APictureIsShownUnscaledInTheCentreAndASizeChangeIsFollowed) {
    CPlayerVideoWnd w;
    w.resize(300, 300);
    w.show();
    Put(w, JpegFrame(176, 144, 0, 0, 255), 7);  // red
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.ShownPictures() >= 1; }));
    qttest::Settle();
    EXPECT_TRUE(w.IsActive());
    EXPECT_EQ(w.SourceId(), 7u);
    EXPECT_EQ(w.PictureWidth(), 176);
    EXPECT_EQ(w.PictureHeight(), 144);
    const QImage face = w.grab().toImage();
    ASSERT_EQ(face.size(), QSize(300, 300));
    const int left = (300 - 176) / 2;
    const int top = (300 - 144) / 2;
    EXPECT_TRUE(Near(face.pixel(150, 150), 255, 0, 0));
    EXPECT_TRUE(Near(face.pixel(left + 1, top + 1), 255, 0, 0));
    EXPECT_TRUE(Near(face.pixel(left - 2, 150), 0, 0, 0)) << "unscaled: black beside it";
    EXPECT_TRUE(Near(face.pixel(150, top - 2), 0, 0, 0));
    EXPECT_TRUE(Near(face.pixel(2, 2), 0, 0, 0));

    Put(w, JpegFrame(320, 240, 255, 0, 0), 7);  // blue, another size
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.PictureWidth() == 320; }));
    EXPECT_EQ(w.PictureHeight(), 240);
    EXPECT_TRUE(Near(w.LastPicture().pixel(10, 10), 0, 0, 255));
}

TEST(PlayerVideoWnd, TwoSendersOnlyTheFirstIsShownUntilTheWindowWasIdle) {
    CPlayerVideoWnd w;
    w.resize(200, 200);
    const auto first = JpegFrame(176, 144, 0, 255, 0);
    const auto second = JpegFrame(160, 120, 255, 0, 0);
    Put(w, first, 1);
    Put(w, second, 2);
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.ShownPictures() >= 1; }));
    Put(w, second, 2);
    qttest::SpinUntil([] { return false; }, 200);
    EXPECT_EQ(w.SourceId(), 1u);
    EXPECT_EQ(w.PictureWidth(), 176) << "the second sender's frames are dropped";
    // A tick with frames keeps the window; a tick without any makes it idle.
    w.OnIdleTick();
    EXPECT_TRUE(w.IsActive());
    Put(w, second, 2);  // still dropped, and no arrival either
    w.OnIdleTick();
    EXPECT_FALSE(w.IsActive());
    EXPECT_EQ(w.SourceId(), 0u);
    EXPECT_TRUE(w.LastPicture().isNull());
    Put(w, second, 2);
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.PictureWidth() == 160; }));
    EXPECT_EQ(w.SourceId(), 2u);
}

TEST(PlayerVideoWnd, BadFramesAreDroppedAndTheQueueIsBounded) {
    CPlayerVideoWnd w;
    const std::vector<BYTE> shortFrame = {5, 176, 0, 144};
    const std::vector<BYTE> huge = {5, 0x01, 0x10, 0x10, 0x00, 1, 2, 3};  // 4097 wide
    const std::vector<BYTE> zero = {5, 0, 0, 144, 0, 1};
    Put(w, shortFrame, 1);
    Put(w, huge, 1);
    Put(w, zero, 1);
    w.PutFrame(nullptr, 10, 1);
    EXPECT_FALSE(w.IsActive());

    // Frames of a codec that shows nothing, faster than anything is shown.
    const std::vector<BYTE> nothing = {9, 176, 0, 144, 0, 1, 2, 3};
    for (int i = 0; i < 1000; ++i) {
        Put(w, nothing, 1);
        ASSERT_LE(w.QueuedFrames(), CPlayerVideoWnd::kMaxQueuedFrames);
    }
    EXPECT_TRUE(w.IsActive());
    // Garbage of a real codec: nothing broken (the MPEG-4 decoder may conceal it into a
    // picture; the JPEG decoder shows nothing).
    std::vector<BYTE> garbage(500, 0xAB);
    const BYTE jpegHead[] = {5, 176, 0, 144, 0};
    std::copy(std::begin(jpegHead), std::end(jpegHead), garbage.begin());
    Put(w, garbage, 1);
    std::vector<BYTE> mpeg(500, 0x5A);
    const BYTE mpegHead[] = {1, 176, 0, 144, 0};
    std::copy(std::begin(mpegHead), std::end(mpegHead), mpeg.begin());
    Put(w, mpeg, 1);
    EXPECT_TRUE(qttest::SpinUntil([&] { return w.QueuedFrames() == 0; }));
    EXPECT_TRUE(w.IsActive());
}

TEST(PlayerVideoWnd, ABacklogIsWorkedOffThreeExtraFramesAPass) {
    CPlayerVideoWnd w;
    const auto f = JpegFrame(160, 120, 10, 200, 30);
    {
        auto hold = w.HoldDecoding();
        for (int i = 0; i < 26; ++i)
            Put(w, f, 4);
        // The thread may have taken the first frame and waits for the decode lock.
        EXPECT_GE(w.QueuedFrames(), 25);
    }
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.QueuedFrames() == 0; }));
    // Passes with more than 20 waiting decode three more each, unshown: 25 → 21 → 17 …
    EXPECT_GE(w.BacklogFramesDecoded(), 3) << "shown " << w.ShownPictures();
    EXPECT_EQ(w.BacklogFramesDecoded() % 3, 0);
    ASSERT_TRUE(
        qttest::SpinUntil([&] { return w.ShownPictures() + w.BacklogFramesDecoded() == 26; }));
}

TEST(PlayerVideoWnd, PacingFollowsTheArrivalRate) {
    CPlayerVideoWnd w;
    const auto f = JpegFrame(160, 120, 10, 20, 30);
    for (int i = 0; i < 6; ++i) {
        Put(w, f, 3);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    // About 50 ms between frames (the start counts as one), a little slower with few queued;
    // a loaded machine only stretches it.
    EXPECT_GE(w.IntervalMs(), 30);
    EXPECT_LE(w.IntervalMs(), 1000);
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.ShownPictures() >= 6; }));
    w.Reset();
    EXPECT_FALSE(w.IsActive());
}

TEST(PlayerVideoWnd, FullScreenNeedsAPictureAndIsLeftAtReset) {
    CPlayerVideoWnd w;
    w.resize(200, 200);
    w.ToggleFullScreen();
    EXPECT_FALSE(w.IsFullScreen()) << "an idle window does not enter full screen";
    Put(w, JpegFrame(176, 144, 0, 0, 255), 1);
    ASSERT_TRUE(qttest::SpinUntil([&] { return w.ShownPictures() >= 1; }));
    int hooked = 0;
    w.SetFullScreenHook([&](bool on) { hooked += on ? 1 : -10; });
    w.ToggleFullScreen();
    ASSERT_TRUE(w.IsFullScreen());
    EXPECT_EQ(CPlayerVideoWnd::FullScreenWindow(), &w);
    ASSERT_TRUE(w.FullScreenSurface());
    EXPECT_TRUE(w.FullScreenSurface()->isVisible());
    EXPECT_EQ(hooked, 1);
    // Another window does not enter while this one is in full screen on the first monitor.
    CPlayerVideoWnd other;
    Put(other, JpegFrame(176, 144, 0, 0, 255), 2);
    ASSERT_TRUE(qttest::SpinUntil([&] { return other.ShownPictures() >= 1; }));
    other.ToggleFullScreen();
    EXPECT_FALSE(other.IsFullScreen());
    w.Reset();
    EXPECT_FALSE(w.IsFullScreen());
    EXPECT_EQ(CPlayerVideoWnd::FullScreenWindow(), nullptr);
    EXPECT_EQ(hooked, -9);
}

TEST(VideoBarDlg, TheLevelStripTakesTenPixelsOnlyWhenOn) {
    CVideoBarDlg bar;
    bar.resize(200, 150);
    bar.show();
    EXPECT_EQ(bar.VideoWnd()->geometry(), QRect(0, 0, 200, 150));
    bar.SetLevelStrip(true);
    EXPECT_EQ(bar.VideoWnd()->geometry(), QRect(0, 0, 190, 150));
    EXPECT_EQ(bar.LevelWnd()->geometry(), QRect(190, 0, 10, 150));
}

TEST(LevelWnd, TheBarRisesWithTheLevelAndThePeakFalls) {
    CLevelWnd level;
    level.resize(10, 100);
    level.show();
    qttest::Settle();
    level.SetLevel(-7500);  // 50 pixels
    ASSERT_TRUE(qttest::SpinUntil([&] { return level.BarTop() != 0; }));
    EXPECT_EQ(level.BarTop(), 50);
    EXPECT_EQ(level.PeakY(), 50);
    level.MovePeak();
    const QImage face = level.Face();
    EXPECT_EQ(qRed(face.pixel(5, 99)), 0);  // green at the bottom
    EXPECT_EQ(qGreen(face.pixel(5, 99)), 255);
    EXPECT_EQ(qRed(face.pixel(5, 60)), 198);  // towards red higher up
    EXPECT_EQ(face.pixel(5, 52), qRgb(255, 255, 255)) << "the peak marker";
    EXPECT_EQ(face.pixel(5, 10), qRgb(0, 0, 0));
    EXPECT_EQ(level.PeakY(), 55);
    level.MovePeak();
    EXPECT_EQ(level.PeakY(), 65) << "the fall step grows";
}
