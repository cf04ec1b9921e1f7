#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <QPainter>
#include <QRandomGenerator>

#include "qt_spin.h"
#include "shell/CGifPicture.h"
#include "shell/CPalette.h"
#include "shell_fixture.h"

using namespace shelltest;

namespace {

constexpr int kAnimationWaitMs = 5000;

const std::vector<QRgb> kTable = {qRgb(0, 0, 0),     qRgb(255, 0, 0),    qRgb(0, 255, 0),
                                  qRgb(0, 0, 255),   qRgb(255, 255, 0),  qRgb(255, 0, 255),
                                  qRgb(0, 255, 255), qRgb(255, 255, 255)};

std::vector<BYTE> Pattern(int w, int h, int colours, int salt = 0) {
    std::vector<BYTE> v(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            v[y * w + x] = static_cast<BYTE>((x / 3 + y * 2 + salt) % colours);
    }
    return v;
}

BOOL LoadBytes(CGifPicture& gif, const QByteArray& bytes, CPalette* palette = nullptr) {
    return gif.LoadFromMemory(reinterpret_cast<const BYTE*>(bytes.constData()), bytes.size(),
                              palette);
}

// The frame's picture as colours.
QImage FrameImage(const CGifPicture& gif, int index) {
    const GIF_FRAME* f = gif.GetFrame(index);
    return f && f->dib ? f->dib->ToImage() : QImage();
}

void ExpectPixels(const QImage& image, const std::vector<BYTE>& indices,
                  const std::vector<QRgb>& table) {
    ASSERT_FALSE(image.isNull());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y) & 0xFFFFFF,
                      table[indices[y * image.width() + x]] & 0xFFFFFF)
                << "at " << x << "," << y;
        }
    }
}

TEST(GifTest, SingleFrameDecodesLikeThePlatformReader) {
    GifFrameSpec f;
    f.width = 37;
    f.height = 23;
    f.indices = Pattern(37, 23, 8);
    const QByteArray file = BuildGif(37, 23, kTable, {f});
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, file));
    EXPECT_EQ(gif.GetWidth(), 37);
    EXPECT_EQ(gif.GetHeight(), 23);
    ASSERT_EQ(gif.GetFrameCount(), 1);
    ExpectPixels(FrameImage(gif, 0), f.indices, kTable);
    const QImage reference = QImage::fromData(file, "GIF").convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(reference.isNull());
    EXPECT_EQ(FrameImage(gif, 0), reference);
}

TEST(GifTest, FullCodeTablesAndEveryDepthDecode) {
    // Noise fills the 4096-entry table, so the stream carries clear codes mid-frame.
    for (int colours : {2, 4, 16, 256}) {
        std::vector<QRgb> table;
        for (int i = 0; i < colours; ++i)
            table.push_back(qRgb(i, 255 - i, (i * 7) & 0xFF));
        GifFrameSpec f;
        f.width = 160;
        f.height = 120;
        QRandomGenerator random(static_cast<quint32>(colours));
        for (int i = 0; i < f.width * f.height; ++i) {
            f.indices.push_back(static_cast<BYTE>(random.bounded(colours)));
        }
        const QByteArray file = BuildGif(160, 120, table, {f});
        CGifPicture gif;
        ASSERT_TRUE(LoadBytes(gif, file));
        ExpectPixels(FrameImage(gif, 0), f.indices, table);
        EXPECT_EQ(gif.GetFrame(0)->dib->GetBitCount(), colours == 2 ? 1 : colours <= 16 ? 4 : 8);
    }
}

TEST(GifTest, InterlacedThenPlainFrame) {
    GifFrameSpec a, b;
    a.width = b.width = 11;
    a.height = b.height = 19;
    a.indices = Pattern(11, 19, 8, 1);
    a.interlaced = true;
    b.indices = Pattern(11, 19, 8, 5);
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(11, 19, kTable, {a, b})));
    ASSERT_EQ(gif.GetFrameCount(), 2);
    ExpectPixels(FrameImage(gif, 0), a.indices, kTable);
    ExpectPixels(FrameImage(gif, 1), b.indices, kTable);
}

TEST(GifTest, InterlacedFramesShorterThanAPassStep) {
    for (int height : {1, 2, 3, 5}) {
        GifFrameSpec a;
        a.width = 4;
        a.height = height;
        a.indices = Pattern(4, height, 8);
        a.interlaced = true;
        CGifPicture gif;
        ASSERT_TRUE(LoadBytes(gif, BuildGif(4, height, kTable, {a})));
        ExpectPixels(FrameImage(gif, 0), a.indices, kTable);
    }
}

