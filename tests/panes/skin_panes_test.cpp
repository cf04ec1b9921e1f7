// The skinned panes: reading their skin sections, button faces and clicks, the page group,
// the login clock, the volume sliders, and a skin with pictures missing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>

#include "config/SkinLayout.h"
#include "panes/CBottomView.h"
#include "panes/CSeatView.h"
#include "panes/CToolBarView.h"
#include "panes/CTopView.h"
#include "panes/SkinSection.h"
#include "panes/internal/PaneText.h"
#include "panes_fixture.h"
#include "platform/IniFile.h"
#include "protocol/CUserList.h"
#include "qt_spin.h"
#include "shell/CAdjustButton_Camlink.h"
#include "shell/CGifPicture.h"
#include "temp_dir_fixture.h"

using namespace panestest;
namespace fs = std::filesystem;

namespace {

QRect PaneRect(const QImage& hot) {
    return QRect(0, 0, hot.width(), hot.height());
}

// The bottom pane with the skin's pictures and the named section of its ini file.
void LoadBottom(CBottomView& bottom, SkinWorld& world, const std::string& section) {
    CSysParam& p = world.Param();
    bottom.SetBackground(p.m_bmBottomHot, p.m_bmBottomCold, p.m_bmBottomDisabled,
                         PaneRect(p.m_bmBottomHot));
    bottom.LoadSkin(section, world.SkinIni());
}

// The tool bar with the skin's pictures and the named layout of its ini file; its commands
// go to log when one is given.
void LoadToolBar(CToolBarView& tool, SkinWorld& world, const char* layout,
                 CommandLog* log = nullptr) {
    if (log) tool.SetCommandSink(log->Sink());
    tool.SetBitmaps(world.Param().m_bmToolHot, world.Param().m_bmToolCold,
                    world.Param().m_bmToolDisabled, QRect());
    tool.LoadLayout(layout, world.SkinIni());
}

void Dress(CTopView& top, CSysParam& p) {
    top.SetBackground(p.m_bmTopHot, p.m_bmTopCold, p.m_bmTopDisabled, PaneRect(p.m_bmTopHot));
    top.resize(p.m_bmTopHot.size());
}

QPoint CentreOf(const CSkinFormView& pane, UINT id) {
    const SKIN_BUTTON* b = pane.FindButton(id);
    return b != nullptr ? b->rect.center() : QPoint(-100, -100);
}

// A skin file of its own, for the layout rules.
struct TinySkin {
    testfs::TempDir dir;
    fs::path Write(const std::string& text) {
        const fs::path ini = dir.Path() / "1024.ini";
        testfs::WriteFile(ini, text);
        return ini;
    }
};

}  // namespace

TEST(SkinSectionTest, ScansValuesAsTheSkinWritesThem) {
    using namespace skinsection;
    const SkinButtonEntry full = ParseButton("32773 10 20 40 50 1 3 0 Cast_my_voice");
    EXPECT_EQ(full.button.id, 32773u);
    EXPECT_EQ(full.button.rect, QRect(QPoint(10, 20), QPoint(39, 49)));
    EXPECT_EQ(full.button.kind, 1);
    EXPECT_EQ(full.button.image, 3);
    EXPECT_FALSE(full.button.enabled);
    EXPECT_EQ(full.tip, "Cast my voice");

    // Fields left out keep a new record's values; a bad field ends the scan.
    const SkinButtonEntry shortOne = ParseButton("32776 1 2 30 28");
    EXPECT_TRUE(shortOne.button.enabled);
    EXPECT_EQ(shortOne.button.kind, 0);
    EXPECT_TRUE(shortOne.tip.empty());
    const SkinButtonEntry broken = ParseButton("32776 1 x 30 28 1 0 1 Tip");
    EXPECT_TRUE(broken.button.rect.isEmpty());
    EXPECT_TRUE(ParseButton("").button.rect.isEmpty());

    // Inverted and flat rectangles are empty; huge numbers are held in range.
    EXPECT_TRUE(ParseRect("25 8 10 40").isEmpty());
    EXPECT_TRUE(ParseRect("0 0 0 0").isEmpty());
    const QRect huge = ParseRect("-99999999999 0 99999999999 10");
    EXPECT_EQ(huge.left(), -kMaxCoordinate);
    EXPECT_EQ(huge.right(), kMaxCoordinate - 1);

    const SkinRectFile slider = ParseRectFile("1 2 30 18 Skin\\thumb_a.bmp Speaker_volume");
    EXPECT_EQ(slider.file, "Skin\\thumb a.bmp");
    EXPECT_EQ(slider.tip, "Speaker volume");
    // A long text is cut at a character boundary.
    const std::string longTip(300, 'a');
    EXPECT_EQ(UnderscoresToBlanks(longTip + "_x").size(), kMaxTextBytes);
    EXPECT_EQ(UnderscoresToBlanks(std::string(254, 'a') + "\xC3\xA9").size(), 254u);
}

