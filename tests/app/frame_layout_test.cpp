// The classroom window at 1024 x 768 for the teacher and for a student: every pane lies inside
// the frame, the discussion row is high enough for its controls, and the whiteboard's tool
// strip shows with the whiteboard page only.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QScrollBar>

#include <cstdio>

#include "app/CMainFrame.h"
#include "app/FrameDiscussionPart.h"
#include "app/FrameWhiteboardPart.h"
#include "bars/CZControlBar.h"
#include "config/CSysParam.h"
#include "discussion/CChatDlg.h"
#include "discussion/CForumView.h"
#include "frame_world_fixture.h"
#include "panes/CKelvandriumView.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "shell/CFixedSplitterWnd.h"

namespace {

struct LayoutFrame : frametest::World {
    explicit LayoutFrame(bool teacher) {
        CSysParam& p = SysParam();
        p.m_Me.id = teacher ? 1 : 11;
        p.m_Me.role = teacher ? kRoleTeacher : kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_Classroom.id = 3;
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", teacher ? "teacher" : "s1");
        for (DWORD id : {1u, 11u, 12u, 13u}) {
            USER_RECORD r = frametest::Member(id, id == 1 ? kRoleTeacher : kRoleStudent);
            std::snprintf(r.displayName, sizeof r.displayName, "member %u", id);
            std::snprintf(r.loginName, sizeof r.loginName, "m%u", id);
            p.m_UserList.Add(r);
        }
    }
    bool Make() {
        MakeFrame<FrameWhiteboardPart>();
        AddPart<FrameDiscussionPart>();
        if (!frame->Create()) return false;
        frame->show();
        qttest::Settle(50);
        return true;
    }
};

// r of w, in the frame's coordinates.
QRect InFrame(const QWidget* w, const QWidget* frame) {
    return QRect(w->mapTo(frame, QPoint(0, 0)), w->size());
}

TEST(FrameLayout, EveryPaneLiesInsideTheFrameForBothRoles) {
    for (bool teacher : {true, false}) {
        SCOPED_TRACE(teacher ? "teacher" : "student");
        LayoutFrame w(teacher);
        ASSERT_TRUE(w.Make());
        CMainFrame& f = *w.frame;
        // The discussion row shown, as its button does.
        f.OnCommand(CMainFrame::kCmdToggleDiscussion);
        qttest::Settle(50);
        ASSERT_NE(f.Splitter()->GetHiddenRow(), 1);
        const QRect inside = f.rect();

        for (QDockWidget* bar : f.findChildren<QDockWidget*>()) {
            if (!bar->isVisible() || bar->isFloating()) continue;
            EXPECT_TRUE(inside.contains(InFrame(bar, &f)))
                << bar->objectName().toStdString() << " " << bar->x() << "," << bar->y() << " "
                << bar->width() << "x" << bar->height();
        }
        EXPECT_TRUE(inside.contains(InFrame(f.Splitter(), &f)));
        // The skinned panes get their pictures' sizes whole, inside the frame.
        const CSysParam& p = SysParam();
        struct Pane {
            QDockWidget* bar;
            int width;   // 0: as wide as the frame allows
            int height;  // 0: as high as the frame allows
        };
        for (const Pane& pane : {Pane{f.TopBar(), 0, 0}, Pane{f.BottomBar(), 0, 0},
                                 Pane{f.SeatBar(), p.m_rcList.Width(), 0}}) {
            const QWidget* hosted = static_cast<CZControlBar*>(pane.bar)->HostedWidget();
            ASSERT_NE(hosted, nullptr);
            EXPECT_TRUE(inside.contains(InFrame(hosted, &f)))
                << pane.bar->objectName().toStdString();
            if (pane.width > 0) {
                EXPECT_EQ(hosted->width(), pane.width);
            }
            if (pane.height > 0) {
                EXPECT_EQ(hosted->height(), pane.height);
            }
        }

        // The member list's visible part (its frame in the seat pane) lies inside the seat
        // bar, and the rows are as wide as what shows of them.
        CMemberListCtrl* list = f.SeatView()->MemberList();
        ASSERT_TRUE(list->isVisible());
        const QWidget* shown = list->parentWidget();
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(InFrame(f.SeatBar(), &f).contains(InFrame(shown, &f)))
            << shown->width() << "x" << shown->height();
        EXPECT_TRUE(inside.contains(InFrame(shown, &f)));

        // The discussion row holds its bottom row whole.
        auto* forum = dynamic_cast<CForumView*>(f.ForumView());
        ASSERT_NE(forum, nullptr);
        EXPECT_GE(forum->height(), forum->minimumSizeHint().height());
        CChatDlg* chat = forum->Chat();
        for (QWidget* control : std::initializer_list<QWidget*>{chat->SysMessageCheck(),
                                                                chat->SayLine(), chat->ToList()}) {
            EXPECT_TRUE(control->isVisible());
            EXPECT_TRUE(forum->rect().contains(InFrame(control, forum)))
                << control->metaObject()->className();
            EXPECT_GE(control->height(), control->minimumSizeHint().height())
                << control->metaObject()->className();
        }
        EXPECT_GE(chat->SysMessageCheck()->width(), chat->SysMessageCheck()->sizeHint().width());
        // The row can be made higher by its bar.
        const QList<int> before = f.Splitter()->sizes();
        f.Splitter()->setSizes({before[0] - 40, before[1] + 40});
        EXPECT_GT(f.Splitter()->sizes()[1], before[1]);

        // The whiteboard's tool strip goes with the whiteboard page.
        CKelvandriumView* view = f.MainView();
        ASSERT_NE(view->ToolStrip(), nullptr);
        view->ShowPage(CKelvandriumView::kPageCourseware);
        EXPECT_FALSE(view->ToolStrip()->isVisible());
        view->ShowPage(CKelvandriumView::kPageScreen);
        EXPECT_FALSE(view->ToolStrip()->isVisible());
        view->ShowPage(CKelvandriumView::kPageWhiteboard);
        EXPECT_TRUE(view->ToolStrip()->isVisible());
        // Two pixels wider than the view on the right, as the page tabs are: its border.
        EXPECT_TRUE(view->rect().adjusted(0, 0, 2, 0).contains(InFrame(view->ToolStrip(), view)));
    }
}

}  // namespace
