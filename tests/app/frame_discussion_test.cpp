// The discussion tools in the main frame: the forum view as the lower pane and the class
// event sink, chat lines and mail through the peer-command dispatch, chat lines recorded
// once, the hand-up bar and the score change sent to the server.
#include <gtest/gtest.h>

#include <QComboBox>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameDiscussionPart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "discussion/CChatDlg.h"
#include "discussion/CForumView.h"
#include "discussion/CHandUpDlg.h"
#include "discussion/CMessageDlg.h"
#include "discussion/CSendMessageDlg.h"
#include "discussion/CStudentBarDlg.h"
#include "discussion/CTalkRequestDlg.h"
#include "discussion/PrivateTalkRequests.h"
#include "frame_world_fixture.h"
#include "net/ServerMessageHandler.h"
#include "panes/CMemberListCtrl.h"
#include "panes/CSeatView.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"
#include "shell/CFixedSplitterWnd.h"

namespace {

using frametest::Bytes;
using qttest::SpinUntil;

using frametest::kSecondStudentId;
using frametest::kTeacherId;
using frametest::kThirdStudentId;

using Record = frametest::Recorded;

struct DiscussionFrame : frametest::World {
    DiscussionFrame() {
        CSysParam& p = SysParam();
        p.m_Me.id = kTeacherId;
        p.m_Me.role = kRoleTeacher;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom | kUserFlagInCharge;
        p.m_Classroom.id = 7;
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", "teacher");
        AddMember(kTeacherId, "teacher", kRoleTeacher);
        AddMember(kSecondStudentId, "Stu", kRoleStudent);
        AddMember(kThirdStudentId, "Ann", kRoleStudent);
    }
    // Members here have names, for the chat's lists.
    static void AddMember(DWORD id, const char* name, DWORD role) {
        USER_RECORD r = frametest::Member(id, role);
        std::snprintf(r.loginName, sizeof r.loginName, "%s", name);
        std::snprintf(r.displayName, sizeof r.displayName, "%s", name);
        SysParam().m_UserList.Add(r);
    }
    bool Make() {
        part = MakeFrame<FrameDiscussionPart>();
        if (!frame->Create()) return false;
        HookRecorder();
        return true;
    }
    static Bytes Text(const std::string& s) {
        Bytes b(s.begin(), s.end());
        b.push_back(0);
        return b;
    }
    bool RowShown() const { return frame->Splitter()->GetHiddenRow() != 1; }