TEST(SkinSectionTest, ClockShowsTimeSinceLogin) {
    struct Case {
        std::uint32_t login;
        std::uint32_t now;
        const char* shown;
    } cases[] = {
        {0, 123456789, "00:00:00"},
        {1000, 1000 + 3723000, "01:02:03"},
        {5, 5 + 25u * 3600 * 1000, "01:00:00"},
        {0xFFFFF000u, 0xFFFFF000u + 61000, "00:01:01"},
        {0xFFFFFC18u, 1000, "00:00:02"},  // the tick wrapped meanwhile
    };
    for (const Case& c : cases)
        EXPECT_EQ(panetext::ElapsedClock(c.login, c.now).toStdString(), c.shown) << c.login;
}

class DefaultSkinTest : public ::testing::TestWithParam<DWORD> {};

TEST_P(DefaultSkinTest, EveryPaneBuildsFromTheDefaultSkin) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(GetParam()));
    CSysParam& p = world.Param();
    const bool teacher = p.IsTeacherSide();
    const std::string side = teacher ? "Teacher" : "Student";
    std::vector<std::string> problems;
    const auto sink = [&](const std::string& what) { problems.push_back(what); };

    CTopView top(p);
    top.SetProblemSink(sink);
    Dress(top, p);
    top.LoadSkin(side + "Top", world.SkinIni());
    CBottomView bottom(p);
    bottom.SetProblemSink(sink);
    LoadBottom(bottom, world, side + "Bottom");
    CUserList users;
    CSeatView seat(p, users);
    seat.SetProblemSink(sink);
    seat.SetBackground(p.m_bmListHot, p.m_bmListCold, p.m_bmListDisabled, PaneRect(p.m_bmListHot));
    seat.LoadSkin(side + "List", world.SkinIni());
    CToolBarView tool(p);
    tool.SetProblemSink(sink);
    tool.SetBitmaps(p.m_bmToolHot, p.m_bmToolCold, p.m_bmToolDisabled, QRect());
    tool.LoadLayout(side + "ToolBar", world.SkinIni());

    EXPECT_TRUE(problems.empty()) << problems.front();
    for (const CSkinFormView* pane :
         {static_cast<CSkinFormView*>(&top), static_cast<CSkinFormView*>(&bottom),
          static_cast<CSkinFormView*>(&seat), static_cast<CSkinFormView*>(&tool)}) {
        EXPECT_TRUE(pane->HasPictures());
        EXPECT_FALSE(pane->Buttons().empty());
        for (const SKIN_BUTTON& b : pane->Buttons())
            EXPECT_TRUE(QRect(QPoint(0, 0), pane->PictureSize()).contains(b.rect)) << b.id;
    }
    // Every button of the section became one button.
    IniFile ini(world.SkinIni());
    ASSERT_TRUE(ini.Load());
    EXPECT_EQ(top.Buttons().size(), static_cast<std::size_t>(ini.GetInt(side + "Top", "Count", 0)));
    // The bottom pane has its clock, sliders and banner; the top its names.
    EXPECT_FALSE(bottom.LoginTimeRect().isEmpty());
    EXPECT_NE(bottom.MicSlider(), nullptr);
    EXPECT_NE(bottom.WaveSlider(), nullptr);
    ASSERT_NE(bottom.Banner(), nullptr);
    EXPECT_GT(bottom.Banner()->GetFrameCount(), 1);
    EXPECT_FALSE(top.ClassNameRect().isEmpty());
    EXPECT_NE(tool.BrowserBox(), nullptr);
    EXPECT_EQ(tool.PictureHeight(), p.m_bmToolCold.height());
    EXPECT_FALSE(seat.ListRect().isEmpty());
    // A first load starts on the whiteboard page; the teacher side has no screen view.
    ASSERT_NE(tool.FindButton(panecmd::kWhiteboardPage), nullptr);
    EXPECT_TRUE(tool.FindButton(panecmd::kWhiteboardPage)->pressed);
    EXPECT_EQ(tool.FindButton(panecmd::kScreenPage)->enabled != 0, !teacher);
}

