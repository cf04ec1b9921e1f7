// The member list: rows and their order, the fixed rows on top when sorting, role and status
// icons, the selection, and the context menu chosen by role and selection.
#include <gtest/gtest.h>

#include <QHeaderView>

#include <QApplication>
#include <QFrame>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <algorithm>
#include <cstring>

#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "panes/MemberMenu.h"
#include "panes_fixture.h"
#include "protocol/CUserList.h"
#include "qt_ui.h"

using namespace panestest;

namespace {

constexpr DWORD kMe = 7;
constexpr DWORD kCastComputer = 0xFFFFFFFF;

struct ListWorld {
    SkinWorld skin;
    CUserList users;
    std::unique_ptr<CMemberListCtrl> list;

    explicit ListWorld(DWORD ownRole = kRoleStudent) {
        skin.Param().m_Me = Member(kMe, "me", ownRole);
    }
    CSysParam& P() { return skin.Param(); }
    USER_RECORD* Add(const USER_RECORD& r) { return users.GetAt(users.Add(r)); }
    CMemberListCtrl& List() {
        if (!list) list = std::make_unique<CMemberListCtrl>(P(), users);
        return *list;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> out;
        for (int row = 0; row < List().count(); ++row)
            out.push_back(List().item(row)->text().toStdString());
        return out;
    }
};

}  // namespace

TEST(MemberListTest, RebuildPutsTheTeacherInRowOne) {
    ListWorld w;
    w.Add(Member(3, "carol", kRoleStudent));
    w.Add(Member(kMe, "me", kRoleStudent));
    w.Add(Member(9, "assistant", kRoleAssistant));
    w.Add(Member(1, "teacher", kRoleTeacher));
    EXPECT_EQ(w.Names(),
              (std::vector<std::string>{"All member", "teacher", "carol", "me", "assistant"}));
    EXPECT_EQ(w.P().m_Teacher.id, 1u);
    EXPECT_EQ(w.P().m_Assistant.id, 9u);
    EXPECT_EQ(w.List().RecordAt(0), nullptr);
}

TEST(MemberListTest, ATeacherJoiningLateLandsInRowOne) {
    ListWorld w;
    w.Add(Member(3, "carol", kRoleStudent));
    w.List();
    USER_RECORD* bob = w.Add(Member(4, "bob", kRoleStudent));
    w.List().AddMember(bob);
    USER_RECORD* teacher = w.Add(Member(1, "teacher", kRoleTeacher));
    w.List().AddMember(teacher);
    EXPECT_EQ(w.Names(), (std::vector<std::string>{"All member", "teacher", "carol", "bob"}));
    // Adding again only renames.
    std::strcpy(bob->displayName, "robert");
    w.List().AddMember(bob);
    EXPECT_EQ(w.Names().back(), "robert");
    EXPECT_EQ(w.List().count(), 4);
    // Removing: the row goes; a record without a row is ignored.
    EXPECT_EQ(w.List().RemoveMember(bob), 3);
    EXPECT_EQ(w.List().RemoveMember(bob), -1);
    w.List().ClearMembers();
    EXPECT_EQ(w.Names(), std::vector<std::string>{"All member"});
}

TEST(MemberListTest, SortKeepsAllMembersTeacherAndMeOnTop) {
    ListWorld w;
    for (const auto& [id, name] : std::vector<std::pair<DWORD, const char*>>{
             {3, "delta"}, {4, "Alpha"}, {5, "charlie"}, {6, "Bravo"}})
        w.Add(Member(id, name, kRoleStudent));
    w.Add(Member(kMe, "zed", kRoleStudent));
    w.Add(Member(1, "yvonne", kRoleTeacher));
    w.List();
    // Sorting twice turns the names round; the fixed rows stay.
    struct Case {
        std::vector<std::string> order;
    } expected[] = {
        {{"All member", "yvonne", "zed", "Alpha", "Bravo", "charlie", "delta"}},
        {{"All member", "yvonne", "zed", "delta", "charlie", "Bravo", "Alpha"}},
        {{"All member", "yvonne", "zed", "Alpha", "Bravo", "charlie", "delta"}},
    };
    for (const Case& c : expected) {
        w.List().SortByName();
        EXPECT_EQ(w.Names(), c.order);
    }
    // The rows still carry their own records.
    for (int row = 1; row < w.List().count(); ++row)
        EXPECT_EQ(w.List().item(row)->text().toStdString(),
                  std::string(w.List().RecordAt(row)->displayName));
}