TEST(GifTest, LocalTableAppliesToItsFrameOnly) {
    const std::vector<QRgb> local = {qRgb(10, 20, 30), qRgb(40, 50, 60), qRgb(70, 80, 90),
                                     qRgb(1, 2, 3)};
    GifFrameSpec a, b;
    a.width = b.width = 5;
    a.height = b.height = 4;
    a.indices = Pattern(5, 4, 4);
    a.localTable = local;
    b.indices = Pattern(5, 4, 8);
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(5, 4, kTable, {a, b})));
    ExpectPixels(FrameImage(gif, 0), a.indices, local);
    ExpectPixels(FrameImage(gif, 1), b.indices, kTable);
    EXPECT_EQ(gif.GetFrame(0)->dib->GetBitCount(), 4);  // 2 colour bits
    EXPECT_EQ(gif.GetFrame(1)->dib->GetBitCount(), 4);  // the global table's 3 bits
}

TEST(GifTest, CodeSizeOutsideTwoToEightGivesAnEmptyFrameThatCounts) {
    GifFrameSpec bad, good;
    bad.width = good.width = 3;
    bad.height = good.height = 3;
    bad.codeSize = 9;
    bad.rawData = {1, 0x11, 0};  // one sub-block that holds no separator byte
    good.indices = Pattern(3, 3, 8);
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(3, 3, kTable, {bad, good})));
    ASSERT_EQ(gif.GetFrameCount(), 2);
    ASSERT_NE(gif.GetFrame(0), nullptr);
    EXPECT_EQ(gif.GetFrame(0)->dib, nullptr);
    ExpectPixels(FrameImage(gif, 1), good.indices, kTable);
}

TEST(GifTest, VersionsAndSignatures) {
    GifFrameSpec f;
    f.width = f.height = 2;
    f.indices = Pattern(2, 2, 8);
    CGifPicture gif;
    EXPECT_TRUE(LoadBytes(gif, BuildGif(2, 2, kTable, {f}, "GIF87a")));
    EXPECT_TRUE(LoadBytes(gif, BuildGif(2, 2, kTable, {f}, "GIF89a")));
    EXPECT_FALSE(LoadBytes(gif, BuildGif(2, 2, kTable, {f}, "GIF88a")));
    EXPECT_EQ(gif.GetFrameCount(), 0);
    EXPECT_FALSE(LoadBytes(gif, BuildGif(2, 2, kTable, {f}, "JIF89a")));
    EXPECT_FALSE(LoadBytes(gif, QByteArray("GIF8")));
    EXPECT_FALSE(LoadBytes(gif, QByteArray("GIF89a\x01\x00")));  // cut screen descriptor
    EXPECT_FALSE(gif.Load(QStringLiteral("/nonexistent/banner.gif")));
}

TEST(GifTest, LoadFromAFileAndBuildThePalette) {
    GifFrameSpec f;
    f.width = f.height = 2;
    f.indices = Pattern(2, 2, 8);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, "a.gif", BuildGif(2, 2, kTable, {f}));
    CGifPicture gif;
    CPalette palette;
    ASSERT_TRUE(gif.Load(path, &palette));
    EXPECT_EQ(gif.GetFrameCount(), 1);
    ASSERT_EQ(palette.GetEntryCount(), 16);  // the frame's 4-bit table
    EXPECT_EQ(palette.Entries()[1].peRed, 255);
}

TEST(GifTest, ManyFramesKeepTheFirst128) {
    std::vector<GifFrameSpec> frames(300);
    for (size_t i = 0; i < frames.size(); ++i) {
        frames[i].width = frames[i].height = 1;
        frames[i].indices = {static_cast<BYTE>(i % 8)};
    }
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(1, 1, kTable, frames)));
    EXPECT_EQ(gif.GetFrameCount(), CGifPicture::kMaxFrames);
    EXPECT_EQ(FrameImage(gif, 127).pixel(0, 0) & 0xFFFFFF, kTable[127 % 8] & 0xFFFFFF);
}

TEST(GifTest, DelayTable) {
    const std::pair<int, int> cases[] = {{0, 100},    {1, 100},   {2, 16},   {5, 40},
                                         {250, 2000}, {251, 100}, {300, 100}};
    std::vector<GifFrameSpec> frames;
    for (const auto& [delay, ms] : cases) {
        GifFrameSpec f;
        f.width = f.height = 1;
        f.indices = {1};
        f.delay = delay;
        frames.push_back(f);
    }
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(1, 1, kTable, frames)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(gif.FrameDelayMs(static_cast<int>(i)), cases[i].second) << cases[i].first;
    }
}