INSTANTIATE_TEST_SUITE_P(Roles, DefaultSkinTest,
                         ::testing::Values(kRoleTeacher, kRoleStudent, kRoleAssistant));

TEST(MissingPicturesTest, PanesStillShowAndReportEachProblemOnce) {
    // The list pane's hot picture, the slider thumb and the banner are gone.
    SkinWorld world({"Skin/listHot.jpg", "Skin/thumb.bmp", "Skin/banner.gif"});
    EXPECT_FALSE(world.LoadSkin(kRoleTeacher));
    CSysParam& p = world.Param();
    std::vector<std::string> problems;
    const auto sink = [&](const std::string& what) { problems.push_back(what); };

    CBottomView bottom(p);
    bottom.SetProblemSink(sink);
    bottom.SetBackground(p.m_bmBottomHot, p.m_bmBottomCold, p.m_bmBottomDisabled,
                         PaneRect(p.m_bmBottomHot));
    bottom.resize(p.m_bmBottomHot.size());
    bottom.LoadSkin("TeacherBottom", world.SkinIni());
    bottom.LoadSkin("TeacherBottom", world.SkinIni());  // a skin change reads it again
    bottom.show();
    EXPECT_TRUE(bottom.isVisible());
    EXPECT_EQ(bottom.MicSlider(), nullptr);
    EXPECT_EQ(bottom.Banner(), nullptr);
    EXPECT_FALSE(bottom.Buttons().empty());  // the buttons do not need the files
    const std::vector<std::string> expected = {"Skin\\thumb.bmp", "Skin\\banner.gif"};
    EXPECT_EQ(problems, expected);

    problems.clear();
    CUserList users;
    CSeatView seat(p, users);
    seat.SetProblemSink(sink);
    seat.SetBackground(p.m_bmListHot, p.m_bmListCold, p.m_bmListDisabled, PaneRect(p.m_bmListHot));
    seat.SetBackground(p.m_bmListHot, p.m_bmListCold, p.m_bmListDisabled, PaneRect(p.m_bmListHot));
    seat.LoadSkin("TeacherList", world.SkinIni());
    seat.resize(168, 560);
    seat.show();
    EXPECT_FALSE(seat.HasPictures());
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_TRUE(seat.MemberList()->isVisible());
    EXPECT_FALSE(seat.grab().isNull());
}

