// What a received frame or annotation command may cost a viewer: a frame beyond its pixel
// budget or with blocks that restore to more than their place leaves the memory as it was and
// the window painting; frames that come faster than they are decoded give way to newer ones
// that cover them or are dropped, not queued; clearing waits for the frame being drawn;
// a flood of board clears costs one redraw of the board and one queued repaint.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bytes_fixture.h"
#include "media/CGetMotionScreen.h"
#include "qt_spin.h"
#include "screen/CScreenWnd.h"
#include "screen/ScreenBlockCodec.h"
#include "screen/ScreenMessages.h"
#include "screen/ScreenPenCommand.h"
#include "screen/ScreenPenLayer.h"

using namespace screen;

namespace {

using Bytes = std::vector<BYTE>;

// A frame of one style-0 block (x, y, w, h) at 32 bits with the given data, in an area.
Bytes BoundsFrame(int areaW, int areaH, int x, int y, int w, int h, const Bytes& data) {
    Bytes b;
    const auto u16 = [&b](unsigned v) { testbytes::PutU16(b, v); };
    const auto u32 = [&b](DWORD v) { testbytes::PutU32(b, v); };
    b.push_back(kStyleCompressed);
    for (DWORD v : {40u, static_cast<DWORD>(areaW), static_cast<DWORD>(areaH)})
        u32(v);
    u16(1);
    u16(32);
    for (int i = 0; i < 6; ++i)
        u32(0);
    b.push_back(1);
    for (int v : {x, y, w, h})
        u16(static_cast<unsigned>(v));
    u32(static_cast<DWORD>(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// w x h 32-bit pixels of one grey, compressed.
Bytes BoundsGrey(int w, int h, BYTE grey) {
    const Bytes px(CGetMotionScreen::ImageSize(w, h, 32), grey);
    Bytes out(MemEncodeBound(px.size()));
    out.resize(static_cast<std::size_t>(MemEncode(out, px)));
    return out;
}

// The process's peak resident memory since the last reset (kB), -1 when the system does not
// say or cannot reset it.
long PeakKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "VmHWM:") {
            status >> value;
            return value;
        }
        status.ignore(1 << 12, '\n');
    }
    return -1;
}
bool ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return clear.good();
}

TEST(ScreenBounds, SizeBombFramesLeaveMemoryFlatAndTheWindowPainting) {
    CScreenWnd wnd(nullptr, QSize(1024, 768));
    wnd.resize(640, 480);
    wnd.show();
    // A picture of 1024 x 768 first: its back buffer is the one a viewer keeps.
    wnd.OnScreenData(BoundsFrame(1024, 768, 0, 0, 1024, 768, BoundsGrey(1024, 768, 0x20)));
    ASSERT_TRUE(wnd.WaitForFrames(10000));
    ASSERT_EQ(wnd.RemoteSize(), QSize(1024, 768));

    // 800 bytes that announce 8192 x 8192 (a back buffer of 268 MB).
    Bytes bomb = BoundsFrame(8192, 8192, 0, 0, 16, 16, Bytes(700, 0));
    ASSERT_LT(bomb.size(), 800u);
    // 8192 x 2048 announced, a block of all of it at 32 bits: 64 MB of pixels from 8 KB.
    const Bytes wide = BoundsFrame(8192, 2048, 0, 0, 8192, 2048, BoundsGrey(8192, 2048, 0));
    ASSERT_LT(wide.size(), 16384u);
    // A 256 x 256 place whose data declares 16 times as much.
    const Bytes liar = BoundsFrame(1024, 768, 0, 0, 256, 256, BoundsGrey(1024, 1024, 0x70));
    // Measured from here: what the frames cost, not their making.
    const bool peakKnown = ResetPeak() && PeakKb() > 0;
    const long before = PeakKb();
    wnd.OnScreenData(bomb);
    wnd.OnScreenData(liar);
    ASSERT_TRUE(wnd.WaitForFrames(10000));
    EXPECT_EQ(wnd.RemoteSize(), QSize(1024, 768)) << "the refused frame changed nothing";
    EXPECT_EQ(wnd.Picture().pixel(10, 10), qRgb(0x20, 0x20, 0x20));
    if (peakKnown) {
        EXPECT_LT(PeakKb() - before, 16 * 1024) << "peak grew by more than 16 MB";
    }

    // The wide area is within the budget: its back buffer is made (that is the one large
    // buffer), its block is decoded in bands.
    wnd.OnScreenData(wide);
    ASSERT_TRUE(wnd.WaitForFrames(10000));
    EXPECT_EQ(wnd.RemoteSize(), QSize(8192, 2048));
    EXPECT_LE(wnd.LargestDecodeBuffer(), 2 * kBandBytes) << "a buffer of a block's size";
    if (peakKnown) {
        EXPECT_LT(PeakKb() - before, (8242L * 2098 * 4) / 1024 + 16 * 1024)
            << "more than the back buffer and a margin";
    }

    // The window paints (its lock is free) and shows the picture.
    const QImage shown = wnd.grab().toImage();
    EXPECT_FALSE(shown.isNull());
    EXPECT_EQ(wnd.Picture().pixel(8000, 2000), qRgb(0, 0, 0));
}