// Two 4 x 4 frames on an 8 x 8 screen at offsets, index 5 (magenta) transparent.
QByteArray OffsetFrames() {
    GifFrameSpec a, b;
    a.width = a.height = b.width = b.height = 4;
    a.left = 0;
    a.top = 0;
    b.left = 4;
    b.top = 2;
    a.indices = std::vector<BYTE>(16, 1);  // red
    b.indices = std::vector<BYTE>(16, 3);  // blue
    a.indices[0] = b.indices[0] = 5;       // magenta, transparent
    a.transparentIndex = b.transparentIndex = 5;
    a.delay = b.delay = 5;
    return BuildGif(8, 8, kTable, {a, b});
}

TEST(GifTest, FramesLandAtTheirScaledOffsetsOpaqueAndTransparent) {
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, OffsetFrames()));
    for (BOOL transparent : {FALSE, TRUE}) {
        QImage target = Filled(16, 16, qRgb(0, 128, 0));
        QPainter p(&target);
        gif.DrawFrame(&p, 1, QRect(0, 0, 16, 16), QRect(), transparent);
        p.end();
        // Frame 1 at (4, 2) of the 8 x 8 screen, doubled: (8, 4) to (16, 12).
        EXPECT_EQ(CountColour(target, qRgb(0, 0, 255)), 64 - 4) << transparent;
        EXPECT_EQ(target.pixel(10, 6) & 0xFFFFFF, qRgb(0, 0, 255) & 0xFFFFFF);
        EXPECT_EQ(target.pixel(7, 5) & 0xFFFFFF, qRgb(0, 128, 0) & 0xFFFFFF);
        const QRgb corner = target.pixel(8, 4) & 0xFFFFFF;
        EXPECT_EQ(corner,
                  transparent ? (qRgb(0, 128, 0) & 0xFFFFFF) : (qRgb(255, 0, 255) & 0xFFFFFF));
    }
}

TEST(GifTest, DrawShowsTheFirstFrameTransparentlyWhenAsked) {
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, OffsetFrames()));
    QImage target = Filled(8, 8, qRgb(0, 128, 0));
    QPainter p(&target);
    gif.Draw(&p, QRect(0, 0, 8, 8), QRect(), TRUE);
    p.end();
    EXPECT_EQ(CountColour(target, qRgb(255, 0, 0)), 15);
    EXPECT_EQ(CountColour(target, qRgb(255, 0, 255)), 0);
}

TEST(GifTest, AnimationStepsComposeOverTheFirstFrame) {
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, OffsetFrames()));
    QImage target = Filled(8, 8, qRgb(0, 0, 0));
    QPainter p(&target);
    EXPECT_EQ(gif.DrawNextFrame(&p, QRect(0, 0, 8, 8), QRect(), TRUE), 40);
    EXPECT_EQ(gif.GetCurrentFrame(), 1);
    EXPECT_EQ(gif.DrawNextFrame(&p, QRect(0, 0, 8, 8), QRect(), TRUE), 40);
    p.end();
    // The base frame is drawn opaquely (its magenta corner shows); the second frame over it
    // leaves out its own magenta corner.
    EXPECT_EQ(CountColour(target, qRgb(255, 0, 0)), 15);
    EXPECT_EQ(CountColour(target, qRgb(0, 0, 255)), 15);
    EXPECT_EQ(target.pixel(0, 0) & 0xFFFFFF, qRgb(255, 0, 255) & 0xFFFFFF);
    EXPECT_EQ(gif.GetCurrentFrame(), 0);  // back to the start after the last
}

TEST(GifTest, AnimationStartsOnlyWithFramesAndOnce) {
    CGifPicture empty;
    empty.StartAnimation(nullptr, QRect(0, 0, 8, 8));
    EXPECT_FALSE(empty.IsAnimating());

    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, OffsetFrames()));
    QWidget view;
    view.resize(20, 20);
    gif.StartAnimation(&view, QRect(2, 2, 8, 8));
    EXPECT_TRUE(gif.IsAnimating());
    EXPECT_EQ(gif.GetCurrentFrame(), 1);  // the first step is drawn at once
    gif.StartAnimation(&view, QRect(2, 2, 8, 8));
    EXPECT_EQ(gif.GetCurrentFrame(), 1);
    // The timer moves on by itself.
    qttest::SpinUntil([&] { return gif.GetCurrentFrame() != 1; }, kAnimationWaitMs);
    EXPECT_EQ(gif.GetCurrentFrame(), 0);
    QImage face = Filled(20, 20, qRgb(0, 0, 0));
    QPainter p(&face);
    gif.PaintAnimation(&p);
    p.end();
    EXPECT_GT(CountColour(face, qRgb(255, 0, 0)), 0);
    QElapsedTimer clock;
    clock.start();
    gif.StopAnimation();
    EXPECT_FALSE(gif.IsAnimating());
    EXPECT_LT(clock.elapsed(), 3000);
    const int frame = gif.GetCurrentFrame();
    PumpEvents(3);
    EXPECT_EQ(gif.GetCurrentFrame(), frame);
}