TEST(SkinButtonTest, FacesFollowStateHoverAndPress) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CTopView top(world.Param());
    Dress(top, world.Param());
    top.LoadSkin("TeacherTop", world.SkinIni());
    CToolBarView tool(world.Param());
    LoadToolBar(tool, world, "TeacherToolBar");

    const auto index = [](const CSkinFormView& pane, UINT id) {
        for (std::size_t i = 0; i < pane.Buttons().size(); ++i)
            if (pane.Buttons()[i].id == id) return static_cast<int>(i);
        return -1;
    };
    using F = CSkinFormView::Face;
    // (toggle?, pressed, enabled) → the resting face on a pane and on the tool bar.
    struct Case {
        UINT toggleId;  // a toggle (record course) or a push button (speak)
        bool pressed;
        bool enabled;
        F pane;
        F toolBarLike;
    } cases[] = {
        {32790, false, true, F::kFaceCold, F::kFaceCold},
        {32790, true, true, F::kFaceHot, F::kFaceHot},
        {32790, false, false, F::kFaceDisabled, F::kFaceCold},
        {32790, true, false, F::kFaceHot, F::kFaceHot},
        {32773, false, false, F::kFaceDisabled, F::kFaceDisabled},
        {32773, true, true, F::kFaceCold, F::kFaceCold},
    };
    for (const Case& c : cases) {
        top.SetButtonPressed(c.toggleId, c.pressed);
        top.EnableButton(c.toggleId, c.enabled);
        EXPECT_EQ(top.FaceOf(index(top, c.toggleId)), c.pane)
            << c.toggleId << c.pressed << c.enabled;
        // The tool bar: page button 32777 is a toggle, 32783 a push button.
        const UINT toolId = c.toggleId == 32790 ? panecmd::kCoursewarePage : panecmd::kBrowserBack;
        tool.CheckButton(toolId, c.pressed);
        tool.SetButtonState(toolId, c.enabled);
        EXPECT_EQ(tool.FaceOf(index(tool, toolId)), c.toolBarLike)
            << toolId << c.pressed << c.enabled;
    }
    // Hover and press look.
    top.EnableButton(32773, TRUE);
    top.SetButtonPressed(32773, FALSE);
    const int speak = index(top, 32773);
    MouseMove(&top, CentreOf(top, 32773));
    EXPECT_EQ(top.HoverIndex(), speak);
    EXPECT_EQ(top.FaceOf(speak), F::kFaceHot);
    MouseMove(&top, QPoint(2, 2));
    EXPECT_EQ(top.FaceOf(speak), F::kFaceCold);
    // A disabled button is not hot under the pointer.
    top.EnableButton(32773, FALSE);
    MouseMove(&top, CentreOf(top, 32773));
    EXPECT_EQ(top.HoverIndex(), -1);
    EXPECT_EQ(top.FaceOf(speak), F::kFaceDisabled);
}

TEST(SkinButtonTest, FacesAreCopiedFromTheirPictures) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CSysParam& p = world.Param();
    CTopView top(p);
    Dress(top, p);
    top.LoadSkin("TeacherTop", world.SkinIni());
    top.SetButtonPressed(32790, TRUE);  // record: a toggle, now hot
    top.EnableButton(32773, FALSE);     // speak: disabled
    const QImage shot = top.grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Just inside each button's edge, where the faces differ.
    const QPoint hot = top.FindButton(32790)->rect.topLeft() + QPoint(3, 3);
    const QPoint off = top.FindButton(32773)->rect.topLeft() + QPoint(3, 3);
    const QPoint cold = top.FindButton(32772)->rect.topLeft() + QPoint(3, 3);
    EXPECT_EQ(shot.pixel(hot), p.m_bmTopHot.pixel(hot));
    EXPECT_EQ(shot.pixel(off), p.m_bmTopDisabled.pixel(off));
    EXPECT_EQ(shot.pixel(cold), p.m_bmTopCold.pixel(cold));
    EXPECT_NE(p.m_bmTopHot.pixel(hot), p.m_bmTopCold.pixel(hot));
}

