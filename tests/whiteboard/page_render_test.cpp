// What a rendered page shows, checked at chosen pixels: hollow and filled figures, hatches,
// pen widths and styles, round corners, text, handles, and the order of layers.
#include <gtest/gtest.h>

#include <QPainter>

#include "base/FixedText.h"
#include "temp_dir_fixture.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/CTextBoxGraph.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard/internal/GdiStyle.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

class PageRender : public ::testing::Test {
  protected:
    PageRender() {
        settings_.receiveDir = dir_.Path();
        model_ = std::make_unique<CGraphManager>(settings_);
        model_->Init(nullptr, 5, nullptr);
    }
    CGraph* Add(DWORD type, std::vector<std::pair<int, int>> points, const Style& style,
                DWORD page = 0) {
        return model_->AddObject(MakeShape(type, std::move(points), style, page));
    }
    const QImage& Render() {
        model_->RenderPage();
        return model_->PageImage();
    }

    testfs::TempDir dir_;
    GraphSettings settings_;
    std::unique_ptr<CGraphManager> model_;
};

}  // namespace

TEST_F(PageRender, NewModelShowsAnEmptyPageInThePageColour) {
    const QImage& page = model_->PageImage();
    ASSERT_EQ(page.size(), QSize(1200, 1700));
    EXPECT_EQ(CountIn(page, page.rect(), kWhite), 1200 * 1700);
    GraphSettings grey;
    grey.wbColor = 0x808080;
    CGraphManager other(grey);
    other.Init(nullptr, 1, nullptr);
    EXPECT_EQ(PixelAt(other.PageImage(), 600, 900), 0x808080u);
}

TEST_F(PageRender, HollowFilledAndHatchedBoxes) {
    Add(kGraphRect, {{10, 10}, {110, 110}}, Style{kRed, kBlue, 0, 1, kBrushHollow});
    Add(kGraphRect, {{200, 10}, {300, 110}}, Style{kRed, kBlue, 0, 1, kBrushSolid});
    Add(kGraphRect, {{400, 8}, {500, 112}}, Style{kRed, kGreen, 0, 1, HS_FDIAGONAL});
    const QImage& page = Render();
    EXPECT_EQ(PixelAt(page, 60, 60), kWhite);  // hollow
    EXPECT_EQ(PixelAt(page, 10, 60), kRed);    // its outline
    EXPECT_EQ(PixelAt(page, 109, 60), kRed);   // right edge is exclusive: last column 109
    EXPECT_EQ(PixelAt(page, 110, 60), kWhite);
    EXPECT_EQ(PixelAt(page, 250, 60), kBlue);  // solid fill
    // Forward diagonal hatch in the fill colour, anchored at the page origin, gaps clear.
    EXPECT_EQ(PixelAt(page, 448, 48), kGreen);
    EXPECT_EQ(PixelAt(page, 449, 49), kGreen);
    EXPECT_EQ(PixelAt(page, 450, 48), kWhite);
    EXPECT_EQ(PixelAt(page, 452, 48), kWhite);
    EXPECT_TRUE(HatchPixelSet(HS_FDIAGONAL, 448, 48));
    EXPECT_FALSE(HatchPixelSet(HS_FDIAGONAL, 450, 48));
}

TEST_F(PageRender, EveryHatchDrawsItsPattern) {
    for (int hatch = HS_HORIZONTAL; hatch <= HS_DIAGCROSS; ++hatch) {
        model_->ClearAll();
        Add(kGraphRect, {{0, 0}, {64, 64}}, Style{kRed, kBlue, 0, 1, hatch});
        const QImage& page = Render();
        int set = 0;
        for (int y = 8; y < 16; ++y)
            for (int x = 8; x < 16; ++x) {
                EXPECT_EQ(PixelAt(page, x, y), HatchPixelSet(hatch, x, y) ? kBlue : kWhite)
                    << hatch << " " << x << "," << y;
                set += HatchPixelSet(hatch, x, y);
            }
        EXPECT_GT(set, 0);
        EXPECT_LT(set, 64);
    }
}

TEST_F(PageRender, PenWidthAndStyles) {
    Add(kGraphLine, {{10, 100}, {300, 100}}, Style{kRed, 0, PS_SOLID, 1, 16});
    Add(kGraphLine, {{10, 200}, {300, 200}}, Style{kRed, 0, PS_SOLID, 9, 16});
    Add(kGraphLine, {{10, 300}, {300, 300}}, Style{kRed, 0, PS_DASH, 1, 16});
    Add(kGraphLine, {{10, 400}, {300, 400}}, Style{kRed, 0, PS_DASH, 5, 16});
    const QImage& page = Render();
    EXPECT_EQ(PixelAt(page, 100, 100), kRed);
    EXPECT_EQ(PixelAt(page, 100, 103), kWhite);
    EXPECT_EQ(PixelAt(page, 100, 203), kRed);  // half of 9 either side
    EXPECT_EQ(PixelAt(page, 100, 206), kWhite);
    // A one-pixel dashed pen leaves gaps; a wider one draws solid.
    const int dashed = CountIn(page, QRect(20, 300, 200, 1), kRed);
    EXPECT_GT(dashed, 100);
    EXPECT_LT(dashed, 190);
    EXPECT_EQ(CountIn(page, QRect(20, 400, 200, 1), kRed), 200);
}

