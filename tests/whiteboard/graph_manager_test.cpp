// The whiteboard model: pages, clearing, finding objects, ids, and the lock shared with a
// receive thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "temp_dir_fixture.h"
#include "whiteboard/CGraphManager.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard/GraphFactory.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

class Model : public ::testing::Test {
  protected:
    Model() {
        settings_.receiveDir = dir_.Path();
        model_.Init(nullptr, 42, nullptr);
    }
    CGraph* AddBox(DWORD page, int x = 10) {
        return model_.AddObject(
            MakeShape(kGraphRect, {{x, 10}, {x + 50, 60}}, Style{kRed, kRed, 0, 1, 17}, page));
    }
    CGraph* AddBackground(DWORD page) {
        auto back = CreateGraph(kGraphBackPicture, settings_);
        QImage image(20, 20, QImage::Format_RGB32);
        image.fill(Qt::gray);
        static_cast<CGraphPicture*>(back.get())->SetBitmap(image, 500, 500, FALSE, 0, 0, FALSE);
        back->SetPage(page);
        return model_.AddObject(std::move(back));
    }
    int CountOnPage(DWORD page) const {
        int n = 0;
        for (int i = 0; i < model_.ObjectCount(); ++i)
            n += model_.ObjectAt(i)->GetPage() == page;
        return n;
    }

    testfs::TempDir dir_;
    GraphSettings settings_;
    CGraphManager model_{settings_};
};

}  // namespace

TEST_F(Model, StartsOnAnEmptyFirstPageWithFreshSequenceNumbers) {
    EXPECT_EQ(model_.GetPage(), 0u);
    EXPECT_EQ(model_.ObjectCount(), 0);
    EXPECT_EQ(model_.FindObject(0, 0), -1);
    EXPECT_EQ(model_.TakeSequenceNumber(), 0u);
    EXPECT_EQ(model_.TakeSequenceNumber(), 1u);
    EXPECT_EQ(model_.GetOwnUserId(), 42u);
    EXPECT_EQ(model_.tool, CGraphManager::kToolPencil);
    EXPECT_EQ(model_.brushStyle, kBrushHollow);
    EXPECT_EQ(model_.font.lfHeight, -14);
}

TEST_F(Model, FindObjectReturnsTheLowerIndex) {
    AddBox(0);
    auto twin = MakeShape(kGraphLine, {{0, 0}, {1, 1}});
    twin->Init(nullptr, 9, 9, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    twin->AppendPoint(0, 0);
    twin->AppendPoint(1, 1);
    auto twin2 = MakeShape(kGraphLine, {{0, 0}, {1, 1}});
    twin2->Init(nullptr, 9, 9, 0, 0, 0, 0, 2, 16, DefaultWhiteboardFont(), 0);
    model_.AddObject(std::move(twin));
    model_.AddObject(std::move(twin2));
    EXPECT_EQ(model_.FindObject(9, 9), 1);
    EXPECT_EQ(model_.FindObject(9, 8), -1);
}

TEST_F(Model, TurningPagesKeepsEachPagesObjects) {
    CGraph* box = AddBox(3);
    model_.GotoPage(3);
    box->SetFlags(kFlagSelected);
    model_.SetCurrentObject(box);
    model_.GotoPage(4);
    EXPECT_EQ(model_.GetCurrentObject(), nullptr);
    EXPECT_EQ(PixelAt(model_.PageImage(), 30, 30), kWhite);
    model_.GotoPage(3);
    EXPECT_EQ(model_.GetCurrentObject(), nullptr);
    EXPECT_EQ(box->GetFlags(), kFlagSelected);  // still drawn with its handles
    EXPECT_EQ(PixelAt(model_.PageImage(), 30, 30), kRed);
    EXPECT_EQ(PixelAt(model_.PageImage(), 7, 7), 0u);  // a handle square
}

TEST_F(Model, ClearingPagesKeepsBackgroundsUntilClearAll) {
    AddBox(0);
    AddBackground(0);
    AddBox(2);
    AddBackground(2);
    model_.SetCurrentObject(model_.ObjectAt(0));
    model_.ClearPage(2);
    EXPECT_EQ(model_.GetCurrentObject(), nullptr);
    EXPECT_EQ(CountOnPage(2), 1);
    EXPECT_TRUE(model_.ObjectAt(model_.ObjectCount() - 1)->IsBackground());
    EXPECT_EQ(CountOnPage(0), 2);
    model_.ClearPage(0);
    EXPECT_EQ(PixelAt(model_.PageImage(), 30, 30), kWhite);
    EXPECT_NE(PixelAt(model_.PageImage(), 505, 505), kWhite);  // the background is redrawn
    model_.ClearAll();
    EXPECT_EQ(model_.ObjectCount(), 0);
    EXPECT_EQ(PixelAt(model_.PageImage(), 505, 505), kWhite);
}

TEST_F(Model, ClearingAPageWithNothingToClearKeepsEveryOtherObject) {
    CGraph* box = AddBox(0);
    AddBackground(1);
    model_.ClearPage(1);  // only a background there: nothing is removed
    model_.ClearPage(5);  // an empty page
    ASSERT_EQ(model_.ObjectCount(), 2);
    EXPECT_EQ(model_.ObjectAt(0), box);
    EXPECT_EQ(model_.FindObject(box->GetId1(), box->GetId2()), 0);
    model_.GotoPage(0);
    EXPECT_EQ(PixelAt(model_.PageImage(), 30, 30), kRed);
}

TEST_F(Model, RemovingBackPicturesRebuildsThePage) {
    AddBox(0);
    AddBackground(0);
    model_.RenderPage();
    ASSERT_NE(PixelAt(model_.PageImage(), 505, 505), kWhite);
    model_.RemoveBackPictures();
    EXPECT_EQ(model_.ObjectCount(), 1);
    EXPECT_EQ(PixelAt(model_.PageImage(), 505, 505), kWhite);
    EXPECT_EQ(PixelAt(model_.PageImage(), 30, 30), kRed);
}

TEST_F(Model, ChangingThePageColourRecreatesTheImages) {
    AddBox(0);
    model_.SetWhiteboardColour(0x00FFFF);
    model_.RecreateImages(nullptr);
    EXPECT_EQ(PixelAt(model_.PageImage(), 600, 600), 0x00FFFFu);
    EXPECT_EQ(PixelAt(model_.PageImage(), 30, 30), kRed);
}

// Records applied on another thread and pages rendered here take turns through the lock.
TEST_F(Model, ReceiveThreadAndRenderingShareTheLock) {
    constexpr int kRounds = 200;
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < kRounds; ++i)
            model_.AddObject(MakeShape(kGraphLine, {{i, 0}, {i, 100}}));
        done = true;
    });
    int renders = 0;
    while (!done && renders < 10000) {
        model_.RenderPage();
        ++renders;
    }
    receiver.join();
    model_.RenderPage();
    EXPECT_EQ(model_.ObjectCount(), kRounds);
    EXPECT_EQ(PixelAt(model_.PageImage(), 150, 50), 0u);
}
