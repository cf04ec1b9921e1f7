#include <gtest/gtest.h>

#include <QImage>
#include <array>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "config/CSysParam.h"
#include "config/SkinLayout.h"
#include "platform/AppPaths.h"
#include "platform/CJpeg.h"
#include "platform/IniFile.h"
#include "platform/ScriptedDialogService.h"
#include "temp_dir_fixture.h"

namespace fs = std::filesystem;

// Rectangles print as their four numbers in failure messages.
void PrintTo(const RectValue& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

// A JPEG file of one colour.
void WriteJpeg(const fs::path& path, int width, int height, BYTE grey = 128) {
    const std::size_t stride = CJpeg::RowBytes(width);
    std::vector<BYTE> pixels(stride * static_cast<std::size_t>(height), grey);
    std::vector<BYTE> out(pixels.size() + 10240);
    const int n = CJpeg::RGB2Jpeg(out, pixels, width, height, 1, 80);
    ASSERT_GT(n, 0);
    testfs::WriteFile(
        path, std::string(reinterpret_cast<const char*>(out.data()), static_cast<std::size_t>(n)));
}

// The pictures the defaults name, under a skin folder.
void WriteDefaultPictures(const fs::path& skin) {
    WriteJpeg(skin / "Skin/TopHot.jpg", 60, 20);
    WriteJpeg(skin / "Skin/TopCold.jpg", 60, 20);
    WriteJpeg(skin / "Skin/ToolHot.jpg", 50, 12);
    WriteJpeg(skin / "Skin/ToolCold.jpg", 50, 12);
    WriteJpeg(skin / "Skin/bar.jpg", 30, 10);
    WriteJpeg(skin / "Skin/listH.jpg", 16, 40);
    WriteJpeg(skin / "Skin/listC.jpg", 16, 40);
}

// A program folder with one skin "Test" in a private folder, and a data object reading it.
class SkinWorld {
  public:
    SkinWorld() : param_(std::make_unique<CSysParam>()) {
        param_->m_szProgramDir = (root_.Path() / "prog").string() + "/";
        param_->m_szCurSkin = "Test";
        param_->SetScreenWidthForSkin(1024);
        fs::create_directories(Skin());
    }
    fs::path Skin() const { return root_.Path() / "prog" / "Skin" / "Test"; }
    void WriteIni(const std::string& file, const std::string& text) const {
        testfs::WriteFile(Skin() / file, text);
    }
    CSysParam& Param() { return *param_; }
    ScriptedDialogService& Dialogs() { return dialogs_; }

  private:
    testfs::TempDir root_;
    std::unique_ptr<CSysParam> param_;
    ScriptedDialogService dialogs_;
    ScopedDialogService installed_{&dialogs_};
};

IniFile Ini(const std::string& text) {
    IniFile ini;
    ini.Parse(text);
    return ini;
}

RectValue Rect(int l, int t, int r, int b) {
    return {l, t, r, b};
}

TEST(SkinLayoutTest, ScreenWidthChoosesTheDescriptionFile) {
    const std::pair<int, std::string_view> cases[] = {
        {640, "800.ini"}, {800, "800.ini"}, {801, "1024.ini"}, {1280, "1024.ini"}};
    for (const auto& [width, file] : cases) {
        SkinWorld w;
        w.WriteIni("800.ini", "[Main]\nsize=800 600\n");
        w.WriteIni("1024.ini", "[Main]\nsize=1024 768\n");
        w.Param().SetScreenWidthForSkin(width);
        w.Param().LoadSkinLayout(TRUE);
        EXPECT_EQ(fs::path(w.Param().m_szSkinIni), w.Skin() / file) << width;
        const SizeValue expected = file == "800.ini" ? SizeValue{800, 572} : SizeValue{1024, 740};
        EXPECT_EQ(w.Param().m_szMain, expected) << width;
    }
}

TEST(SkinLayoutTest, MissingKeysTakeTheDefaults) {
    const SkinDescription d = SkinLayout::Read(Ini(""), true);
    EXPECT_EQ(d.mainWidth, 800);
    EXPECT_EQ(d.mainHeight, 600);
    EXPECT_EQ(d.top.numbers, Rect(0, 0, 800, 80));
    EXPECT_EQ(d.top.pictures, (std::array<std::string, 3>{"Skin\\TopHot.jpg", "Skin\\TopCold.jpg",
                                                          "Skin\\TopCold.jpg"}));
    EXPECT_EQ(d.toolBar.stretchLeft, 0);
    EXPECT_EQ(d.toolBar.stretchRight, 0);
    EXPECT_EQ(d.toolBar.pictures[kSkinHot], "Skin\\ToolHot.jpg");
    EXPECT_EQ(d.toolBar.pictures[kSkinDisabled], "Skin\\ToolCold.jpg");
    EXPECT_EQ(d.videoBarVolume, Rect(25, 8, 10, 40));
    EXPECT_EQ(d.videoBarFontSize, 12);
    EXPECT_EQ(d.videoBarFont, RGB(0, 0, 255));
    EXPECT_EQ(d.videoBarBack, Rect(25, 8, 8, 10));
    EXPECT_EQ(d.videoBarBack5, 40);
    EXPECT_EQ(d.videoBarBack6, 40);
    EXPECT_EQ(d.videoBarPicture, "Skin\\bar.jpg");
    EXPECT_EQ(d.split, RGB(34, 123, 158));
    EXPECT_EQ(d.list.numbers, Rect(0, 64, 110, 710));
    EXPECT_EQ(d.list.pictures[kSkinHot], "Skin\\listH.jpg");
    EXPECT_EQ(d.list.pictures[kSkinCold], "Skin\\listC.jpg");
    EXPECT_EQ(d.bottom.numbers, Rect(0, 520, 800, 600));
    EXPECT_EQ(d.bottom.pictures[kSkinHot], "Skin\\TopHot.jpg");

    // Without any description file the skin still loads from the pictures the defaults name.
    SkinWorld w;
    WriteDefaultPictures(w.Skin());
    EXPECT_TRUE(w.Param().LoadSkinLayout(FALSE));
    CSysParam& p = w.Param();
    EXPECT_EQ(p.m_szMain, (SizeValue{800, 572}));
    EXPECT_EQ(p.m_rcTop, Rect(0, 0, 60, 20));
    EXPECT_EQ(p.m_rcBottom, Rect(0, 0, 60, 20));
    EXPECT_EQ(p.m_rcList, Rect(0, 0, 16, 40));
    EXPECT_EQ(p.m_bmVideoBarBack.size(), QSize(30, 10));
    EXPECT_EQ(p.m_nToolStretchLeft, 48);
    EXPECT_EQ(p.m_nToolStretchRight, 50);
    EXPECT_EQ(p.m_crSplit, RGB(34, 123, 158));
    EXPECT_EQ(p.m_crVideoBarFont, RGB(0, 0, 255));
    EXPECT_EQ(p.m_nVideoBarFontSize, 12);
    EXPECT_TRUE(w.Dialogs().MessageBoxes().empty());
}

TEST(SkinLayoutTest, KeysAreReadFromTheRolesSection) {
    const std::string text =
        "[Main]\nsize=1024 768\n"
        "[Teacher]\ntop=1 2 3 4 t.jpg\n"
        "toolBar=10 20 tool.jpg\n"
        "list=0 0 0 0 tl.jpg tlc.jpg\n"
        "bottom=0 0 0 0 tb.jpg\n"
        "[Student]\ntop=0 0 0 0 s.jpg\ntoolBar=0 0 tool.jpg\nlist=0 0 0 0 sl.jpg\n"
        "bottom=0 0 0 0 sb.jpg\n"
        "[VideoBar]\nVolume=1 2 3 4\nFont=9 1 2 3\nback=5 6 7 8 9 10 bar.jpg\n"
        "[Color]\nSplit=10 20 30\n";
    SkinWorld w;
    w.WriteIni("1024.ini", text);
    WriteJpeg(w.Skin() / "t.jpg", 70, 30);
    WriteJpeg(w.Skin() / "s.jpg", 40, 25);
    WriteJpeg(w.Skin() / "tool.jpg", 64, 8);
    for (const char* name : {"tl.jpg", "tlc.jpg", "tb.jpg", "sl.jpg", "sb.jpg", "bar.jpg"})
        WriteJpeg(w.Skin() / name, 12, 14);

    CSysParam& p = w.Param();
    ASSERT_TRUE(p.LoadSkinLayout(TRUE));
    EXPECT_EQ(p.m_szMain, (SizeValue{1024, 740}));
    EXPECT_EQ(p.m_rcTop, Rect(0, 0, 70, 30));  // the picture's size, not the key's numbers
    // One picture named: it serves all three states.
    EXPECT_EQ(p.m_bmTopCold, p.m_bmTopHot);
    EXPECT_EQ(p.m_bmTopDisabled, p.m_bmTopHot);
    EXPECT_EQ(p.m_nToolStretchLeft, 10);
    EXPECT_EQ(p.m_nToolStretchRight, 20);
    EXPECT_EQ(p.m_rcVideoBarVolume, Rect(1, 2, 3, 4));
    EXPECT_EQ(p.m_nVideoBarFontSize, 9);
    EXPECT_EQ(p.m_crVideoBarFont, RGB(1, 2, 3));
    EXPECT_EQ(p.m_rcVideoBarBack, Rect(5, 6, 7, 8));
    EXPECT_EQ(p.m_nVideoBarBack5, 9);
    EXPECT_EQ(p.m_nVideoBarBack6, 10);
    EXPECT_EQ(p.m_crSplit, RGB(10, 20, 30));

    // Loaded once: another role changes nothing until the skin is chosen again.
    EXPECT_TRUE(p.LoadSkinLayout(FALSE));
    EXPECT_EQ(p.m_rcTop, Rect(0, 0, 70, 30));
    EXPECT_TRUE(p.LoadSkin(FALSE, "Test"));
    EXPECT_EQ(p.m_rcTop, Rect(0, 0, 40, 25));
    EXPECT_EQ(p.m_nToolStretchLeft, 62);  // 0 and 0: the last two columns
    EXPECT_EQ(p.m_nToolStretchRight, 64);
    EXPECT_TRUE(w.Dialogs().MessageBoxes().empty());
}

TEST(SkinLayoutTest, ToolBarBandIsCutToThePicture) {
    struct Case {
        int left, right, width;
        std::array<int, 2> band;
    };
    const Case cases[] = {
        {0, 0, 100, {98, 100}}, {10, 5, 100, {98, 100}},    {10, 20, 100, {10, 20}},
        {-7, 30, 100, {0, 30}}, {90, 5000, 100, {90, 100}}, {500, 600, 100, {98, 100}},
        {0, 0, 1, {0, 1}},      {3, 9, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SkinLayout::ToolStretch(c.left, c.right, c.width), c.band)
            << c.left << " " << c.right << " " << c.width;
    }
}

TEST(SkinLayoutTest, MissingPictureIsReportedAndTheRestLoads) {
    SkinWorld w;
    w.WriteIni("1024.ini",
               "[Teacher]\ntop=0 0 0 0 top.jpg gone-cold.jpg\n"
               "toolBar=0 0 tool.jpg\n"
               "list=0 0 0 0 gone-list.jpg\n"
               "bottom=0 0 0 0 bottom.jpg bottom.jpg gone-disabled.jpg\n"
               "[VideoBar]\nback=1 1 1 1 1 1 bar.jpg\n");
    WriteJpeg(w.Skin() / "top.jpg", 30, 10, 200);
    WriteJpeg(w.Skin() / "tool.jpg", 20, 6);
    WriteJpeg(w.Skin() / "bottom.jpg", 40, 12, 60);
    WriteJpeg(w.Skin() / "bar.jpg", 8, 8);

    CSysParam& p = w.Param();
    EXPECT_FALSE(p.LoadSkinLayout(TRUE));
    EXPECT_FALSE(p.m_bSkinLoaded);
    const auto boxes = w.Dialogs().MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Failed to initialize the graph interface!");
    EXPECT_EQ(boxes[0].caption, "Error");
    EXPECT_EQ(boxes[0].flags & MB_ICONMASK, MB_ICONERROR);

    // The panes whose hot picture loaded have their pictures; a failed state takes the one
    // before it. The list pane keeps what it had (nothing).
    EXPECT_EQ(p.m_rcTop, Rect(0, 0, 30, 10));
    EXPECT_EQ(p.m_bmTopCold, p.m_bmTopHot);
    EXPECT_EQ(p.m_rcBottom, Rect(0, 0, 40, 12));
    EXPECT_EQ(p.m_bmBottomDisabled, p.m_bmBottomCold);
    EXPECT_EQ(p.m_bmToolHot.size(), QSize(20, 6));
    EXPECT_EQ(p.m_bmVideoBarBack.size(), QSize(8, 8));
    EXPECT_TRUE(p.m_bmListHot.isNull());
    EXPECT_EQ(p.m_rcList, RectValue{});
    EXPECT_EQ(SkinLayout::Load(p, true),
              (std::vector<std::string>{"gone-cold.jpg", "gone-list.jpg", "gone-disabled.jpg"}));

    // Once the picture is there, the next call loads the skin completely.
    WriteJpeg(w.Skin() / "gone-list.jpg", 16, 50);
    WriteJpeg(w.Skin() / "gone-cold.jpg", 30, 10);
    WriteJpeg(w.Skin() / "gone-disabled.jpg", 40, 12);
    EXPECT_TRUE(p.LoadSkinLayout(TRUE));
    EXPECT_EQ(p.m_rcList, Rect(0, 0, 16, 50));
    EXPECT_EQ(w.Dialogs().MessageBoxes().size(), 2u);
}

TEST(SkinLayoutTest, HostileNumbersAreClamped) {
    struct Case {
        const char* text;
        int mainWidth, mainHeight;
        RectValue volume;
        int fontSize;
        COLORREF font;
        RectValue back;
        int back5, back6;
    };
    const Case cases[] = {
        {"[Main]\nsize=-5 99999999999999\n[VideoBar]\nVolume=-1 -2 999999 5\n"
         "Font=0 256 -1 300\nback=-9 -9 -9 -9 -9 77777 b.jpg\n",
         SkinLayout::kMinMainSide, SkinLayout::kMaxMainSide, Rect(0, 0, 16384, 5), 1,
         RGB(0, 255, 44), Rect(0, 0, 0, 0), 0, 16384},
        {"[Main]\nsize=1000000 50\n[VideoBar]\nFont=99999 1 2 3\nVolume=7\n",
         SkinLayout::kMaxMainSide, SkinLayout::kMinMainSide, Rect(7, 8, 10, 40), 96, RGB(1, 2, 3),
         Rect(25, 8, 8, 10), 40, 40},
        // Text where a number is due ends the reading; the rest are defaults.
        {"[Main]\nsize=abc 700\n[VideoBar]\nVolume=3 x 5 6\nFont=14\n", 800, 600,
         Rect(3, 8, 10, 40), 14, RGB(0, 0, 255), Rect(25, 8, 8, 10), 40, 40},
    };
    for (const Case& c : cases) {
        const SkinDescription d = SkinLayout::Read(Ini(c.text), false);
        EXPECT_EQ(d.mainWidth, c.mainWidth) << c.text;
        EXPECT_EQ(d.mainHeight, c.mainHeight) << c.text;
        EXPECT_EQ(d.videoBarVolume, c.volume) << c.text;
        EXPECT_EQ(d.videoBarFontSize, c.fontSize) << c.text;
        EXPECT_EQ(d.videoBarFont, c.font) << c.text;
        EXPECT_EQ(d.videoBarBack, c.back) << c.text;
        EXPECT_EQ(d.videoBarBack5, c.back5) << c.text;
        EXPECT_EQ(d.videoBarBack6, c.back6) << c.text;
    }

    // Pane numbers are clamped too, and long picture names are cut.
    const std::string longName(300, 'n');
    const SkinDescription d =
        SkinLayout::Read(Ini("[Student]\nlist=-1 99999999 3 -4 " + longName + "\n"), false);
    EXPECT_EQ(d.list.numbers, Rect(0, 16384, 3, 0));
    EXPECT_EQ(d.list.pictures[kSkinHot], std::string(127, 'n'));
}

TEST(SkinLayoutTest, PictureNamesStayInsideTheSkinFolder) {
    testfs::TempDir root;
    const fs::path skin = root.Path() / "Skin" / "Test";
    WriteJpeg(skin / "Skin/in.jpg", 4, 4);
    WriteJpeg(root.Path() / "outside.jpg", 4, 4);
    fs::create_symlink(root.Path() / "outside.jpg", skin / "link.jpg");

    const std::pair<std::string, bool> cases[] = {
        {"Skin\\in.jpg", true},
        {"Skin/in.jpg", true},
        {"./Skin/in.jpg", true},
        {"..\\..\\outside.jpg", false},
        {"Skin\\..\\..\\..\\outside.jpg", false},
        {"Skin/../Skin/in.jpg", false},
        {(root.Path() / "outside.jpg").string(), false},
        {"\\\\server\\share\\x.jpg", false},
        {"C:\\outside.jpg", false},
        {"link.jpg", false},
        {"", false},
        {".", false},
        {std::string("Skin/in.jpg\0x", 13), false},
    };
    for (const auto& [name, allowed] : cases) {
        EXPECT_EQ(SkinLayout::PicturePath(skin, name).has_value(), allowed) << name;
        QImage image;
        EXPECT_EQ(SkinLayout::LoadPicture(skin, name, &image), allowed) << name;
        EXPECT_EQ(image.isNull(), !allowed) << name;
    }

    const std::pair<std::string, bool> skinNames[] = {
        {"Normal", true},  {"..", false},   {".", false},    {"", false},
        {"../etc", false}, {"a\\b", false}, {"/abs", false},
    };
    for (const auto& [name, allowed] : skinNames)
        EXPECT_EQ(SkinLayout::SkinFolder(root.Path(), name).has_value(), allowed) << name;
}

TEST(SkinLayoutTest, UnreadablePicturesAreRefused) {
    testfs::TempDir root;
    testfs::WriteFile(root.Path() / "text.jpg", "not a picture at all");
    testfs::WriteFile(root.Path() / "empty.jpg", "");
    WriteJpeg(root.Path() / "huge.jpg", 8, 8);
    fs::resize_file(root.Path() / "huge.jpg", SkinLayout::kMaxPictureFileBytes + 1);
    WriteJpeg(root.Path() / "wide.jpg", SkinLayout::kMaxPictureSide + 8, 1);
    fs::create_directories(root.Path() / "folder.jpg");
    for (const char* name :
         {"text.jpg", "empty.jpg", "huge.jpg", "wide.jpg", "folder.jpg", "missing.jpg"}) {
        QImage image;
        EXPECT_FALSE(SkinLayout::LoadPicture(root.Path(), name, &image)) << name;
        EXPECT_TRUE(image.isNull()) << name;
    }
}

TEST(SkinLayoutTest, UnsafeSkinNameLoadsNothing) {
    SkinWorld w;
    WriteDefaultPictures(w.Skin());
    w.Param().m_szCurSkin = "../Test";
    EXPECT_FALSE(w.Param().LoadSkinLayout(TRUE));
    EXPECT_TRUE(w.Param().m_bmTopHot.isNull());
    EXPECT_EQ(w.Dialogs().MessageBoxes().size(), 1u);
}

// The skin the program ships: every key present in both files, every picture loads.
// The splash picture: [Main] Splash of the description file the screen width chooses, else the
// skin's own "Skin\\splash.jpg"; names are held to the skin folder like every other picture.
TEST(SkinLayoutTest, SplashPictureFollowsTheScreenWidthAndItsEntry) {
    SkinWorld w;
    const fs::path program = w.Param().m_szProgramDir;
    w.WriteIni("1024.ini", "[Main]\r\nSplash=Skin\\large.jpg\r\n");
    w.WriteIni("800.ini", "[main]\r\nsplash=Pictures\\Start Up.jpg\r\n");
    WriteJpeg(w.Skin() / "Skin/large.jpg", 64, 48);
    WriteJpeg(w.Skin() / "Pictures/Start Up.jpg", 32, 24);
    WriteJpeg(w.Skin() / "Skin/splash.jpg", 20, 10);
    struct Case {
        int screenWidth;
        QSize expected;
    };
    for (const Case& c : {Case{1024, {64, 48}}, Case{801, {64, 48}}, Case{800, {32, 24}}}) {
        QImage picture;
        ASSERT_TRUE(SkinLayout::LoadSplashPicture(program, "Test", c.screenWidth, &picture))
            << c.screenWidth;
        EXPECT_EQ(picture.size(), c.expected) << c.screenWidth;
    }
    // Without an entry, and without a description file at all: the skin's own splash.
    w.WriteIni("1024.ini", "[Main]\r\nBackground=main.bmp\r\n");
    fs::remove(w.Skin() / "800.ini");
    for (int width : {1280, 800}) {
        QImage picture;
        ASSERT_TRUE(SkinLayout::LoadSplashPicture(program, "Test", width, &picture)) << width;
        EXPECT_EQ(picture.size(), QSize(20, 10)) << width;
    }
}

TEST(SkinLayoutTest, NoSplashPictureWhenItIsMissingUnreadableOrOutsideTheSkin) {
    SkinWorld w;
    const fs::path program = w.Param().m_szProgramDir;
    testfs::WriteFile(w.Skin() / "Skin/text.jpg", "this is no picture");
    WriteJpeg(w.Skin().parent_path() / "outside.jpg", 20, 10);
    for (const char* entry :
         {"Skin\\missing.jpg", "Skin\\text.jpg", "..\\outside.jpg", "/etc/passwd"}) {
        w.WriteIni("1024.ini", std::string("[Main]\r\nSplash=") + entry + "\r\n");
        QImage picture(3, 3, QImage::Format_RGB32);
        EXPECT_FALSE(SkinLayout::LoadSplashPicture(program, "Test", 1024, &picture)) << entry;
        EXPECT_EQ(picture.size(), QSize(3, 3)) << entry;  // untouched
    }
    QImage picture;
    EXPECT_FALSE(SkinLayout::LoadSplashPicture(program, "..", 1024, &picture));
}

TEST(SkinLayoutTest, ShippedSkinIsComplete) {
    const fs::path skin = AppPaths::ProgramDataDir() / "Skin" / "Normal";
    const std::pair<const char*, std::vector<const char*>> keys[] = {
        {"Main", {"size", "Splash"}},
        {"Teacher", {"top", "toolBar", "list", "bottom"}},
        {"Student", {"top", "toolBar", "list", "bottom"}},
        {"VideoBar", {"Volume", "Font", "back"}},
        {"Color", {"Split"}},
    };
    for (const int width : {800, 1024}) {
        const std::string file(SkinLayout::DescriptionFileName(width));
        IniFile ini(skin / file);
        ASSERT_TRUE(ini.Load()) << file;
        for (const auto& [section, names] : keys) {
            for (const char* key : names)
                EXPECT_TRUE(ini.HasKey(section, key)) << file << " [" << section << "] " << key;
        }
        QImage splash;
        EXPECT_TRUE(SkinLayout::LoadPicture(skin, ini.GetString("Main", "Splash"), &splash));

        for (const BOOL teacher : {TRUE, FALSE}) {
            ScriptedDialogService dialogs;
            ScopedDialogService installed(&dialogs);
            CSysParam p;
            p.m_szProgramDir = AppPaths::ProgramDataDir().string() + "/";
            p.m_szCurSkin = "Normal";
            p.SetScreenWidthForSkin(width);
            const SkinDescription d = SkinLayout::Read(ini, teacher);
            // Every picture named explicitly, none left to the fill-in rule.
            for (const auto* names :
                 {&d.top.pictures, &d.toolBar.pictures, &d.list.pictures, &d.bottom.pictures}) {
                EXPECT_NE((*names)[kSkinHot], (*names)[kSkinCold]) << file;
                EXPECT_NE((*names)[kSkinCold], (*names)[kSkinDisabled]) << file;
            }
            ASSERT_TRUE(p.LoadSkinLayout(teacher)) << file << " " << teacher;
            EXPECT_TRUE(dialogs.MessageBoxes().empty());
            EXPECT_EQ(p.m_szMain.cx, width == 800 ? 800 : 1024);
            EXPECT_EQ(p.m_rcTop.Width(), p.m_szMain.cx) << file;
            EXPECT_EQ(p.m_rcBottom.Width(), p.m_szMain.cx) << file;
            EXPECT_EQ(p.m_bmToolHot.width(), p.m_szMain.cx) << file;
            EXPECT_LT(p.m_nToolStretchLeft, p.m_nToolStretchRight);
            for (const QImage* image :
                 {&p.m_bmTopHot, &p.m_bmTopCold, &p.m_bmTopDisabled, &p.m_bmBottomHot,
                  &p.m_bmBottomCold, &p.m_bmBottomDisabled, &p.m_bmListHot, &p.m_bmListCold,
                  &p.m_bmListDisabled, &p.m_bmToolHot, &p.m_bmToolCold, &p.m_bmToolDisabled,
                  &p.m_bmVideoBarBack}) {
                EXPECT_FALSE(image->isNull()) << file;
            }
            EXPECT_NE(p.m_bmTopHot, p.m_bmTopDisabled);
        }
    }
}

}  // namespace