TEST_F(PageRender, RoundCornersEllipsesAndCircles) {
    Add(kGraphRoundRect, {{10, 10}, {210, 110}}, Style{kRed, kBlue, 0, 1, kBrushSolid});
    Add(kGraphEllipse, {{300, 10}, {500, 110}}, Style{kRed, kBlue, 0, 1, kBrushSolid});
    Add(kGraphCircle, {{600, 10}, {700, 110}}, Style{kRed, kBlue, 0, 1, kBrushHollow});
    const QImage& page = Render();
    EXPECT_EQ(PixelAt(page, 13, 13), kWhite);  // the corner is cut off
    EXPECT_EQ(PixelAt(page, 110, 60), kBlue);
    EXPECT_EQ(PixelAt(page, 110, 10), kRed);  // straight top edge in the middle
    EXPECT_EQ(PixelAt(page, 303, 13), kWhite);
    EXPECT_EQ(PixelAt(page, 400, 60), kBlue);
    EXPECT_EQ(PixelAt(page, 650, 60), kWhite);  // hollow circle
    EXPECT_EQ(PixelAt(page, 600, 60), kRed);
}

TEST_F(PageRender, TextIsDrawnInItsBoxInThePenColour) {
    LOGFONTA font = DefaultWhiteboardFont();
    font.lfHeight = -20;
    SetFixedText(font.lfFaceName, "DejaVu Sans");
    auto box = std::make_unique<CTextBoxGraph>();
    box->Init(nullptr, 1, 1, 0, kRed, 0, 0, 2, 16, font, 0);
    box->AppendPoint(100, 100);
    box->AppendPoint(160, 160);
    box->SetTextDirect("WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW WWWWWWWWWW");
    model_->AddObject(std::move(box));
    const QImage& page = Render();
    // Drawn from the top of the box (no vertical centring of several lines), clipped to it.
    // Glyph edges may be smoothed: count what is not page colour, and the pure pen colour.
    const int inked = 60 * 20 - CountIn(page, QRect(100, 100, 60, 20), kWhite);
    EXPECT_GT(inked, 40);
    EXPECT_GT(CountIn(page, QRect(100, 100, 60, 60), kRed), 0);
    EXPECT_EQ(CountIn(page, QRect(160, 90, 200, 100), kWhite), 200 * 100);
    EXPECT_EQ(CountIn(page, QRect(90, 160, 100, 40), kWhite), 100 * 40);
}

TEST_F(PageRender, SelectedShapesShowHandles) {
    CGraph* rect = Add(kGraphRect, {{100, 100}, {200, 200}}, Style{kRed, 0, 0, 1, 16});
    rect->SetFlags(kFlagSelected);
    const QImage& page = Render();
    EXPECT_EQ(CountIn(page, QRect(96, 96, 8, 8), kBlack), 64);
    EXPECT_EQ(CountIn(page, QRect(196, 196, 8, 8), kBlack), 64);
}

TEST_F(PageRender, LayersPagesAndTheCurrentObject) {
    Add(kGraphRect, {{0, 0}, {100, 100}}, Style{kRed, kRed, 0, 1, kBrushSolid});
    Add(kGraphRect, {{50, 50}, {150, 150}}, Style{kBlue, kBlue, 0, 1, kBrushSolid});
    Add(kGraphRect, {{0, 0}, {300, 300}}, Style{kGreen, kGreen, 0, 1, kBrushSolid}, 1);
    // A background picture added after the drawings still lies beneath them.
    auto back = CreateGraph(kGraphBackPicture, settings_);
    QImage grey(400, 400, QImage::Format_RGB32);
    grey.fill(qRgb(128, 128, 128));
    ASSERT_TRUE(static_cast<CGraphPicture*>(back.get())->SetBitmap(grey, 0, 0, FALSE, 0, 0, FALSE));
    model_->AddObject(std::move(back));
    const QImage& page = Render();
    EXPECT_EQ(PixelAt(page, 75, 75), kBlue);  // later object on top
    EXPECT_EQ(PixelAt(page, 25, 25), kRed);
    EXPECT_EQ(PixelAt(page, 200, 200), 0x808080u);  // background under, page 1 not shown
    EXPECT_EQ(PixelAt(page, 500, 500), kWhite);

    // An object being moved stays out of the page image, but shows in the composition.
    CGraph* blue = model_->ObjectAt(1);
    blue->SetFlags(kFlagSelected | kFlagMoving);
    model_->SetCurrentObject(blue);
    model_->RenderPage();
    EXPECT_EQ(PixelAt(model_->PageImage(), 75, 75), kRed);
    QImage screen(1200, 1700, QImage::Format_RGB32);
    screen.fill(Qt::black);
    {
        QPainter dc(&screen);
        model_->ComposeCurrent(&dc, QRect(0, 0, 200, 200));
    }
    EXPECT_EQ(PixelAt(screen, 75, 75), kBlue);
    EXPECT_EQ(PixelAt(screen, 300, 300), kBlack);  // outside the area nothing is copied
    {
        QPainter dc(&screen);
        model_->DropCurrent(&dc, blue);
    }
    EXPECT_EQ(blue->GetFlags(), 0u);
    EXPECT_EQ(PixelAt(model_->PageImage(), 75, 75), kBlue);

    model_->GotoPage(1);
    EXPECT_EQ(PixelAt(model_->PageImage(), 200, 200), kGreen);
    EXPECT_EQ(model_->GetCurrentObject(), nullptr);
}