TEST(SkinButtonTest, ClickPostsItsCommandOnlyWhenItStartsAndEndsOnAButton) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CTopView top(world.Param());
    Dress(top, world.Param());
    CommandLog log;
    top.SetCommandSink(log.Sink());
    top.LoadSkin("TeacherTop", world.SkinIni());

    Click(&top, CentreOf(top, 32773));
    Click(&top, CentreOf(top, 32790));
    EXPECT_EQ(log.ids, (std::vector<UINT>{32773, 32790}));
    // The toggle flipped; the push button did not.
    EXPECT_TRUE(top.FindButton(32790)->pressed);
    EXPECT_FALSE(top.FindButton(32773)->pressed);
    Click(&top, CentreOf(top, 32790));
    EXPECT_FALSE(top.FindButton(32790)->pressed);

    log.ids.clear();
    // Released outside any button: nothing.
    MouseMove(&top, CentreOf(top, 32773));
    MousePress(&top, CentreOf(top, 32773));
    MouseMove(&top, QPoint(5, 5));
    MouseRelease(&top, QPoint(5, 5));
    // Released over a disabled button: nothing.
    top.EnableButton(32772, FALSE);
    Click(&top, CentreOf(top, 32772));
    // A release before any movement over the pane: the pane posts nothing…
    CTopView fresh(world.Param());
    Dress(fresh, world.Param());
    fresh.SetCommandSink(log.Sink());
    fresh.LoadSkin("TeacherTop", world.SkinIni());
    MouseRelease(&fresh, CentreOf(fresh, 32773));
    EXPECT_TRUE(log.ids.empty());
    // …but the tool bar does.
    CToolBarView tool(world.Param());
    LoadToolBar(tool, world, "TeacherToolBar", &log);
    MouseRelease(&tool, CentreOf(tool, panecmd::kCoursewarePage));
    EXPECT_EQ(log.ids, (std::vector<UINT>{panecmd::kCoursewarePage}));
}

TEST(SkinButtonTest, CommandsArePostedToTheMainWindow) {
    struct Recorder : QWidget, MessageTarget {
        Recorder() : MessageTarget(this) {}
        LRESULT OnWindowMessage(UINT m, WPARAM w, LPARAM l) override {
            got.push_back({m, w, l});
            return 0;
        }
        std::vector<std::tuple<UINT, WPARAM, LPARAM>> got;
    };
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleStudent));
    Recorder frame;
    CTopView top(world.Param());
    Dress(top, world.Param());
    top.SetCommandSink(PostCommandTo(&frame, &top));
    top.LoadSkin("StudentTop", world.SkinIni());
    Click(&top, CentreOf(top, panecmd::kHandUp));
    ASSERT_TRUE(qttest::SpinUntil([&] { return !frame.got.empty(); }));
    EXPECT_EQ(std::get<0>(frame.got[0]), WM_COMMAND);
    EXPECT_EQ(LoWord(std::get<1>(frame.got[0])), panecmd::kHandUp);
    EXPECT_EQ(std::get<2>(frame.got[0]), HandleParam(&top));
}

TEST(PageGroupTest, PageButtonsActAsOneGroupAndSwitchTheirHelpers) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleStudent));
    CToolBarView tool(world.Param());
    CommandLog log;
    LoadToolBar(tool, world, "StudentToolBar", &log);
    const auto pressed = [&](UINT id) { return tool.FindButton(id)->pressed != 0; };
    const auto enabled = [&](UINT id) { return tool.FindButton(id)->enabled != 0; };

    EXPECT_TRUE(pressed(32776));
    EXPECT_FALSE(enabled(panecmd::kBrowserBack));
    EXPECT_FALSE(tool.BrowserBox()->isEnabled());
    Click(&tool, CentreOf(tool, panecmd::kCoursewarePage));
    EXPECT_EQ(log.ids, (std::vector<UINT>{panecmd::kCoursewarePage}));
    EXPECT_TRUE(pressed(32777));
    EXPECT_FALSE(pressed(32776));
    EXPECT_FALSE(pressed(32792));
    EXPECT_TRUE(enabled(panecmd::kBrowserBack));
    EXPECT_TRUE(enabled(panecmd::kBrowserGo));
    EXPECT_TRUE(tool.BrowserBox()->isEnabled());
    EXPECT_FALSE(enabled(panecmd::kScreenFit));
    tool.OnButtonCommand(panecmd::kScreenPage);
    EXPECT_TRUE(pressed(32792));
    EXPECT_FALSE(pressed(32777));
    EXPECT_TRUE(enabled(panecmd::kScreenFit));
    EXPECT_FALSE(enabled(panecmd::kBrowserHome));
    // A click on a pressed page button keeps it the pressed one.
    Click(&tool, CentreOf(tool, panecmd::kScreenPage));
    EXPECT_TRUE(pressed(32792));

    // Admin mode keeps a student's courseware group as it is on the panes; on the tool bar
    // the student in charge still follows the pages.
    world.Param().m_bAdminMode = 1;
    tool.OnButtonCommand(panecmd::kCoursewarePage);
    EXPECT_FALSE(enabled(panecmd::kBrowserBack));
    world.Param().m_Me.flags |= kUserFlagInCharge;
    tool.OnButtonCommand(panecmd::kCoursewarePage);
    EXPECT_TRUE(enabled(panecmd::kBrowserBack));
}