using qttest::ClickAt;

// The report view shows a column header; a click on "Student" sorts by name (each click
// turns the order round), and the header goes with the icon view.
TEST(MemberListTest, AClickOnTheColumnHeaderSortsByThatColumn) {
    ListWorld w;
    for (const auto& [id, name] :
         std::vector<std::pair<DWORD, const char*>>{{3, "delta"}, {4, "Alpha"}, {5, "charlie"}})
        w.Add(Member(id, name, kRoleStudent));
    w.Add(Member(1, "yvonne", kRoleTeacher));
    w.List().resize(160, 200);
    w.List().show();
    QHeaderView* header = w.List().ColumnHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_TRUE(header->isVisible());
    EXPECT_EQ(header->model()->headerData(0, Qt::Horizontal).toString(), "Student");
    EXPECT_EQ(header->model()->headerData(1, Qt::Horizontal).toString(), "Status");
    // The rows start below the header.
    EXPECT_GE(w.List().viewport()->geometry().top(), header->geometry().bottom());

    const int nameX = header->sectionViewportPosition(0) + 4;
    const QPoint at(nameX, header->height() / 2);
    ClickAt(header->viewport(), at);
    EXPECT_EQ(w.Names(),
              (std::vector<std::string>{"All member", "yvonne", "Alpha", "charlie", "delta"}));
    ClickAt(header->viewport(), at);
    EXPECT_EQ(w.Names(),
              (std::vector<std::string>{"All member", "yvonne", "delta", "charlie", "Alpha"}));
    // The status column has no text: its sort keeps the rows and only the fixed ones on top.
    const std::vector<std::string> before = w.Names();
    w.List().SortByColumn(1);
    EXPECT_EQ(w.Names(), before);

    w.List().SetIconView();
    EXPECT_FALSE(header->isVisible());
    w.List().SetReportView();
    EXPECT_TRUE(header->isVisible());
}

TEST(MemberListTest, SortWithOnlyAllMembersChangesNothing) {
    ListWorld w;
    w.List().SortByName();
    EXPECT_EQ(w.Names(), std::vector<std::string>{"All member"});
}

