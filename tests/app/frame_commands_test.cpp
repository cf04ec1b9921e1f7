// Every command a member can give reaches a handler that does something: the ids the shipped
// skins put on buttons, the ids of the menus the panes show and the frame's own list of
// commands are each posted to a frame made with every part, and each must change what can be
// seen (a pane, a window, a command's state, a message to the server, a question asked).
// The ids of subsystems that are not in the program yet stand in one list below.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>

#include "app/CMainFrame.h"
#include "app/FrameCoursePart.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameScreenPart.h"
#include "app/FrameVoicePart.h"
#include "bars/VideoArrangementController.h"
#include "config/CSysParam.h"
#include "discussion/CHandUpDlg.h"
#include "discussion/CStudentBarDlg.h"
#include "full_frame_fixture.h"
#include "panes/CBottomView.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "panes/CToolBarView.h"
#include "panes/CTopView.h"
#include "panes/MemberMenu.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "screen/CScreenWnd.h"
#include "shell/CFixedSplitterWnd.h"
#include "shell/CommandStates.h"

namespace {

using namespace fullframe;

// Subsystems being built elsewhere: their commands have no handler in the frame yet. The list
// shrinks as they land; an id here that starts to act fails the test, so it is taken out.
const std::map<int, const char*> kPending = {};

// Built, but not walked (none left: every command is walked from where it is offered).
const std::map<int, const char*> kNotWalked = {};

// Commands whose buttons stay disabled in this frame: no member can give them here.
const std::map<int, const char*> kDisabledHere = {
    {32811, "no playback open"},
    {32812, "no playback open"},
    {32815, "no playback open"},
};

// Commands that only switch to a state: the frame is put in the other state first.
void Prepare(FullFrame& f, int id) {
    CMainFrame& frame = *f.frame;
    switch (id) {
        case 32770:
            frame.SeatView()->SelectTab(0);
            break;
        case 32771:
            frame.SeatView()->SelectTab(1);
            break;
        case 32831:
            f.List()->SetReportView();
            break;
        case 32832:
            f.List()->SetIconView();
            break;
        case 32780:
        case 32783:
        case 32784:
        case 32785:
        case 32786:
        case 32787:
            // The browser's buttons work on the courseware page.
            SysParam().m_strHomePage = "http://example.org/home.htm";
            frame.ShowMainPage(0x10000 | CMainFrame::kPageCourseware);
            frame.MainView()->ToolBar()->SetAddressText("http://example.org/page.htm");
            // Back and forward need pages behind and ahead.
            if (id == 32783 || id == 32780) {
                frame.OnCommand(32785);
                frame.OnCommand(32785);
            }
            if (id == 32780) frame.OnCommand(32783);
            break;
        case 32800: {
            // A private talk is asked only while nobody speaks and class control is off.
            CSysParam& p = SysParam();
            if (f.voice->Speaking()) frame.OnCommand(32773);
            p.m_Me.flags &= ~kUserFlagSpeaking;
            for (int i = 0; i < p.m_UserList.GetSize(); ++i)
                p.m_UserList.GetAt(i)->flags &= ~kUserFlagSpeaking;
            p.m_bAdminMode = 0;
            break;
        }
        case 32797:
            // Fit works on the screen page.
            frame.ShowMainPage(0x10000 | CMainFrame::kPageScreen);
            break;
        case 32813:
            // The camera view's menu, given from where it is offered: commands walked before
            // may have changed the class state that enables it.
            frame.Commands().SetEnabled(id, true);
            break;
        case 32890:
            // Back to the free layout from an arranged one.
            SysParam().m_nVideoLayout = 3;
            // Full view (32798, walked before) keeps the layout: Esc leaves it first.
            if (frame.Arrangement()->IsFullScreen()) frame.Arrangement()->HandleKey(Qt::Key_Escape);
            break;
        default:
            break;
    }
    qttest::Settle();
}

std::filesystem::path SourceDir() {
    const char* dir = std::getenv("QV_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path(".");
}

// Button ids of the shipped skins, by section.
std::map<std::string, std::set<int>> SkinButtons() {
    std::map<std::string, std::set<int>> out;
    const std::regex section(R"(^\[(\w+)\])");
    const std::regex button(R"(^Button\d+=(\d+)\s)");
    for (const char* file : {"1024.ini", "800.ini"}) {
        std::ifstream in(SourceDir() / "resources" / "Skin" / "Normal" / file);
        std::string line, current;
        std::smatch m;
        while (std::getline(in, line)) {
            if (std::regex_search(line, m, section))
                current = m[1];
            else if (std::regex_search(line, m, button))
                out[current].insert(std::stoi(m[1]));
        }
    }
    return out;
}

void MenuIds(const QMenu* menu, std::set<int>& out) {
    for (const QAction* a : menu->actions()) {
        if (a->menu())
            MenuIds(a->menu(), out);
        else if (a->data().toInt() != 0)
            out.insert(a->data().toInt());
    }
}

// The member list's menus for every kind of selection a member of this role can make.
std::set<int> MemberMenuIds(DWORD role) {
    USER_RECORD teacher = frametest::Member(kTeacherId, kRoleTeacher);
    USER_RECORD student = frametest::Member(kStudentId, kRoleStudent);
    USER_RECORD other = frametest::Member(kOtherStudentId, kRoleStudent);
    USER_RECORD assistant = frametest::Member(5, kRoleAssistant);
    std::set<int> out;
    const DWORD me = role == kRoleTeacher ? kTeacherId : kStudentId;
    for (const std::vector<const USER_RECORD*>& selection :
         std::vector<std::vector<const USER_RECORD*>>{
             {}, {&teacher}, {&student}, {&other}, {&student, &other}, {&assistant}}) {
        MemberMenuInput in;
        in.ownId = me;
        in.ownRole = role;
        in.selection = selection;
        in.teacherId = kTeacherId;
        in.screenCastStyle = 2;
        const MemberMenu menu = ChooseMemberMenu(in);
        for (const auto* items : {&menu.items, &menu.frameItems})
            for (UINT id : FlattenMenu(*items))
                if (id != 0) out.insert(static_cast<int>(id));
    }
    return out;
}

// The frame's own list of commands that open the subsystems' windows.
std::set<int> FrameCommandList() {
    std::set<int> ids = {32793, 1246,  32801, 32824, 32827, 32829, 32803, 32877, 32791, 32861,
                         32770, 32771, 32892, 32831, 32832, 32833, 33350, 32822, 32780, 32783,
                         32784, 32786, 32785, 32787, 32797, 32798, 32826, 32800};
    for (int id = 33320; id <= 33349; ++id)
        ids.insert(id);
    return ids;
}

// What a member can see of the frame, as one text.
std::string Snapshot(FullFrame& f) {
    std::ostringstream s;
    CMainFrame& frame = *f.frame;
    const CSysParam& p = SysParam();
    CMemberListCtrl* list = f.List();
    s << "page " << frame.SeatView()->CurrentPage() << " report " << list->IsReportView()
      << " rows";
    for (int row = 0; row < list->count(); ++row)
        s << ' ' << list->item(row)->text().toStdString()
          << (list->item(row)->isSelected() ? "*" : "");
    s << " split " << frame.Splitter()->GetHiddenRow() << " main " << frame.CurrentMainPage()
      << " skin " << p.m_szCurSkin << " layout " << p.m_nVideoLayout << " admin " << p.m_bAdminMode
      << " speak " << p.m_bSpeakMode << " flags " << p.m_Me.flags << " seat " << p.m_crSeatColor
      << " mic " << f.micLine->load() << " started " << f.started.size() << " boxes "
      << f.dialogs.MessageBoxes().size() << " files " << f.dialogs.FileDialogs().size()
      << " colours " << f.dialogs.ColourDialogs().size() << " browser " << f.browser->Total()
      << " program picks " << f.programPicks->load() << " fit "
      << (f.screenPart && f.screenPart->ScreenWindow() &&
          f.screenPart->ScreenWindow()->FitToWindow())
      << " bars " << frame.SeatBar()->isVisible() << frame.OwnVideoBar()->isVisible()
      << frame.TopBar()->isVisible() << frame.BottomBar()->isVisible() << " windows";
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &frame && w->isVisible()) s << ' ' << w->metaObject()->className();
    return s.str();
}

struct Outcome {
    bool acted = false;
    std::string what;
};

// How long a command is given to act, in steps of the event loop.
constexpr int kActWaitMs = 1200;
constexpr int kActStepMs = 75;

// Posts the command and tells whether, and how, anything changed.
Outcome Run(FullFrame& f, int id, DWORD target) {
    // Selection the member list's commands act on: one other member.
    f.Select({target});
    Prepare(f, id);
    f.Drain(50);
    const std::string before = Snapshot(f);
    int stateChanges = 0;
    const QMetaObject::Connection watch = QObject::connect(
        &f.frame->Commands(), &CommandStates::Changed, [&](int) { ++stateChanges; });
    // A window run modally is closed as soon as it shows (and counts).
    int modals = 0;
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            ++modals;
            modal->close();
        }
    });
    closer.start();
    f.Post(id);
    // A handler answers within a moment; a loaded machine may take longer, so the wait goes
    // on (bounded) until something changed.
    std::vector<Bytes> sent;
    std::string after;
    // Opening the camera and listing the programs to share take longer on a loaded machine.
    const int waitMs = (id == 32789 || id == 32825) ? 4 * kActWaitMs : kActWaitMs;
    for (int waited = 0; waited < waitMs; waited += kActStepMs) {
        const std::vector<Bytes> more = f.Drain(kActStepMs);
        sent.insert(sent.end(), more.begin(), more.end());
        after = Snapshot(f);
        if (after != before || stateChanges || !sent.empty() || modals) {
            // What follows the first change in the same moment still counts.
            const std::vector<Bytes> rest = f.Drain(kActStepMs);
            sent.insert(sent.end(), rest.begin(), rest.end());
            after = Snapshot(f);
            break;
        }
    }
    closer.stop();
    QObject::disconnect(watch);
    Outcome o;
    if (after != before) o.what += "[" + before + "] -> [" + after + "] ";
    if (stateChanges) o.what += std::to_string(stateChanges) + " state changes ";
    if (!sent.empty()) o.what += std::to_string(sent.size()) + " messages sent ";
    if (modals) o.what += std::to_string(modals) + " modal windows ";
    o.acted = !o.what.empty();
    // The next command starts from quiet windows.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != f.frame.get() && w->isVisible()) w->hide();
    qttest::Settle();
    return o;
}