// A frame header followed by the given code stream, code size 2 (colours 0 to 3).
QByteArray WithCodes(const std::vector<std::pair<int, int>>& codes, int width = 4, int height = 4) {
    GifFrameSpec f;
    f.width = width;
    f.height = height;
    f.codeSize = 2;
    f.rawData = PackCodes(codes);
    return BuildGif(width, height, {kTable.begin(), kTable.begin() + 4}, {f});
}

TEST(GifTest, CodeBeyondTheNextFreeCodeEndsTheFrame) {
    // clear, 1, 2, 3 (the codes widen to 4 bits), then 12 while the next free code is 8:
    // decoding stops after three pixels.
    CGifPicture gif;
    ASSERT_TRUE(
        LoadBytes(gif, WithCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {12, 4}, {1, 4}, {5, 4}})));
    const QImage image = FrameImage(gif, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, kTable[1] & 0xFFFFFF);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, kTable[2] & 0xFFFFFF);
    EXPECT_EQ(image.pixel(2, 0) & 0xFFFFFF, kTable[3] & 0xFFFFFF);
    EXPECT_EQ(image.pixel(3, 0) & 0xFFFFFF, kTable[0] & 0xFFFFFF);
}

TEST(GifTest, CyclicPrefixesAreCutOff) {
    // The first code after the clear is the code about to be defined (6); the next code
    // defines entry 6 with itself as prefix, and using 6 then would never end.
    CGifPicture gif;
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(LoadBytes(gif, WithCodes({{4, 3}, {6, 3}, {1, 3}, {6, 3}, {1, 3}, {5, 3}})));
    EXPECT_LT(clock.elapsed(), 5000);
    const QImage image = FrameImage(gif, 0);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.pixel(0, 0) & 0xFFFFFF, kTable[2] & 0xFFFFFF);
    EXPECT_EQ(image.pixel(1, 0) & 0xFFFFFF, kTable[1] & 0xFFFFFF);
    EXPECT_EQ(image.pixel(2, 0) & 0xFFFFFF, kTable[0] & 0xFFFFFF);
}

TEST(GifTest, SurplusPixelsAreDropped) {
    GifFrameSpec f;
    f.width = 3;
    f.height = 2;
    // Twelve pixels for a six-pixel frame.
    f.rawData = LzwEncode(std::vector<BYTE>(12, 2), 3);
    f.codeSize = 3;
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(3, 2, kTable, {f})));
    EXPECT_EQ(CountColour(FrameImage(gif, 0), kTable[2]), 6);
}

TEST(GifTest, FramesWithoutAnyColourTableHaveNoPicture) {
    GifFrameSpec f;
    f.width = f.height = 2;
    f.indices = {0, 1, 1, 0};
    f.codeSize = 2;
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(2, 2, {}, {f})));
    ASSERT_EQ(gif.GetFrameCount(), 1);
    EXPECT_EQ(gif.GetFrame(0)->dib, nullptr);
    QImage target = Filled(4, 4, qRgb(3, 3, 3));
    QPainter p(&target);
    gif.Draw(&p, QRect(0, 0, 4, 4), QRect(), TRUE);
    p.end();
    EXPECT_EQ(CountColour(target, qRgb(3, 3, 3)), 16);
}

TEST(GifTest, OversizedFramesAreReadPastWithoutAPicture) {
    GifFrameSpec huge, small;
    huge.width = huge.height = 65535;  // 4 G pixels claimed
    huge.indices = {1, 2, 3};
    huge.rawData = LzwEncode(huge.indices, 3);
    small.width = small.height = 2;
    small.indices = Pattern(2, 2, 8);
    CGifPicture gif;
    ASSERT_TRUE(LoadBytes(gif, BuildGif(4, 4, kTable, {huge, small})));
    ASSERT_EQ(gif.GetFrameCount(), 2);
    EXPECT_EQ(gif.GetFrame(0)->dib, nullptr);
    ExpectPixels(FrameImage(gif, 1), small.indices, kTable);
}

TEST(GifTest, TruncatedFilesLoadWhatTheyHold) {
    GifFrameSpec f;
    f.width = 20;
    f.height = 20;
    f.indices = Pattern(20, 20, 8);
    const QByteArray file = BuildGif(20, 20, kTable, {f, f});
    for (int cut = 13; cut < file.size(); cut += 7) {
        CGifPicture gif;
        EXPECT_TRUE(LoadBytes(gif, file.left(cut))) << cut;
        EXPECT_LE(gif.GetFrameCount(), 2);
    }
}

}  // namespace