TEST(SkinReloadTest, ReloadKeepsStatesOfStayingButtonsAndDropsTheRest) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleStudent));
    TinySkin skin;
    const fs::path first = skin.Write(
        "[StudentTop]\nCount=4\n"
        "Button0=100 0 0 10 10 1 0 1 One\n"
        "Button1=200 10 0 20 10 0 1 1 Two\n"
        "Button2=100 30 0 40 10 0 5 1 Again\n"
        "Button3=300 40 0 50 10 0 2 1 Three_tip\n");
    CTopView top(world.Param());
    Dress(top, world.Param());
    top.LoadSkin("StudentTop", first);
    // Two keys with one id: one button, at the later key's place, kind and picture.
    ASSERT_EQ(top.Buttons().size(), 3u);
    EXPECT_EQ(top.FindButton(100)->rect, QRect(30, 0, 10, 10));
    EXPECT_EQ(top.FindButton(100)->kind, 0);
    EXPECT_EQ(top.FindButton(100)->image, 5);
    EXPECT_EQ(top.ToolTipAt(QPoint(45, 5)), QStringLiteral("Three tip"));
    top.SetButtonPressed(200, TRUE);
    top.EnableButton(200, FALSE);

    const fs::path second = skin.Write(
        "[StudentTop]\nCount=3\n"
        "Button0=200 60 0 70 10 0 1 1 Two\n"
        "Button1=100 0 0 10 10 0 0 1 One\n"
        "Button2=400 80 0 90 10 0 0 1\n");
    top.LoadSkin("StudentTop", second);
    ASSERT_EQ(top.Buttons().size(), 3u);
    EXPECT_EQ(top.FindButton(300), nullptr);
    ASSERT_NE(top.FindButton(200), nullptr);
    EXPECT_EQ(top.FindButton(200)->rect, QRect(60, 0, 10, 10));
    EXPECT_TRUE(top.FindButton(200)->pressed);
    EXPECT_FALSE(top.FindButton(200)->enabled);
    // A count far beyond the keys written, and a section that is not there, break nothing.
    top.LoadSkin("StudentTop", skin.Write("[StudentTop]\nCount=99999999\n"));
    EXPECT_TRUE(top.Buttons().empty());
    top.LoadSkin("Nowhere", second);
    EXPECT_TRUE(top.Buttons().empty());
    EXPECT_EQ(top.BrowserBox(), nullptr);
}

TEST(SkinReloadTest, NamesOutsideTheSkinFolderAreRefused) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleStudent));
    TinySkin skin;
    testfs::WriteFile(skin.dir.Path() / "outside.gif", "GIF89a");
    fs::create_directories(skin.dir.Path() / "s");
    const fs::path ini = skin.dir.Path() / "s" / "1024.ini";
    testfs::WriteFile(ini,
                      "[StudentBottom]\nBanner=0 0 50 20 ..\\outside.gif\n"
                      "MicRect=0 0 50 20 /etc/passwd Mic\n");
    std::vector<std::string> problems;
    CBottomView bottom(world.Param());
    bottom.SetProblemSink([&](const std::string& w) { problems.push_back(w); });
    bottom.LoadSkin("StudentBottom", ini);
    EXPECT_EQ(bottom.Banner(), nullptr);
    EXPECT_EQ(bottom.MicSlider(), nullptr);
    EXPECT_EQ(problems.size(), 2u);
}