void WalkAll(FullFrame& f, const std::set<int>& ids, DWORD target) {
    for (int id : ids) {
        if (kNotWalked.count(id)) continue;
        if (const auto off = kDisabledHere.find(id); off != kDisabledHere.end()) {
            EXPECT_FALSE(f.frame->Commands().IsEnabled(id)) << id << " " << off->second;
            continue;
        }
        Outcome o = Run(f, id, target);
        const auto pending = kPending.find(id);
        // A command that did nothing is given a second try from quiet windows: on a loaded
        // machine the previous command's late effects can still be on their way.
        if (!o.acted && pending == kPending.end()) o = Run(f, id, target);
        if (pending != kPending.end()) {
            EXPECT_FALSE(o.acted) << id << " (" << pending->second
                                  << ") acts now: take it off the pending list. " << o.what;
        } else {
            EXPECT_TRUE(o.acted) << "command " << id << " reaches no handler that acts";
        }
    }
}

TEST(FrameCommands, EveryTeacherCommandReachesAHandlerThatActs) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    SysParam().m_SkinNames = {"Normal", "Other"};
    // The edition with the video arrangements: every item of the layout menus is offered.
    SysParam().m_bQuorvin = 0;
    std::set<int> ids = FrameCommandList();
    for (const auto& [section, buttons] : SkinButtons())
        if (section.rfind("Teacher", 0) == 0) ids.insert(buttons.begin(), buttons.end());
    const std::set<int> menu = MemberMenuIds(kRoleTeacher);
    ids.insert(menu.begin(), menu.end());
    std::set<int> top;
    MenuIds(f.frame->TopView()->BuildContextMenu().get(), top);
    MenuIds(f.frame->BottomView()->BuildContextMenu().get(), top);
    // The layout popup of the bars' captions.
    MenuIds(std::unique_ptr<QMenu>(f.frame->createPopupMenu()).get(), top);
    ids.insert(top.begin(), top.end());
    ids.insert({CHandUpDlg::kAllowSpeakingCommand, CHandUpDlg::kAuditionCommand,
                CStudentBarDlg::kDetailsCommand});
    // The skin menu: the second skin is not shipped, its item still answers (nothing to load
    // is a message); the first is the one in use.
    ids.erase(3200);
    ids.erase(3201);
    WalkAll(f, ids, kStudentId);
}

