// The broadcast window's skin: defaults, missing pictures, names that leave the folder, the
// button cap, the polygon's offset, the white-cut region, hit tests, and the shipped skin.
#include <gtest/gtest.h>

#include <QApplication>
#include <fstream>

#include <set>
#include "platform/AppPaths.h"
#include "reelcast/CReelcastDlg.h"
#include "reelcast/ReelcastSkin.h"
#include "reelcast_fakes.h"
#include "shell/CAdjustButton_Camlink.h"
#include "temp_dir_fixture.h"

namespace {

void WriteIni(const std::filesystem::path& dir, const std::string& text) {
    std::ofstream(dir / "reelcast.ini") << text;
}

QImage Solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(c);
    return img;
}

TEST(ReelcastSkin, DefaultsWithoutAFile) {
    testfs::TempDir dir;
    const ReelcastSkin s = ReelcastSkin::Load(dir.Path());
    EXPECT_EQ(s.title, "Reelcast");
    EXPECT_TRUE(s.background.isNull());
    EXPECT_EQ(s.video, QRect(QPoint(48, 70), QPoint(551, 390)));
    EXPECT_TRUE(s.buttons.empty());
    EXPECT_FALSE(s.progress.Present());
    EXPECT_TRUE(s.Shape().isEmpty());
}

TEST(ReelcastSkin, PicturesStayInTheSkinFolder) {
    testfs::TempDir dir;
    std::filesystem::create_directories(dir.Path() / "skin");
    Solid(40, 30, Qt::red).save(QString::fromStdString((dir.Path() / "outside.bmp").string()));
    Solid(40, 30, Qt::blue).save(QString::fromStdString((dir.Path() / "skin" / "in.bmp").string()));
    const auto skin = dir.Path() / "skin";
    const struct {
        const char* name;
        bool loads;
    } kCases[] = {{"in.bmp", true},          {"..\\outside.bmp", false},
                  {"../outside.bmp", false}, {"sub/../../outside.bmp", false},
                  {"missing.bmp", false},    {"", false}};
    for (const auto& c : kCases) {
        WriteIni(skin, std::string("[Main]\nImageName=") + c.name + "\n");
        EXPECT_EQ(!ReelcastSkin::Load(skin).background.isNull(), c.loads) << c.name;
    }
    WriteIni(skin, "[Main]\nImageName=" + (dir.Path() / "outside.bmp").string() + "\n");
    EXPECT_TRUE(ReelcastSkin::Load(skin).background.isNull());
}

TEST(ReelcastSkin, ButtonsSlidersAndTheirCap) {
    testfs::TempDir dir;
    std::string ini = "[Button]\nCount=12\n";
    for (int i = 1; i <= 12; ++i)
        ini += "Button" + std::to_string(i) + "=" + std::to_string(i * 10) + " 20 " +
               std::to_string(i * 10 + 8) + " 50 " + std::to_string(4000 + i) + " Tip" +
               std::to_string(i) + "\n";
    ini += "[Slider]\nProgress=48 398 552 414 t.bmp th.bmp\nVolume=1 2\nBalance=\n";
    ini += "[Main]\nVideo=10 20 330 260\nTitle=" + std::string(5000, 'x') + "\n";
    WriteIni(dir.Path(), ini);
    const ReelcastSkin s = ReelcastSkin::Load(dir.Path());
    ASSERT_EQ(s.buttons.size(), 8u);
    EXPECT_EQ(s.buttons[0].rect, QRect(10, 20, 8, 30));
    EXPECT_EQ(s.buttons[7].command, 4008);
    EXPECT_EQ(s.buttons[2].tip, "Tip3");
    EXPECT_EQ(s.progress.rect, QRect(48, 398, 504, 16));
    EXPECT_EQ(s.progress.thumb, "th.bmp");
    EXPECT_FALSE(s.volume.Present());
    EXPECT_FALSE(s.balance.Present());
    EXPECT_EQ(s.video, QRect(10, 20, 320, 240));
    EXPECT_LE(s.title.size(), ReelcastSkin::kMaxValueChars);
    EXPECT_EQ(s.HitTest(QPoint(12, 30)), 0);
    EXPECT_EQ(s.HitTest(QPoint(19, 30)), -1);
    EXPECT_EQ(s.HitTest(QPoint(80, 49)), 7);
}