TEST(VolumeTest, SlidersShowTheMixerAbsentUntilOneIsGiven) {
    // A slider shows a level only as closely as its thumb can stand on the track.
    constexpr int kSliderStep = 3500;
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CSysParam& p = world.Param();
    CBottomView bottom(p);
    LoadBottom(bottom, world, "TeacherBottom");
    ASSERT_NE(bottom.MicSlider(), nullptr);
    EXPECT_FALSE(bottom.MicSlider()->isEnabled());
    EXPECT_EQ(bottom.MicControl(), nullptr);
    // A slider note without a control does nothing.
    SendMessage(&bottom, WM_SLIDER_POSITION, MakeWParam(8, 1000), HandleParam(bottom.MicSlider()));

    FakeMixer mixer;
    bottom.SetMixer(&mixer);
    EXPECT_TRUE(bottom.MicSlider()->isEnabled());
    ASSERT_NE(mixer.lastInput, nullptr);
    EXPECT_EQ(mixer.opened, std::vector<int>{2});  // the microphone line
    EXPECT_NEAR(bottom.MicSlider()->GetPos(), mixer.inputLevel, kSliderStep);
    EXPECT_EQ(mixer.lastWave->enabled, 1);

    // Dragging moves no level; the release sets it.
    SendMessage(&bottom, WM_SLIDER_POSITION, MakeWParam(5, 1234), HandleParam(bottom.MicSlider()));
    EXPECT_TRUE(mixer.lastInput->sets.empty());
    SendMessage(&bottom, WM_SLIDER_POSITION, MakeWParam(8, 1234), HandleParam(bottom.MicSlider()));
    SendMessage(&bottom, WM_SLIDER_POSITION, MakeWParam(8, 777), HandleParam(bottom.WaveSlider()));
    EXPECT_EQ(mixer.lastInput->sets, std::vector<int>{1234});
    EXPECT_EQ(mixer.lastWave->sets, std::vector<int>{777});
    // A level changed elsewhere moves the slider.
    mixer.lastInput->callback(40000);
    EXPECT_NEAR(bottom.MicSlider()->GetPos(), 40000, kSliderStep);

    // Another recording line: a new control made the recording source.
    mixer.inputLevel = 12000;
    bottom.SetMicLine(5);
    EXPECT_EQ(mixer.opened.back(), 5);
    EXPECT_EQ(mixer.lastInput->enabled, 1);
    EXPECT_NEAR(bottom.MicSlider()->GetPos(), 12000, kSliderStep);
}

TEST(PaneKeysTest, EnterReleasedInTheAddressBoxMeansGo) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CToolBarView tool(world.Param());
    CommandLog log;
    LoadToolBar(tool, world, "TeacherToolBar", &log);
    tool.SetAddressText(QStringLiteral("http://127.0.0.1/course/a.htm"));
    EXPECT_EQ(tool.GetAddressText(), QStringLiteral("http://127.0.0.1/course/a.htm"));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(tool.BrowserBox()->lineEdit(), &press);
    EXPECT_TRUE(log.ids.empty());
    QApplication::sendEvent(tool.BrowserBox()->lineEdit(), &release);
    EXPECT_EQ(log.ids, std::vector<UINT>{panecmd::kBrowserGo});
}

TEST(ToolBarTest, WideBarsStretchOnlyTheBand) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CSysParam& p = world.Param();
    CToolBarView tool(p);
    tool.SetBitmaps(p.m_bmToolHot, p.m_bmToolCold, p.m_bmToolDisabled, QRect());
    tool.LoadLayout("TeacherToolBar", world.SkinIni());
    const QImage& cold = p.m_bmToolCold;
    const int wp = cold.width();
    const int y = cold.height() / 2;
    const int s2 = p.m_nToolStretchRight;
    ASSERT_LT(p.m_nToolStretchLeft, s2);
    for (const int w : {141, wp + 300}) {  // 141: left of the address box
        tool.resize(w, tool.PictureHeight());
        const QImage shot = tool.grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The left part and the right end are the picture's own.
        EXPECT_EQ(shot.pixel(3, y), cold.pixel(3, y)) << w;
        if (w > wp) {
            for (int k = 1; k <= wp - s2; ++k)
                EXPECT_EQ(shot.pixel(w - k, y), cold.pixel(wp - k, y)) << w << " " << k;
        } else {
            EXPECT_EQ(shot.pixel(w - 1, y), cold.pixel(w - 1, y));
        }
    }
}