TEST(FrameCommands, EveryStudentCommandReachesAHandlerThatActs) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    std::set<int> ids;
    for (const auto& [section, buttons] : SkinButtons())
        if (section.rfind("Student", 0) == 0) ids.insert(buttons.begin(), buttons.end());
    const std::set<int> menu = MemberMenuIds(kRoleStudent);
    ids.insert(menu.begin(), menu.end());
    std::set<int> top;
    MenuIds(f.frame->TopView()->BuildContextMenu().get(), top);
    ids.insert(top.begin(), top.end());
    // Teacher-only commands a student's menus do not offer stay out.
    ids.erase(32844);
    ids.erase(32845);
    ids.erase(32860);
    ids.erase(32816);
    ids.erase(32818);
    for (int id = 3200; id <= 3250; ++id)
        ids.erase(id);
    WalkAll(f, ids, kOtherStudentId);
}

TEST(FrameCommands, TheSkinMenuOffersEverySkinAndLoadsTheChosenOne) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_SkinNames = {"Normal", "Copy"};
    // A second skin: the shipped one under another name.
    const std::filesystem::path skins = std::filesystem::path(p.m_szProgramDir) / "Skin";
    const std::filesystem::path copy = f.home.Path() / "prog" / "Skin" / "Copy";
    std::filesystem::create_directories(copy.parent_path());
    std::filesystem::copy(skins / "Normal", copy, std::filesystem::copy_options::recursive);
    p.m_szProgramDir = (f.home.Path() / "prog").string() + "/";
    std::set<int> top;
    MenuIds(f.frame->TopView()->BuildContextMenu().get(), top);
    EXPECT_TRUE(top.count(3200));
    EXPECT_TRUE(top.count(3201));
    f.Post(3201);
    EXPECT_EQ(p.m_szCurSkin, "Copy");
}

