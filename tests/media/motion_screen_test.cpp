// The screen grabber's base: changed 32 x 32 tiles only, merged, packed as 24-bit bottom-up
// bitmaps.
#include <gtest/gtest.h>

#include <QImage>

#include "media/CGetMotionScreen.h"

namespace {

class PictureGrabber : public CGetMotionScreen {
  public:
    QImage screen{200, 640, QImage::Format_RGB32};

  protected:
    QImage GrabArea(const QRect& area) override { return screen.copy(area); }
};

TEST(MotionScreen, FirstGrabIsWholeThenOnlyChangedTiles) {
    PictureGrabber g;
    g.screen.fill(Qt::white);
    g.StartGetScreen();
    std::vector<ScreenBlock> blocks;
    const QRect area(0, 0, 200, 640);
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    ASSERT_EQ(blocks.size(), 1u) << "every tile changed: one rectangle";
    EXPECT_EQ(blocks[0].rect, area);
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    EXPECT_TRUE(blocks.empty());
    g.screen.setPixelColor(10, 45, QColor(1, 2, 3));
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].rect, QRect(0, 32, 32, 32));
    const BITMAPINFOHEADER* h = blocks[0].Header();
    EXPECT_EQ(h->biWidth, 32);
    EXPECT_EQ(h->biHeight, 32);
    EXPECT_EQ(h->biBitCount, 24);
    // Row 45 is the 14th row of the tile: bottom-up it is stored at row 32 - 1 - 13.
    const BYTE* px = blocks[0].dib.data() + 40 + (32 - 1 - 13) * 96 + 10 * 3;
    EXPECT_EQ(px[0], 3);
    EXPECT_EQ(px[1], 2);
    EXPECT_EQ(px[2], 1);
    // Changes in two far corners: two tiles, not the band between them.
    g.screen.setPixelColor(199, 639, QColor(9, 9, 9));
    g.screen.setPixelColor(0, 0, QColor(9, 9, 9));
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].rect, QRect(0, 0, 32, 32));
    EXPECT_EQ(blocks[1].rect, QRect(192, 608, 8, 32)) << "clipped to the area";
    ASSERT_TRUE(g.GetScreen(area, blocks, TRUE));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].rect, area);
    EXPECT_FALSE(g.GetScreen(QRect(0, 0, 0, 0), blocks, FALSE));
}

// A checkerboard of changed tiles is more than 32 runs: the merge covers every changed tile
// with at most 32 rectangles.
TEST(MotionScreen, ManyChangesMergeIntoAtMost32Rectangles) {
    const int columns = 60, rows = 34;
    std::vector<bool> dirty(columns * rows, false);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            dirty[y * columns + x] = ((x + y) % 3) == 0;
    const QSize size(1920, 1080);
    const auto rects = CGetMotionScreen::MergeTiles(dirty, columns, rows, size);
    ASSERT_LE(rects.size(), 32u);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            if (!dirty[y * columns + x]) continue;
            const QRect tile = QRect(x * 32, y * 32, 32, 32) & QRect(QPoint(0, 0), size);
            bool covered = false;
            for (const QRect& r : rects)
                covered = covered || r.contains(tile);
            ASSERT_TRUE(covered) << x << "," << y;
        }
    // A 100 x 100 change covers 4 x 4 tiles at most: one rectangle of it.
    std::vector<bool> square(columns * rows, false);
    for (int y = 3; y <= 6; ++y)
        for (int x = 10; x <= 13; ++x)
            square[y * columns + x] = true;
    const auto one = CGetMotionScreen::MergeTiles(square, columns, rows, size);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0], QRect(320, 96, 128, 128));
}

TEST(MotionScreen, SizesAndPalettes) {
    EXPECT_EQ(CGetMotionScreen::ImageSize(3, 2, 24), 24u);
    EXPECT_EQ(CGetMotionScreen::ImageSize(10, 1, 8), 12u);
    EXPECT_EQ(CGetMotionScreen::ImageSize(0, 5, 24), 0u);
    BITMAPINFOHEADER h{};
    h.biSize = 40;
    h.biBitCount = 8;
    EXPECT_EQ(CGetMotionScreen::PaletteColorCount(&h), 256);
    h.biClrUsed = 16;
    EXPECT_EQ(CGetMotionScreen::PaletteColorCount(&h), 16);
    h.biBitCount = 24;
    EXPECT_EQ(CGetMotionScreen::PaletteColorCount(&h), 0);

    h.biBitCount = 4;
    h.biClrUsed = 2;
    std::vector<BYTE> dib(40 + 8);
    std::memcpy(dib.data(), &h, 40);
    dib[40] = 0x10;  // blue
    dib[42] = 0x30;  // red
    CPalette pal;
    EXPECT_EQ(CGetMotionScreen::CreatePalette(dib, &pal, 0), 2);
    EXPECT_EQ(pal.Entries()[0].peRed, 0x30);
    EXPECT_EQ(pal.Entries()[0].peBlue, 0x10);
    dib.resize(44);  // the table does not fit
    EXPECT_EQ(CGetMotionScreen::CreatePalette(dib, &pal, 0), 0);
}

}  // namespace