TEST(ToolBarTest, SplitterRowSwitchesBackOnTheSecondToggle) {
    SkinWorld world;
    CToolBarView tool(world.Param());
    std::vector<bool> calls;
    tool.SetSplitterRowSwitch([&](bool hidden) { calls.push_back(hidden); });
    EXPECT_TRUE(tool.ToggleSplitterPane());
    EXPECT_FALSE(tool.ToggleSplitterPane());
    EXPECT_EQ(calls, (std::vector<bool>{true, false}));
}

TEST(TopMenuTest, ViewMenuFollowsTheEditionAndTheClassWindow) {
    SkinWorld world;
    CTopView top(world.Param());
    CommandLog log;
    top.SetCommandSink(log.Sink());
    bool classWindow = true;
    top.SetClassWindowVisible([&] { return classWindow; });
    const auto ids = [](QMenu* m) {
        std::vector<int> out;
        for (QAction* a : m->actions())
            out.push_back(a->isSeparator() ? 0 : a->menu() != nullptr ? -1 : a->data().toInt());
        return out;
    };
    world.Param().m_bQuorvin = 0;
    // A student's menu ends with the course recording his skin has no button for.
    auto full = top.BuildContextMenu();
    EXPECT_EQ(ids(full.get()), (std::vector<int>{32858, 32890, 0, 32893, 0, 32900, 32905, 32906,
                                                 32907, 0, -1, 0, 32790}));
    EXPECT_TRUE(full->actions()[0]->isChecked());
    world.Param().m_bQuorvin = 1;
    classWindow = false;
    auto trimmed = top.BuildContextMenu();
    EXPECT_EQ(ids(trimmed.get()), (std::vector<int>{32858, 32890, 0, -1, 0, 32790}));
    EXPECT_FALSE(trimmed->actions()[0]->isChecked());
    trimmed->actions()[1]->trigger();
    EXPECT_EQ(log.ids, std::vector<UINT>{32890});
    // The teacher records from his skin's button and has the media broadcast; the skins are a
    // submenu of their own.
    world.Param().m_Me.role = kRoleTeacher;
    world.Param().m_SkinNames = {"Normal", "Blue"};
    world.Param().m_szCurSkin = "Blue";
    auto teacher = top.BuildContextMenu();
    EXPECT_EQ(ids(teacher.get()), (std::vector<int>{32858, 32890, 0, -1, 0, 32909, -1}));
    QMenu* skins = teacher->actions().back()->menu();
    ASSERT_NE(skins, nullptr);
    ASSERT_EQ(skins->actions().size(), 2);
    EXPECT_EQ(skins->actions()[1]->data().toInt(), 3201);
    EXPECT_TRUE(skins->actions()[1]->isChecked());
    skins->actions()[0]->trigger();
    EXPECT_EQ(log.ids, (std::vector<UINT>{32890, 3200}));
}

TEST(SkinButtonTest, HandCursorOverEnabledButtonsAndThePanesBanner) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CSysParam& p = world.Param();
    CBottomView bottom(p);
    LoadBottom(bottom, world, "TeacherBottom");
    bottom.resize(p.m_bmBottomHot.size());
    const auto hand = [&](QPoint at) {
        MouseMove(&bottom, at);
        return bottom.cursor().shape() == Qt::PointingHandCursor;
    };
    EXPECT_TRUE(hand(CentreOf(bottom, panecmd::kPlaybackPlay)));
    EXPECT_FALSE(hand(QPoint(2, 2)));
    EXPECT_TRUE(hand(bottom.BannerRect().center()));
    bottom.EnableButton(panecmd::kPlaybackPlay, FALSE);
    EXPECT_FALSE(hand(CentreOf(bottom, panecmd::kPlaybackPlay)));
}
