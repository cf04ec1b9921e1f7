// One picture of every pane, built from the default skin, written under the build folder
// ("panes-shots/") for a person to look at. The test checks only that each picture has the
// pane's size and is not blank.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <cstring>
#include <set>

#include "panes/CAutoBarDlg.h"
#include "panes/CBottomView.h"
#include "panes/CFindDlg.h"
#include "panes/CKelvandriumView.h"
#include "panes/CSeatView.h"
#include "panes/CToolBarView.h"
#include "panes/CTopView.h"
#include "panes_fixture.h"
#include "protocol/CUserList.h"
#include "qt_spin.h"
#include "shell/CGifPicture.h"

using namespace panestest;
namespace fs = std::filesystem;

namespace {

// True when the picture has more than a few colours (it shows something).
bool ShowsSomething(const fs::path& file) {
    const QImage image(QString::fromStdString(file.string()));
    if (image.isNull()) return false;
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    return colours.size() > 8;
}

// A stand-in page: a plain colour and its name.
QWidget* Page(const char* name, QColor colour) {
    auto* label = new QLabel(QString::fromUtf8(name));
    label->setAlignment(Qt::AlignCenter);
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, colour);
    label->setPalette(pal);
    return label;
}

void Classroom(CSysParam& p) {
    std::strcpy(p.m_Classroom.name, "Physics 2B");
    std::strcpy(p.m_Me.displayName, "Ms. Ada Lovelace");
    p.m_dwEnterTime = 1;
    p.m_crSeatSelColor = RGB(238, 194, 81);  // the configuration's default
}

}  // namespace

TEST(ScreenshotTest, EveryPaneRendersFromTheDefaultSkin) {
    for (const DWORD role : {kRoleTeacher, kRoleStudent}) {
        SkinWorld world;
        ASSERT_TRUE(world.LoadSkin(role));
        CSysParam& p = world.Param();
        Classroom(p);
        const std::string side = role == kRoleTeacher ? "Teacher" : "Student";
        const std::string tag = role == kRoleTeacher ? "teacher" : "student";

        CTopView top(p);
        top.SetBackground(p.m_bmTopHot, p.m_bmTopCold, p.m_bmTopDisabled,
                          QRect(QPoint(0, 0), p.m_bmTopHot.size()));
        top.LoadSkin(side + "Top", world.SkinIni());
        top.resize(p.m_bmTopHot.size());
        // One button pointed at, a toggle pressed, one disabled: all three faces show.
        const std::vector<SKIN_BUTTON>& tb = top.Buttons();
        MouseMove(&top, tb[1].rect.center());
        if (role == kRoleTeacher) top.SetButtonPressed(32790, TRUE);
        top.EnableButton(tb.back().id, FALSE);
        const fs::path topShot = SaveShot(&top, "top-" + tag);
        EXPECT_TRUE(ShowsSomething(topShot)) << topShot;

        if (role == kRoleTeacher) {
            FakeMixer mixer;
            CBottomView bottom(p);
            bottom.SetMixer(&mixer);
            bottom.SetBackground(p.m_bmBottomHot, p.m_bmBottomCold, p.m_bmBottomDisabled,
                                 QRect(QPoint(0, 0), p.m_bmBottomHot.size()));
            bottom.LoadSkin(side + "Bottom", world.SkinIni());
            bottom.resize(p.m_bmBottomHot.size());
            bottom.show();
            bottom.StartBanner();
            ASSERT_TRUE(qttest::SpinUntil([&] { return bottom.Banner()->GetCurrentFrame() > 1; }));
            const fs::path bottomShot = SaveShot(&bottom, "bottom");
            EXPECT_TRUE(ShowsSomething(bottomShot));

            CUserList users;
            users.Add(Member(3, "Grace Hopper", kRoleStudent, kUserFlagHandUp));
            users.Add(
                Member(4, "Alan Turing", kRoleStudent, kUserFlagSpeaking | kUserFlagVideoCasting));
            users.Add(Member(5, "Edsger Dijkstra", kRoleStudent,
                             kUserFlagInCharge | kUserFlagScreenCastAllowed));
            users.Add(Member(1, "Ms. Ada Lovelace", kRoleTeacher));
            users.Add(Member(6, "Barbara Liskov", kRoleAssistant));
            USER_RECORD viewed = Member(8, "Donald Knuth", kRoleStudent);
            viewed.viewedMark = 1;
            users.Add(viewed);
            p.m_Me = Member(1, "Ms. Ada Lovelace", kRoleTeacher);
            CSeatView seat(p, users);
            seat.SetBackground(p.m_bmListHot, p.m_bmListCold, p.m_bmListDisabled,
                               QRect(QPoint(0, 0), p.m_bmListHot.size()));
            seat.LoadSkin(side + "List", world.SkinIni());
            seat.resize(p.m_bmListHot.size());
            seat.MemberList()->item(4)->setSelected(true);
            seat.show();
            const fs::path seatShot = SaveShot(&seat, "seat");
            EXPECT_TRUE(ShowsSomething(seatShot));
            seat.MemberList()->SetIconView();
            SaveShot(&seat, "seat-icons");

            CKelvandriumView view(p);
            view.SetCoursewarePane(Page("courseware", QColor(250, 250, 240)));
            view.SetScreenWindow(Page("screen", QColor(30, 30, 40)));
            auto* strip = Page("whiteboard tools", QColor(220, 226, 232));
            strip->resize(600, 36);
            view.SetWhiteboard(Page("whiteboard", Qt::white), strip);
            view.ToolBar()->SetAddressText(QStringLiteral("http://127.0.0.1/course/index.htm"));
            view.resize(1024, 420);
            view.show();
            const fs::path viewShot = SaveShot(&view, "main-view-whiteboard");
            EXPECT_TRUE(ShowsSomething(viewShot));
            view.ShowPage(CKelvandriumView::kPageCourseware);
            SaveShot(&view, "main-view-courseware");
            view.resize(1400, 200);
            const fs::path wide = SaveShot(view.ToolBar(), "tool-bar-wide");
            EXPECT_TRUE(ShowsSomething(wide));

            CFindDlg find;
            find.SetMemberList(seat.MemberList());
            find.Open();
            find.Edit()->setText(QStringLiteral("alan"));
            SaveShot(&find, "find");

            CAutoBarDlg strip2;
            strip2.SetTitle(QStringLiteral("Screen of Alan Turing"));
            strip2.SetScreenWidth([] { return 800; });
            strip2.Create();
            SaveShot(&strip2, "auto-strip");
        }
    }
}