    FrameDiscussionPart* part = nullptr;
};

TEST(FrameDiscussion, TheForumIsTheLowerPaneAndShowsTheClassEvents) {
    DiscussionFrame w;
    ASSERT_TRUE(w.Make());
    CForumView* forum = w.part->Forum();
    ASSERT_NE(forum, nullptr);
    EXPECT_EQ(w.frame->ForumView(), forum);
    EXPECT_EQ(w.frame->Splitter()->widget(1), forum);
    // The chat's "To:" list has the classroom (all, then everybody but me).
    EXPECT_EQ(forum->Chat()->ToList()->count(), 3);

    // A class event of the class control reaches the chat's system pane.
    ByteWriter kbps;
    kbps.WriteU32(512);
    w.frame->Control().OnBandwidth(0, kbps.Bytes().data(), 4);
    EXPECT_TRUE(SpinUntil([&] { return forum->Chat()->SystemText().contains("512"); }));
    // The server handler's class notice does too.
    const std::string notice = "Bring your books";
    ByteWriter body;
    body.WriteU16(static_cast<WORD>(notice.size()));
    body.WriteBytes(reinterpret_cast<const BYTE*>(notice.data()), notice.size());
    w.world.Send(33, 0, body.Bytes());
    EXPECT_TRUE(
        SpinUntil([&] { return forum->Chat()->SystemText().contains("Bring your books"); }));
}

TEST(FrameDiscussion, AChatLineAppearsShowsTheRowAndIsRecordedOnce) {
    DiscussionFrame w;
    ASSERT_TRUE(w.Make());
    CForumView* forum = w.part->Forum();
    ASSERT_FALSE(w.RowShown());
    w.recording = true;
    w.Dispatch(0, 0, kSecondStudentId, DiscussionFrame::Text("Stu: hello class"));
    ASSERT_TRUE(SpinUntil([&] { return forum->Chat()->DiscussionText().contains("hello class"); }));
    EXPECT_TRUE(SpinUntil([&] { return w.RowShown(); }));
    // A second line leaves the row shown (the show is checked, not toggled).
    w.Dispatch(0, 0, kSecondStudentId, DiscussionFrame::Text("Stu: again"));
    ASSERT_TRUE(SpinUntil([&] { return forum->Chat()->DiscussionText().contains("again"); }));
    qttest::Settle();
    EXPECT_TRUE(w.RowShown());

    // Each accepted class line is one TEXT record, NUL included; the dispatch adds none.
    std::vector<Record> texts;
    for (const Record& r : w.records)
        if (r.tag == PeerCommandDispatcher::Tag("TEXT")) texts.push_back(r);
    ASSERT_EQ(texts.size(), 2u);
    const Bytes first = DiscussionFrame::Text("Stu: hello class");
    EXPECT_EQ(texts[0].body, first);

    // A private line and a line from a stranger go into no recording.
    w.records.clear();
    w.Dispatch(0, 2, kSecondStudentId, DiscussionFrame::Text("secret"));
    w.Dispatch(0, 0, 999, DiscussionFrame::Text("who am I"));
    qttest::Settle();
    EXPECT_TRUE(w.records.empty());
    EXPECT_FALSE(forum->Chat()->DiscussionText().contains("who am I"));
}

TEST(FrameDiscussion, AMailIsFiledInTheMailbox) {
    DiscussionFrame w;
    ASSERT_TRUE(w.Make());
    CForumView* forum = w.part->Forum();
    ByteWriter mail;
    mail.WriteU32(123456);  // the sender's tick
    const std::string text = "Homework for Monday";
    mail.WriteBytes(reinterpret_cast<const BYTE*>(text.data()), text.size());
    mail.WriteU8(0);
    w.Dispatch(4, 0, kSecondStudentId, mail.Bytes());
    ASSERT_TRUE(SpinUntil([&] { return forum->Mailbox()->Received().size() == 1; }));
    EXPECT_EQ(forum->Mailbox()->Received()[0].text, "Homework for Monday");
    EXPECT_EQ(forum->Mailbox()->Received()[0].senderId, kSecondStudentId);
    // The mailbox is kept in the member's data folder.
    EXPECT_TRUE(SpinUntil([&] {
        for (const auto& e : std::filesystem::recursive_directory_iterator(w.home.Path() / "data"))
            if (e.is_regular_file()) return true;
        return false;
    }));
}

TEST(FrameDiscussion, RaisedHandsAreCountedOnTheTeachersBar) {
    DiscussionFrame w;
    ASSERT_TRUE(w.Make());
    CStudentBarDlg* bar = w.part->StudentBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    auto flags = [&](DWORD id, BYTE set) {
        ByteWriter b;
        b.WriteU32(kUserFlagHandUp);
        b.WriteU8(set);
        b.WriteU32(1);
        b.WriteU32(id);
        w.frame->Control().OnMemberFlags(b.Bytes().data(), static_cast<int>(b.Bytes().size()));
    };
    flags(kSecondStudentId, 1);
    flags(kThirdStudentId, 1);
    EXPECT_EQ(bar->HandUpCount(), 2);
    EXPECT_TRUE(bar->isVisible());
    flags(kSecondStudentId, 0);
    flags(kThirdStudentId, 0);
    EXPECT_EQ(bar->HandUpCount(), 0);
    EXPECT_FALSE(bar->isVisible());
}

TEST(FrameDiscussion, TheScoreChangeLeavesWithItsBytes) {
    DiscussionFrame w;
    ASSERT_TRUE(w.ConnectMainLink());
    ASSERT_TRUE(w.Make());
    w.part->SendScore({kSecondStudentId, kThirdStudentId}, -5);
    auto payload = w.mainServer->NextFrame(3000);
    ASSERT_TRUE(payload.has_value());
    ASSERT_GE(payload->size(), 9u);
    const Bytes got(payload->begin() + 9, payload->end());
    ByteWriter want;
    want.WriteU32(0x01211500);
    want.WriteU8(8);
    want.WriteU32(7);
    want.WriteI32(-5);
    want.WriteU32(2);
    want.WriteU32(kSecondStudentId);
    want.WriteU32(kThirdStudentId);
    EXPECT_EQ(got, want.Bytes());
}

TEST(FrameDiscussion, TheChatsMemberListFollowsTheClassroom) {
    DiscussionFrame w;
    ASSERT_TRUE(w.Make());
    QComboBox* to = w.part->Forum()->Chat()->ToList();
    ASSERT_EQ(to->count(), 3);
    auto event = [&](WORD code, const USER_RECORD* r) {
        w.frame->OnWindowMessage(ServerMessageHandler::kServerEventMessage, code,
                                 reinterpret_cast<LPARAM>(r));
    };
    DiscussionFrame::AddMember(20, "Bob", kRoleStudent);
    event(ServerMessageHandler::kEventMemberJoined, SysParam().m_UserList.FindUser(20));
    EXPECT_EQ(to->count(), 4);
    EXPECT_GE(to->findText("Bob"), 0);
    event(ServerMessageHandler::kEventMemberLeaving, SysParam().m_UserList.FindUser(20));
    EXPECT_EQ(to->findText("Bob"), -1);
    // A lost server empties the list and the discussion.
    w.Dispatch(0, 0, kSecondStudentId, DiscussionFrame::Text("Stu: before"));
    ASSERT_TRUE(
        SpinUntil([&] { return w.part->Forum()->Chat()->DiscussionText().contains("before"); }));
    event(ServerMessageHandler::kEventConnectionLost, nullptr);
    EXPECT_LE(to->count(), 1);
    EXPECT_FALSE(w.part->Forum()->Chat()->DiscussionText().contains("before"));
}

TEST(FrameDiscussion, MemberListCommandsOpenTheirDialogs) {
    DiscussionFrame w;
    ASSERT_TRUE(w.Make());
    CMemberListCtrl* list = w.frame->SeatView()->MemberList();
    list->Rebuild();
    auto select = [&](DWORD id) {
        list->clearSelection();
        for (int row = 0; row < list->count(); ++row)
            if (const USER_RECORD* r = list->RecordAt(row); r && r->id == id)
                list->item(row)->setSelected(true);
    };
    // The private talk asks the one member chosen.
    select(kSecondStudentId);
    w.frame->OnCommand(FrameDiscussionPart::kCmdPrivateTalk);
    ASSERT_NE(w.part->Talks()->Request(), nullptr);
    EXPECT_EQ(w.part->Talks()->Request()->AskedId(), kSecondStudentId);
    // The compose dialog goes to the chosen members.
    w.frame->OnCommand(FrameDiscussionPart::kCmdSendMessage);
    CSendMessageDlg* compose = nullptr;
    for (auto* d : w.frame->findChildren<CSendMessageDlg*>())
        if (d->isVisible()) compose = d;
    ASSERT_NE(compose, nullptr);
    EXPECT_EQ(compose->Recipients(), std::vector<DWORD>{kSecondStudentId});
    EXPECT_FALSE(compose->ToAll());
    compose->reject();
    // The teacher's hand-up list shows the raised hands.
    SysParam().m_UserList.FindUser(kThirdStudentId)->flags |= kUserFlagHandUp;
    w.frame->OnCommand(FrameDiscussionPart::kCmdHandUpDetails);
    ASSERT_NE(w.part->HandUpList(), nullptr);
    EXPECT_TRUE(w.part->HandUpList()->isVisible());
    EXPECT_EQ(w.part->HandUpList()->Rows(), std::vector<DWORD>{kThirdStudentId});
}

}  // namespace