TEST(MemberListTest, RowAndStatusIconsFollowRoleAndFlags) {
    using S = CMemberListCtrl::SlotIcon;
    struct Case {
        DWORD role;
        DWORD flags;
        bool viewed;
        int reportIcon;
        std::vector<S> status;
    } cases[] = {
        {kRoleTeacher, 0, false, 1, {}},
        {kRoleTeacher, kUserFlagInCharge, false, 1, {}},
        {kRoleStudent, kUserFlagInCharge, false, 3, {}},
        {kRoleStudent, 0, false, 2, {}},
        {kRoleAssistant, 0, false, 2, {}},
        {kRoleStudent, kUserFlagScreenCastAllowed, false, 2, {{0, 0}}},
        {kRoleStudent, kUserFlagSpeaking, false, 2, {{1, 1}}},
        {kRoleStudent, kUserFlagHandUp, false, 2, {{2, 2}}},
        {kRoleStudent, kUserFlagVideoCasting, false, 2, {{3, 3}}},
        {kRoleStudent, kUserFlagVideoCasting, true, 2, {{3, 3}}},
        {kRoleStudent, 0, true, 2, {{3, 4}}},
        {kRoleStudent,
         kUserFlagScreenCastAllowed | kUserFlagSpeaking | kUserFlagHandUp | kUserFlagVideoCasting,
         false,
         2,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {kRoleStudent, kUserFlagComputerLocked | kUserFlagRecordAllowed, false, 2, {}},
    };
    for (const Case& c : cases) {
        const USER_RECORD r = Member(3, "x", c.role, c.flags);
        EXPECT_EQ(CMemberListCtrl::RowIconFor(r, true), c.reportIcon) << c.role << " " << c.flags;
        EXPECT_EQ(CMemberListCtrl::RowIconFor(r, false), 0);
        EXPECT_EQ(CMemberListCtrl::StatusIconsFor(r, c.viewed), c.status)
            << c.role << " " << c.flags << " " << c.viewed;
    }
    // The list shows them per row, with the viewed mark the video windows set on the record.
    ListWorld w;
    USER_RECORD viewed = Member(3, "viewed", kRoleStudent);
    viewed.viewedMark = 1;
    w.Add(viewed);
    w.Add(Member(4, "casting", kRoleStudent, kUserFlagVideoCasting | kUserFlagHandUp));
    EXPECT_EQ(w.List().StatusIconsOfRow(1), (std::vector<S>{{3, 4}}));
    EXPECT_EQ(w.List().StatusIconsOfRow(2), (std::vector<S>{{2, 2}, {3, 3}}));
    EXPECT_TRUE(w.List().StatusIconsOfRow(0).empty());
    EXPECT_EQ(w.List().RowIconOfRow(1), 2);
    w.List().SetIconView();
    EXPECT_EQ(w.List().RowIconOfRow(1), 0);
    w.List().SetReportView();
    EXPECT_EQ(w.List().RowIconOfRow(1), 2);
    // The built-in icon lists are complete.
    EXPECT_EQ(w.List().StatusImages().GetImageCount(), 5);
    EXPECT_EQ(w.List().SmallImages().GetImageCount(), 4);
    EXPECT_EQ(w.List().LargeImages().GetImageCount(), 4);
}

TEST(MemberListTest, AllMembersSelectedMeansEveryMember) {
    ListWorld w;
    w.Add(Member(3, "a", kRoleStudent));
    w.Add(Member(4, "b", kRoleStudent));
    w.Add(Member(1, "t", kRoleTeacher));
    // Rows: All, t, a, b.
    w.List().item(3)->setSelected(true);
    EXPECT_EQ(w.List().GetSelectedIds(), std::vector<DWORD>{4});
    EXPECT_FALSE(w.List().IsAllMembersSelected());
    w.List().item(0)->setSelected(true);
    EXPECT_TRUE(w.List().IsAllMembersSelected());
    // In the user list's order, not the rows'.
    EXPECT_EQ(w.List().GetSelectedIds(), (std::vector<DWORD>{3, 4, 1}));
    EXPECT_EQ(w.List().GetAllMemberIds(), (std::vector<DWORD>{3, 4, 1}));
}

TEST(MemberListTest, DoubleClickMonitorsAnotherMemberUnlessAdminModeKeepsMeOut) {
    struct Case {
        DWORD ownRole;
        BOOL admin;
        DWORD clicked;
        bool posted;
    } cases[] = {
        {kRoleStudent, 0, 3, true}, {kRoleStudent, 0, kMe, false}, {kRoleStudent, 1, 3, false},
        {kRoleTeacher, 1, 3, true}, {kRoleAssistant, 1, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ownRole << " " << c.admin << " " << c.clicked);
        ListWorld w(c.ownRole);
        w.P().m_bAdminMode = c.admin;
        w.Add(Member(3, "other", kRoleStudent));
        w.Add(Member(kMe, "me", c.ownRole));
        CommandLog log;
        w.List().SetCommandSink(log.Sink());
        w.List().resize(200, 200);
        w.List().show();
        int row = -1;
        for (int r = 1; r < w.List().count(); ++r)
            if (w.List().RecordAt(r)->id == c.clicked) row = r;
        ASSERT_GT(row, 0);
        w.List().item(row)->setSelected(true);
        const QPoint at = w.List().visualItemRect(w.List().item(row)).center();
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(at), QPointF(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.List().viewport(), &dbl);
        EXPECT_EQ(log.ids.size(), c.posted ? 1u : 0u) << c.ownRole << c.admin << c.clicked;
        if (c.posted && !log.ids.empty()) {
            EXPECT_EQ(log.ids[0], panecmd::kMonitorVideo);
        }
    }
}

// ---- the context menu ----

namespace {

struct MenuCase {
    const char* name;
    DWORD ownRole;
    std::vector<USER_RECORD> selected;
    DWORD teacherId;
    DWORD assistantId;
    DWORD powers;
    int screenCastStyle;
    int popup;
    std::vector<UINT> present;  // must be in the menu
    std::vector<UINT> absent;   // must not be
    std::size_t topItems;       // items of the popup's first level
};

bool Has(const std::vector<UINT>& ids, UINT id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

}  // namespace

TEST(MemberMenuTest, PopupAndItemsFollowRoleAndSelection) {
    const USER_RECORD student = Member(3, "s", kRoleStudent);
    const USER_RECORD student2 = Member(4, "s2", kRoleStudent);
    const USER_RECORD teacher = Member(1, "t", kRoleTeacher);
    const USER_RECORD assistant = Member(9, "a", kRoleAssistant);
    const USER_RECORD cast = Member(kCastComputer, "pc", kRoleTeacher);
    const USER_RECORD me = Member(kMe, "me", kRoleStudent);
    const MenuCase cases[] = {
        {"only myself", kRoleStudent, {me}, 1, 0, 0, 0, kPopupNone, {}, {}, 0},
        {"nothing, teacher",
         kRoleTeacher,
         {},
         1,
         0,
         0,
         0,
         kPopupNothingSelected,
         {32844, 32845, 32860, 32861, 32892},
         {},
         6},
        {"nothing, student",
         kRoleStudent,
         {},
         1,
         0,
         0,
         0,
         kPopupNothingSelected,
         {32861, 32892},
         {32844, 32845, 32860, 0},
         2},
        {"teacher on student",
         kRoleTeacher,
         {student},
         1,
         0,
         0,
         0,
         kPopupTeacherToStudent,
         {32803, 32877, 32848, 32849, 32836, 32878, 32834, 32888},
         {32826},
         11},
        {"teacher on student, share",
         kRoleTeacher,
         {student},
         1,
         0,
         0,
         2,
         kPopupTeacherToStudent,
         {32826},
         {},
         12},
        {"teacher, assistant holds control",
         kRoleTeacher,
         {student},
         kMe,
         9,
         16,
         0,
         kPopupTeacherToStudent,
         {32836, 32848},
         {32878, 32885},
         10},
        {"teacher, assistant without control",
         kRoleTeacher,
         {student},
         kMe,
         9,
         0,
         0,
         kPopupTeacherToStudent,
         {32878},
         {},
         11},
        {"assistant without control",
         kRoleAssistant,
         {student},
         1,
         kMe,
         0,
         0,
         kPopupTeacherToStudent,
         {32836, 32803},
         {32848, 32849, 32878},
         8},
        {"assistant with control",
         kRoleAssistant,
         {student},
         1,
         kMe,
         16,
         0,
         kPopupTeacherToStudent,
         {32848, 32878},
         {},
         11},
        {"assistant, no teacher",
         kRoleAssistant,
         {student},
         0,
         kMe,
         0,
         0,
         kPopupTeacherToStudent,
         {32848, 32878},
         {},
         11},
        {"teacher on many",
         kRoleTeacher,
         {student, student2},
         kMe,
         0,
         0,
         0,
         kPopupTeacherToMany,
         {32850, 32894, 32836, 32878},
         {32837},
         4},
        {"teacher on many, delegated",
         kRoleTeacher,
         {student, student2},
         kMe,
         9,
         16,
         0,
         kPopupTeacherToMany,
         {32850, 32894, 32878},
         {32836},
         3},
        {"teacher on assistant",
         kRoleTeacher,
         {assistant},
         kMe,
         9,
         0,
         0,
         kPopupTeacherToAssistant,
         {32867, 32871, 32804},
         {},
         6},
        {"assistant on teacher",
         kRoleAssistant,
         {teacher},
         1,
         kMe,
         0,
         0,
         kPopupAssistantToTeacher,
         {32872, 32876, 32803},
         {},
         9},
        {"assistant on cast computer",
         kRoleAssistant,
         {cast},
         1,
         kMe,
         0,
         0,
         kPopupAssistantToCastComputer,
         {32803, 32886, 32804},
         {},
         3},
        {"student on teacher",
         kRoleStudent,
         {teacher},
         1,
         0,
         0,
         0,
         kPopupStudentToTeacher,
         {32793, 32804},
         {32826},
         2},
        {"student on teacher, share",
         kRoleStudent,
         {teacher},
         1,
         0,
         0,
         2,
         kPopupStudentToTeacher,
         {32793, 32826},
         {},
         3},
        {"student on student",
         kRoleStudent,
         {student},
         1,
         0,
         0,
         0,
         kPopupStudentToStudent,
         {32804},
         {32826, 32793},
         1},
        {"student on many",
         kRoleStudent,
         {student, teacher},
         1,
         0,
         0,
         0,
         kPopupStudentToMany,
         {32894, 32898},
         {},
         1},
        {"myself among others",
         kRoleStudent,
         {me, student},
         1,
         0,
         0,
         0,
         kPopupStudentToMany,
         {32894},
         {},
         1},
    };
    for (const MenuCase& c : cases) {
        MemberMenuInput in;
        in.ownId = kMe;
        in.ownRole = c.ownRole;
        for (const USER_RECORD& r : c.selected)
            in.selection.push_back(&r);
        in.teacherId = c.teacherId;
        in.assistantId = c.assistantId;
        in.powers = c.powers;
        in.screenCastStyle = c.screenCastStyle;
        const MemberMenu menu = ChooseMemberMenu(in);
        EXPECT_EQ(menu.popup, c.popup) << c.name;
        EXPECT_EQ(menu.items.size(), c.topItems) << c.name;
        const std::vector<UINT> ids = FlattenMenu(menu.items);
        for (UINT id : c.present)
            EXPECT_TRUE(Has(ids, id)) << c.name << " lacks " << id;
        for (UINT id : c.absent)
            EXPECT_FALSE(Has(ids, id)) << c.name << " has " << id;
    }
}

TEST(MemberMenuTest, RemoteTutorIsTickedForTheTutoredMember) {
    const USER_RECORD student = Member(3, "s", kRoleStudent);
    MemberMenuInput in;
    in.ownId = kMe;
    in.ownRole = kRoleTeacher;
    in.selection = {&student};
    in.tutorUser = 3;
    const auto ticked = [](const MemberMenu& m) {
        for (const MenuEntry& e : m.items)
            for (const MenuEntry& s : e.submenu)
                if (s.id == 32837) return s.checked;
        return false;
    };
    EXPECT_TRUE(ticked(ChooseMemberMenu(in)));
    in.tutorUser = 4;
    EXPECT_FALSE(ticked(ChooseMemberMenu(in)));
}

TEST(MemberMenuTest, TheListBuildsTheMenuOfItsSelectionAndItsItemsPostCommands) {
    ListWorld w(kRoleTeacher);
    w.P().m_Teacher = Member(kMe, "me", kRoleTeacher);
    w.Add(Member(kMe, "me", kRoleTeacher));
    w.Add(Member(3, "s", kRoleStudent));
    CommandLog log;
    w.List().SetCommandSink(log.Sink());
    EXPECT_EQ(w.List().ContextMenuModel().popup, kPopupNothingSelected);
    w.List().item(1)->setSelected(true);  // myself
    EXPECT_EQ(w.List().BuildContextMenu(), nullptr);
    w.List().clearSelection();
    w.List().item(2)->setSelected(true);
    std::unique_ptr<QMenu> menu = w.List().BuildContextMenu();
    ASSERT_NE(menu, nullptr);
    QAction* speak = menu->actions().front();
    EXPECT_EQ(speak->data().toInt(), 32803);
    speak->trigger();
    EXPECT_EQ(log.ids, std::vector<UINT>{32803});
}

TEST(SeatViewTest, PageButtonsShowTheListOrTheTreeAndScrollAreasScroll) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CSysParam& p = world.Param();
    CUserList users;
    for (DWORD id = 10; id < 80; ++id)
        users.Add(Member(id, ("member" + std::to_string(id)).c_str(), kRoleStudent));
    CSeatView seat(p, users);
    seat.SetBackground(p.m_bmListHot, p.m_bmListCold, p.m_bmListDisabled,
                       QRect(0, 0, p.m_bmListHot.width(), p.m_bmListHot.height()));
    auto* tree = new QListWidget;  // stands for the course tree
    seat.SetCourseTree(tree);
    seat.LoadSkin("TeacherList", world.SkinIni());
    seat.resize(p.m_bmListHot.size());
    seat.show();
    seat.MemberList()->Rebuild();
    EXPECT_EQ(seat.CurrentPage(), 1);
    EXPECT_TRUE(seat.FindButton(panecmd::kSeatMemberList)->pressed);
    EXPECT_FALSE(seat.FindButton(panecmd::kSeatCourseTree)->pressed);
    EXPECT_EQ(seat.ListFrame()->geometry(), seat.ListRect());
    // The list is a scroll bar larger than its frame, so its bars are out of sight.
    EXPECT_GT(seat.MemberList()->width(), seat.ListRect().width());

    const int before = seat.MemberList()->verticalScrollBar()->value();
    MousePress(&seat, seat.ScrollDownRect().center());
    MouseRelease(&seat, seat.ScrollDownRect().center());
    EXPECT_GT(seat.MemberList()->verticalScrollBar()->value(), before);
    MousePress(&seat, seat.ScrollUpRect().center());
    MouseRelease(&seat, seat.ScrollUpRect().center());
    EXPECT_EQ(seat.MemberList()->verticalScrollBar()->value(), before);

    seat.SelectTab(0);
    EXPECT_FALSE(seat.MemberList()->isVisible());
    EXPECT_TRUE(tree->isVisible());
    EXPECT_TRUE(seat.FindButton(panecmd::kSeatCourseTree)->pressed);
    EXPECT_FALSE(seat.FindButton(panecmd::kSeatMemberList)->pressed);
}

TEST(SeatViewTest, ASectionWithoutScrollKeysHasNoScrollAreas) {
    SkinWorld world;
    ASSERT_TRUE(world.LoadSkin(kRoleTeacher));
    CUserList users;
    CSeatView seat(world.Param(), users);
    seat.LoadSkin("NoSuchSection", world.SkinIni());
    EXPECT_TRUE(seat.ScrollUpRect().isEmpty());
    EXPECT_TRUE(seat.ScrollDownRect().isEmpty());
    EXPECT_TRUE(seat.ListRect().isEmpty());
    MousePress(&seat, QPoint(20, 20));  // inside the inverted default: nothing happens
    MouseRelease(&seat, QPoint(20, 20));
}

TEST(MemberListTest, BackgroundColourIsChosenFromTheSeatColour) {
    ListWorld w;
    w.P().m_crSeatColor = RGB(1, 2, 3);
    w.skin.Dialogs().QueueColour(std::nullopt);  // cancelled: unchanged
    w.List().ChooseBackgroundColor();
    EXPECT_EQ(w.P().m_crSeatColor, RGB(1, 2, 3));
    w.skin.Dialogs().QueueColour(RGB(200, 100, 50));
    w.List().ChooseBackgroundColor();
    EXPECT_EQ(w.P().m_crSeatColor, RGB(200, 100, 50));
    ASSERT_EQ(w.skin.Dialogs().ColourDialogs().size(), 2u);
    EXPECT_EQ(w.skin.Dialogs().ColourDialogs()[0].initial, RGB(1, 2, 3));
}