TEST(FrameCommands, ShownMemberMenusCarryTalkMessageAndScores) {
    const std::set<int> teacher = MemberMenuIds(kRoleTeacher);
    for (int id : {32800, 32801, 32827, 32829, 32803, 32877, 32831, 32832, 32833, 32861, 32892})
        EXPECT_TRUE(teacher.count(id)) << id;
    const std::set<int> student = MemberMenuIds(kRoleStudent);
    for (int id : {32800, 32801, 32831, 32832, 32833, 32861, 32892})
        EXPECT_TRUE(student.count(id)) << id;
    EXPECT_FALSE(student.count(32827));
}

TEST(FrameCommands, TheStudentRecordsFromTheTopMenuWhenTheTeacherAllowsIt) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    auto recordItem = [&]() -> std::pair<bool, bool> {
        std::unique_ptr<QMenu> menu = f.frame->TopView()->BuildContextMenu();
        for (QAction* a : menu->actions())
            if (a->data().toInt() == 32790) return {true, a->isEnabled()};
        return {false, false};
    };
    f.frame->Commands().SetEnabled(32790, false);
    EXPECT_EQ(recordItem(), std::make_pair(true, false));
    f.frame->Commands().SetEnabled(32790, true);
    EXPECT_EQ(recordItem(), std::make_pair(true, true));
}

}  // namespace

namespace {

TEST(FrameCommands, TheBarsLayoutPopupReachesTheBarCommandsAndTheTopMenuTicksTheArrangement) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    CSysParam& p = SysParam();
    p.m_bQuorvin = 1;
    std::set<int> small;
    MenuIds(std::unique_ptr<QMenu>(f.frame->createPopupMenu()).get(), small);
    EXPECT_EQ(small, (std::set<int>{32858, 32887, 32890}));
    p.m_bQuorvin = 0;
    std::set<int> popup;
    MenuIds(std::unique_ptr<QMenu>(f.frame->createPopupMenu()).get(), popup);
    for (int id : {32857, 32858, 32887, 32890, 32893, 32900, 32905, 32906, 32907})
        EXPECT_TRUE(popup.count(id)) << id;
    // A right click on the member list bar's caption brings it up.
    f.frame->show();
    qttest::Settle();
    QWidget* caption = f.frame->SeatBar()->titleBarWidget();
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                            caption->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(caption, &click);
    qttest::Settle();
    std::set<int> shownIds;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) {
            MenuIds(menu, shownIds);
            menu->close();
        }
    EXPECT_TRUE(shownIds.count(32887));
    EXPECT_TRUE(shownIds.count(32857));
    // QV_SCREENSHOT_DIR keeps a picture of the popup, to be looked at.
    if (const char* dir = std::getenv("QV_SCREENSHOT_DIR")) {
        std::filesystem::create_directories(dir);
        std::unique_ptr<QMenu> shown(f.frame->createPopupMenu());
        shown->popup(QPoint(20, 20));
        qttest::Settle();
        shown->grab().save(
            QString::fromStdString((std::filesystem::path(dir) / "layout_popup.png").string()));
        shown->hide();
    }
    auto ticked = [&](int id) {
        std::unique_ptr<QMenu> menu = f.frame->TopView()->BuildContextMenu();
        for (const QAction* a : menu->actions())
            if (a->data().toInt() == id) return a->isChecked();
        return false;
    };
    f.Post(32906);
    EXPECT_TRUE(ticked(32906));
    EXPECT_FALSE(ticked(32905));
    f.Post(32900);
    EXPECT_TRUE(ticked(32900));
    EXPECT_FALSE(ticked(32906));
}

}  // namespace
