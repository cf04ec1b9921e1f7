// The screen grabber's base: changed bands only, packed as 24-bit bottom-up bitmaps.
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

TEST(MotionScreen, FirstGrabIsWholeThenOnlyChangedBands) {
    PictureGrabber g;
    g.screen.fill(Qt::white);
    g.StartGetScreen();
    std::vector<ScreenBlock> blocks;
    const QRect area(0, 0, 200, 640);
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    EXPECT_EQ(blocks.size(), 32u) << "640 rows in bands of 20";
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    EXPECT_TRUE(blocks.empty());
    g.screen.setPixelColor(10, 45, QColor(1, 2, 3));
    ASSERT_TRUE(g.GetScreen(area, blocks, FALSE));
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].rect, QRect(0, 40, 200, 20));
    const BITMAPINFOHEADER* h = blocks[0].Header();
    EXPECT_EQ(h->biWidth, 200);
    EXPECT_EQ(h->biHeight, 20);
    EXPECT_EQ(h->biBitCount, 24);
    // Row 45 is the 6th row of the band: bottom-up it is stored at row 20 - 1 - 5.
    const BYTE* px = blocks[0].dib.data() + 40 + (20 - 1 - 5) * 600 + 10 * 3;
    EXPECT_EQ(px[0], 3);
    EXPECT_EQ(px[1], 2);
    EXPECT_EQ(px[2], 1);
    ASSERT_TRUE(g.GetScreen(area, blocks, TRUE));
    EXPECT_EQ(blocks.size(), 32u);
    EXPECT_FALSE(g.GetScreen(QRect(0, 0, 0, 0), blocks, FALSE));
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
