// What a received frame or annotation command may cost a viewer: a frame beyond its pixel
// budget or with blocks that restore to more than their place leaves the memory as it was and
// the window painting; frames that come faster than they are decoded are dropped, not queued;
// a flood of board clears costs one redraw of the board and one queued repaint.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPixmap>
#include <fstream>
#include <string>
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

TEST(ScreenBounds, FramesFasterThanTheyAreDecodedAreDropped) {
    CScreenWnd wnd(nullptr, QSize(1024, 768));
    // Each frame restores 3 MB; a thousand are handed over at once.
    const Bytes frame = BoundsFrame(1024, 768, 0, 0, 1024, 768, BoundsGrey(1024, 768, 0x30));
    constexpr int kSent = 1000;
    for (int i = 0; i < kSent; ++i)
        wnd.OnScreenData(frame);
    ASSERT_TRUE(wnd.WaitForFrames(60000));
    EXPECT_GT(wnd.FramesDropped(), 0);
    EXPECT_EQ(wnd.FramesDecoded() + wnd.FramesDropped(), kSent);
    EXPECT_EQ(wnd.Picture().pixel(5, 5), qRgb(0x30, 0x30, 0x30));
    // Repaints were gathered: far fewer calls were queued than frames drawn.
    EXPECT_LT(wnd.RepaintsQueued(), wnd.FramesDecoded() + 1);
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