// Frames handed over far faster than they are decoded (a thousand at once, each restoring
// 1.5 MB). Each frame carries only its own blocks, so one left out would leave its place stale:
// waiting frames give way only to a newer one that draws over all of theirs, and the picture
// ends as the last frames left it. Frames no later one covers are still dropped at the bounds.
TEST(ScreenBounds, FramesFasterThanTheyAreDecodedAreDropped) {
    CScreenWnd wnd(nullptr, QSize(1024, 768));
    constexpr int kSent = 1000;
    // Left and right halves in turn, each in a grey of its own.
    const auto grey = [](int i) { return static_cast<BYTE>(0x10 + i % 200); };
    // Made first, then handed over at once.
    std::vector<Bytes> frames;
    for (int i = 0; i < kSent; ++i)
        frames.push_back(
            BoundsFrame(1024, 768, i % 2 * 512, 0, 512, 768, BoundsGrey(512, 768, grey(i))));
    for (const Bytes& f : frames)
        wnd.OnScreenData(f);
    ASSERT_TRUE(wnd.WaitForFrames(60000));
    EXPECT_GT(wnd.FramesSuperseded(), 0);
    EXPECT_EQ(wnd.FramesDropped(), 0);
    EXPECT_EQ(wnd.FramesDecoded() + wnd.FramesSuperseded(), kSent);
    const QImage halves = wnd.Picture();
    for (int y = 0; y < 768; y += 37) {
        ASSERT_EQ(halves.pixel(100, y), qRgb(grey(kSent - 2), grey(kSent - 2), grey(kSent - 2)))
            << "left half stale at row " << y;
        ASSERT_EQ(halves.pixel(900, y), qRgb(grey(kSent - 1), grey(kSent - 1), grey(kSent - 1)))
            << "right half stale at row " << y;
    }

    // Frames of one size, each at a place of its own: none covers another, so the bounds
    // drop what they cannot hold.
    const int decodedBefore = wnd.FramesDecoded();
    const int supersededBefore = wnd.FramesSuperseded();
    frames.clear();
    for (int i = 0; i < kSent; ++i)
        frames.push_back(
            BoundsFrame(1024, 768, i % 40, i / 40, 984, 743, BoundsGrey(984, 743, grey(i))));
    for (const Bytes& f : frames)
        wnd.OnScreenData(f);
    ASSERT_TRUE(wnd.WaitForFrames(60000));
    EXPECT_GT(wnd.FramesDropped(), 0);
    EXPECT_EQ(wnd.FramesSuperseded(), supersededBefore);
    EXPECT_EQ(wnd.FramesDecoded() - decodedBefore + wnd.FramesDropped(), kSent);
    // Without an event loop, every repaint is gathered into the one call on its way.
    EXPECT_EQ(wnd.RepaintsQueued(), 1);
}

// Clearing the picture while a frame is being decoded: that frame is finished first and then
// cleared; nothing received before the clear is drawn after it.
TEST(ScreenBounds, ClearingWhileAFrameIsDecodedLeavesItBlack) {
    CScreenWnd wnd(nullptr, QSize(4096, 2048));
    const Bytes frame = BoundsFrame(4096, 2048, 0, 0, 4096, 2048, BoundsGrey(4096, 2048, 0x70));
    for (int i = 0; i < 4; ++i)
        wnd.OnScreenData(frame);
    // The first is drawn; a moment later the decode thread is well into the second (a frame
    // takes tens of milliseconds here).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (wnd.FramesDecoded() < 1 && std::chrono::steady_clock::now() < deadline) {
    }
    ASSERT_GE(wnd.FramesDecoded(), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
    wnd.ClearPicture();
    ASSERT_TRUE(wnd.WaitForFrames(30000));
    const QImage picture = wnd.Picture();
    for (int y = 0; y < 2048; y += 61)
        for (int x = 0; x < 4096; x += 61)
            ASSERT_EQ(picture.pixel(x, y), qRgb(0, 0, 0)) << x << "," << y;
}