TEST(ReelcastSkin, PolygonShapeIsMovedBy3) {
    testfs::TempDir dir;
    WriteIni(dir.Path(),
             "[PolyPoint]\ncount=4\nPoint1=10 10\nPoint2=90 10\nPoint3=90 70\nPoint4=10 70\n");
    const QRegion r = ReelcastSkin::Load(dir.Path()).Shape();
    EXPECT_EQ(r.boundingRect().topLeft(), QPoint(13, 13));
    EXPECT_FALSE(r.contains(QPoint(12, 20)));
    EXPECT_TRUE(r.contains(QPoint(13, 13)));
    // more than 200 points: the shape picture of the skin
    QImage shape = Solid(50, 40, Qt::white);
    for (int y = 5; y < 25; ++y)
        for (int x = 10; x < 30; ++x)
            shape.setPixel(x, y, qRgb(0, 0, 0));
    shape.save(QString::fromStdString((dir.Path() / "RcShape.bmp").string()));
    WriteIni(dir.Path(), "[PolyPoint]\ncount=201\n");
    EXPECT_EQ(ReelcastSkin::Load(dir.Path()).Shape().boundingRect(), QRect(10, 5, 20, 20));
}

TEST(ReelcastSkin, BitmapToRegionCutsExactlyTheWhite) {
    QImage img = Solid(20, 10, Qt::white);
    img.setPixel(3, 2, qRgb(254, 255, 255));
    img.setPixel(4, 2, qRgb(0, 0, 0));
    img.setPixel(5, 2, qRgb(255, 255, 254));
    img.setPixel(19, 9, qRgb(10, 20, 30));
    const QRegion exact = BitmapToRegion(img, 0xFFFFFF, 0);
    EXPECT_EQ(exact.rectCount(), 2);
    EXPECT_EQ(exact, QRegion(3, 2, 3, 1) + QRegion(19, 9, 1, 1));
    // a tolerance widens what counts as white; [colour, colour + tolerance] per channel
    const QRegion loose = BitmapToRegion(img, 0xFEFEFE, 0x010101);
    EXPECT_EQ(loose, QRegion(4, 2, 1, 1) + QRegion(19, 9, 1, 1));
    EXPECT_TRUE(BitmapToRegion(QImage(), 0xFFFFFF, 0).isEmpty());
    // many runs (past one block of 2000 rectangles) come out whole
    QImage stripes = Solid(200, 40, Qt::white);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; x += 2)
            stripes.setPixel(x, y, qRgb(0, 0, 0));
    const QRegion many = BitmapToRegion(stripes, 0xFFFFFF, 0);
    EXPECT_EQ(many.rectCount(), 4000);
}

TEST(ReelcastSkin, TheShippedSkinIsComplete) {
    const auto folder = AppPaths::ProgramDataDir() / "Skin" / "Normal";
    const ReelcastSkin s = ReelcastSkin::Load(folder);
    ASSERT_FALSE(s.background.isNull()) << folder;
    EXPECT_EQ(s.hot.size(), s.background.size());
    std::set<int> ids;
    for (const auto& b : s.buttons)
        ids.insert(b.command);
    EXPECT_EQ(ids, (std::set<int>{4000, 4001, 4002, 4003, 4004, 4008}));
    for (const auto* sl : {&s.progress, &s.volume, &s.balance}) {
        EXPECT_TRUE(sl->Present());
        EXPECT_FALSE(s.Picture(sl->thumb).isNull());
        EXPECT_FALSE(s.Picture(sl->track).isNull());
    }
    EXPECT_FALSE(s.Picture(ReelcastSkin::kShapePicture).isNull());
    const QRegion shape = s.Shape();
    EXPECT_EQ(shape.boundingRect(), QRect(0, 0, s.background.width(), s.background.height()));
    EXPECT_FALSE(shape.contains(QPoint(1, 1)));  // a cut corner
    // the window made from it: its size, its shape, its sliders, hot buttons
    auto state = std::make_shared<reeltest::RecordingPlayer::State>();
    ReelcastEnv env;
    env.sender = true;
    env.skinFolder = folder;
    env.makePlayer = [state] { return std::make_unique<reeltest::RecordingPlayer>(state); };
    CReelcastDlg dlg(std::move(env));
    EXPECT_EQ(dlg.size(), s.background.size());
    EXPECT_EQ(dlg.mask(), shape);
    dlg.show();
    QApplication::processEvents();
    dlg.grab();
    ASSERT_NE(dlg.Slider(CReelcastDlg::kSliderPosition), nullptr);
    ASSERT_NE(dlg.Slider(CReelcastDlg::kSliderVolume), nullptr);
    ASSERT_NE(dlg.Slider(CReelcastDlg::kSliderBalance), nullptr);
    EXPECT_FALSE(dlg.Slider(CReelcastDlg::kSliderPosition)->isEnabled());
    dlg.Close();
}

}  // namespace
