// Pictures: the image made from a bitmap (cut or scaled), its temporary file, the block sent
// once, and what a receiver keeps.
#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <set>

#include "temp_dir_fixture.h"
#include "whiteboard/CGraphBackPicture.h"
#include "whiteboard/CGraphPicture.h"
#include "whiteboard_fixture.h"

using namespace wbtest;

namespace {

class Picture : public ::testing::Test {
  protected:
    Picture() { settings_.receiveDir = dir_.Path(); }
    QImage Checker(int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(qRgb(255, 0, 0));
        QPainter p(&image);
        p.fillRect(0, 0, w / 2, h / 2, QColor(0, 0, 255));
        return image;
    }
    // A 200 × 200 white page with the object drawn on it.
    static QImage DrawnOnWhite(CGraph& object) {
        QImage page(200, 200, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter dc(&page);
        object.Draw(&dc);
        dc.end();
        return page;
    }
    int KbpFiles() const {
        int n = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path()))
            n += e.path().extension() == ".kbp";
        return n;
    }

    testfs::TempDir dir_;
    GraphSettings settings_;
};

}  // namespace

TEST_F(Picture, SizeLimitsCutOrScale) {
    CGraphPicture cut(settings_);
    ASSERT_TRUE(cut.SetBitmap(Checker(400, 300), 10, 20, FALSE, 100, 200, TRUE));
    EXPECT_EQ(cut.PointAt(1), (GraphPoint{110, 220}));
    // The top-left part is kept: all of it lies in the blue quarter.
    const QImage kept = cut.DecodeImage();
    ASSERT_EQ(kept.size(), QSize(100, 200));
    EXPECT_GT(qBlue(kept.pixel(50, 100)), 200);

    CGraphPicture scaled(settings_);
    ASSERT_TRUE(scaled.SetBitmap(Checker(400, 300), 0, 0, TRUE, 100, 200, TRUE));
    EXPECT_EQ(scaled.PointAt(1), (GraphPoint{100, 75}));
    const QImage whole = scaled.DecodeImage();
    EXPECT_GT(qRed(whole.pixel(90, 70)), 200);  // the red part is still there

    CGraphPicture tall(settings_);
    ASSERT_TRUE(tall.SetBitmap(Checker(100, 400), 0, 0, TRUE, 200, 100, TRUE));
    EXPECT_EQ(tall.PointAt(1), (GraphPoint{25, 100}));

    CGraphPicture none(settings_);
    EXPECT_FALSE(none.SetBitmap(QImage(), 0, 0, FALSE, 0, 0, FALSE));
}

TEST_F(Picture, TemporaryFilesAreUniqueAndGoWithTheirObject) {
    {
        std::vector<std::unique_ptr<CGraphPicture>> pictures;
        std::set<QString> names;
        for (int i = 0; i < 20; ++i) {
            pictures.push_back(std::make_unique<CGraphPicture>(settings_));
            ASSERT_TRUE(pictures.back()->SetBitmap(Checker(8, 8), 0, 0, FALSE, 0, 0, FALSE));
            const QString path = pictures.back()->TempPath();
            EXPECT_TRUE(path.endsWith(".kbp"));
            EXPECT_TRUE(QFile::exists(path));
            names.insert(path);
        }
        EXPECT_EQ(names.size(), 20u);
        EXPECT_EQ(KbpFiles(), 20);
        pictures.resize(5);
        EXPECT_EQ(KbpFiles(), 5);
    }
    EXPECT_EQ(KbpFiles(), 0);
}

TEST_F(Picture, BlockWithoutTempFolderStaysInMemory) {
    testfs::TempDir other;
    GraphSettings blocked;
    blocked.receiveDir = other.Path() / "file-in-the-way";
    testfs::WriteFile(blocked.receiveDir, "x");  // a file where the folder should be
    CGraphPicture picture(blocked);
    ASSERT_TRUE(picture.SetBitmap(Checker(16, 16), 0, 0, FALSE, 0, 0, FALSE));
    EXPECT_TRUE(picture.TempPath().isEmpty());
    EXPECT_FALSE(picture.DecodeImage().isNull());
    EXPECT_FALSE(picture.DecodeImage().isNull());  // still there after a draw
    const auto record = SaveOf(picture);
    EXPECT_GT(record.size(), 16u);
}

TEST_F(Picture, ReceiverKeepsItsImageWhenOnlyCornersArrive) {
    CGraphPicture sender(settings_);
    ASSERT_TRUE(sender.SetBitmap(Checker(40, 30), 0, 0, FALSE, 0, 0, FALSE));
    const auto first = SaveOf(sender);
    sender.SetPoint(0, 100, 100);
    sender.SetPoint(1, 180, 160);
    const auto moved = SaveOf(sender);
    EXPECT_EQ(moved.size(), 16u);

    CGraphPicture receiver(settings_);
    ASSERT_TRUE(receiver.Load(0, nullptr, 1, 1, first.data(), static_cast<int>(first.size())));
    ASSERT_TRUE(receiver.Load(0, nullptr, 1, 1, moved.data(), static_cast<int>(moved.size())));
    EXPECT_EQ(receiver.PointAt(1), (GraphPoint{180, 160}));
    EXPECT_EQ(receiver.DecodeImage().size(), QSize(40, 30));

    // A new picture loaded from corners only has no image and draws nothing.
    CGraphPicture late(settings_);
    ASSERT_TRUE(late.Load(0, nullptr, 1, 1, moved.data(), static_cast<int>(moved.size())));
    EXPECT_FALSE(late.HasImage());
    const QImage page = DrawnOnWhite(late);
    EXPECT_EQ(page.pixel(150, 150), qRgb(255, 255, 255));
}

TEST_F(Picture, DrawStretchesOntoTheCorners) {
    CGraphBackPicture picture(settings_);
    ASSERT_TRUE(picture.SetBitmap(Checker(10, 10), 0, 0, FALSE, 0, 0, FALSE));
    picture.SetPoint(0, 100, 100);
    picture.SetPoint(1, 60, 60);  // reversed corners are normalised
    const QImage page = DrawnOnWhite(picture);
    EXPECT_EQ(page.pixel(65, 65), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(95, 95), qRgb(255, 0, 0));
    EXPECT_EQ(page.pixel(100, 100), qRgb(255, 255, 255));
}

// Corners from a file or a peer may name a picture far larger than any page: it is drawn
// scaled into what is seen, without a stretched copy of its whole size.
TEST_F(Picture, AHugeStretchIsDrawnWithoutACopyOfItsSize) {
    CGraphBackPicture picture(settings_);
    ASSERT_TRUE(picture.SetBitmap(Checker(10, 10), 0, 0, FALSE, 0, 0, FALSE));
    picture.SetPoint(0, 0, 0);
    picture.SetPoint(1, 400000, 400000);  // 1.6 × 10^11 pixels if copied
    const QImage page = DrawnOnWhite(picture);
    // The checker's blue quarter covers the whole small page.
    EXPECT_EQ(page.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(page.pixel(199, 199), qRgb(0, 0, 255));
}