// A whole picture handed over as many small frames at once (one block each, as a first frame
// cut block by block arrives) is drawn whole: nothing of it is dropped, however far the
// decoding falls behind.
TEST(ScreenBounds, AWholePictureInSmallFramesIsNeverDropped) {
    CScreenWnd wnd(nullptr, QSize(1024, 768));
    constexpr int kSide = 32;
    int sent = 0;
    for (int y = 0; y < 768; y += kSide)
        for (int x = 0; x < 1024; x += kSide, ++sent)
            wnd.OnScreenData(BoundsFrame(1024, 768, x, y, kSide, kSide,
                                         BoundsGrey(kSide, kSide, static_cast<BYTE>(0x40))));
    ASSERT_TRUE(wnd.WaitForFrames(60000));
    EXPECT_EQ(wnd.FramesDropped(), 0);
    EXPECT_EQ(wnd.FramesDecoded(), sent);
    const QImage picture = wnd.Picture();
    for (int y = 0; y < 768; y += 7)
        for (int x = 0; x < 1024; x += 7)
            ASSERT_EQ(picture.pixel(x, y), qRgb(0x40, 0x40, 0x40)) << x << "," << y;
}

// A filled rectangle over the 8 x 8 picture in a colour (COLORREF).
Bytes BoundsSquare(DWORD colour) {
    screenpen::PenSettings s;
    s.tool = screenpen::kToolFilledRect;
    s.pen = colour;
    s.second = colour;
    return screenpen::EncodeShape(s, {0, 0}, {7, 7});
}

TEST(ScreenBounds, AFloodOfClearsCostsOneRedraw) {
    CScreenWnd wnd(nullptr, QSize(8, 8));
    ScreenPenLayer layer;
    wnd.SetAnnotationLayer(&layer);
    Bytes px(CGetMotionScreen::ImageSize(8, 8, 32), 0x50);
    wnd.OnPlayerScreenData(BoundsFrame(8, 8, 0, 0, 8, 8, px));
    QCoreApplication::processEvents();
    const int repaintsBefore = wnd.RepaintsQueued();

    wnd.OnBoardData(screenpen::EncodeBoardOp(screenpen::kOpOpened));
    for (int i = 0; i < 1000; ++i) {
        wnd.OnBoardData(BoundsSquare(0x0000FF));
        wnd.OnBoardData(screenpen::EncodeBoardOp(screenpen::kOpClear));
    }
    EXPECT_EQ(layer.Redraws(), 0) << "nothing drawn before the board is shown";
    EXPECT_EQ(wnd.RepaintsQueued() - repaintsBefore, 1) << "one repaint on its way";
    EXPECT_EQ(layer.Board().pixel(3, 3), qRgb(0x50, 0x50, 0x50)) << "the picture, cleared";
    EXPECT_EQ(layer.Redraws(), 1);
    EXPECT_EQ(layer.Drawn(), 2001);

    // What comes after a redraw is drawn at the next one; board operations keep their order.
    struct Step {
        const char* name;
        std::vector<Bytes> commands;
        QRgb expected;
    };
    const std::vector<Step> steps = {
        {"a drawing", {BoundsSquare(0x0000FF)}, qRgb(0xFF, 0, 0)},
        {"white board, then a drawing",
         {{screenpen::kOpWhiteBoard}, BoundsSquare(0xFF0000)},
         qRgb(0, 0, 0xFF)},
        {"white board, then clear: stays white",
         {{screenpen::kOpWhiteBoard}, {screenpen::kOpClear}},
         qRgb(0xFF, 0xFF, 0xFF)},
        {"black board, drawing, clear",
         {{screenpen::kOpBlackBoard}, BoundsSquare(0xFF), {19}},
         qRgb(0, 0, 0)},
    };
    for (const Step& s : steps) {
        const int redraws = layer.Redraws();
        for (const Bytes& c : s.commands)
            wnd.OnBoardData(c);
        EXPECT_EQ(layer.Board().pixel(3, 3), s.expected) << s.name;
        EXPECT_EQ(layer.Redraws(), redraws + 1) << s.name;
    }
    // Closed: a flood of open and close is cheap too, and nothing is left to draw.
    for (int i = 0; i < 1000; ++i) {
        wnd.OnBoardData(screenpen::EncodeBoardOp(screenpen::kOpClosed));
        wnd.OnBoardData(screenpen::EncodeBoardOp(screenpen::kOpClear));
    }
    wnd.OnBoardData(screenpen::EncodeBoardOp(screenpen::kOpClosed));
    const int redraws = layer.Redraws();
    EXPECT_TRUE(layer.Board().isNull());
    EXPECT_FALSE(wnd.AnnotationShown());
    EXPECT_LE(layer.Redraws(), redraws + 1);
    wnd.SetAnnotationLayer(nullptr);
}

}  // namespace
