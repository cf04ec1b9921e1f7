// The whiteboard in the main frame: its window on the main view's whiteboard page, received
// records applied (a leader's bringing the page up), this member's strokes relayed to the class
// over the second link that a loopback peer reads for the server, and the drawing right.
#include <gtest/gtest.h>

#include <QTabBar>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameWhiteboardPart.h"
#include "app/PeerCommandDispatcher.h"
#include "base/ByteWriter.h"
#include "config/CSysParam.h"
#include "frame_whiteboard_fixture.h"
#include "frame_world_fixture.h"
#include "net/ClassEventSink.h"
#include "panes/CKelvandriumView.h"
#include "protocol/UserRecord.h"
#include "qt_spin.h"

namespace {

using namespace frametest;
using qttest::SpinUntil;

// A frame with the whiteboard's part for one member of a classroom of a teacher and two
// students; the second link is connected to a loopback peer that stands for the server.
struct BoardWorld : frametest::World {
    BoardWorld(DWORD myId, DWORD myRole, DWORD extraFlags) {
        CSysParam& p = SysParam();
        p.m_szReceiveDir = (home.Path() / "received").string();
        p.m_Me.id = myId;
        p.m_Me.role = myRole;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom | extraFlags;
        p.m_Me.sendProtocol = kProtocolTcp;
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "m%u", myId);
        p.m_Classroom.id = 1;
        AddMember(kTeacherId, kRoleTeacher);
        AddMember(kStudentId, kRoleStudent);
        AddMember(kOtherStudentId, kRoleStudent);
        EXPECT_TRUE(ConnectSecondLink());
        EXPECT_TRUE(ConnectMainLink());
        part = MakeFrame<FrameWhiteboardPart>();
        created = frame->Create();
    }
    CWhiteBoardWnd* Board() const { return part->Window(); }
    bool Dispatch(DWORD sender, const Bytes& record) {
        return World::Dispatch(FrameWhiteboardPart::kPeerBoardRecord, 0, sender, record);
    }
    // The first message on the main link relayed with that inner word, if one comes.
    std::optional<Bytes> NextOnMainLink(DWORD innerWord, int timeoutMs) {
        for (int i = 0; i < 32; ++i) {
            auto payload = mainServer->NextFrame(timeoutMs);
            if (!payload) return std::nullopt;
            if (payload->size() >= 9 + 20 && U32At(*payload, 9 + 12) == innerWord)
                return Bytes(payload->begin() + 9, payload->end());
        }
        return std::nullopt;
    }
    // The next message the "server" got on the second link, without the packet header.
    std::optional<Bytes> Next(int timeoutMs = kWaitMs) {
        return secondServer->NextMessage(timeoutMs);
    }

    FrameWhiteboardPart* part = nullptr;
    bool created = false;
};

// A class relay of peer command 1 as the server reads it.
Bytes ClassRelay(DWORD me, const Bytes& record) {
    return Relay(0x01230000, 0xFFFFFFFD, me, 0x01140100, record);
}

}  // namespace

TEST(FrameWhiteboard, TheBoardAndItsToolStripAreOnTheMainViewsWhiteboardPage) {
    BoardWorld w(kTeacherId, kRoleTeacher, kUserFlagInCharge);
    ASSERT_TRUE(w.created);
    CWhiteBoardWnd* board = w.Board();
    ASSERT_NE(board, nullptr);
    CKelvandriumView* view = w.frame->MainView();
    // The window is the sheet host's child, so it sits in the view, with its tool strip.
    EXPECT_EQ(view->SheetHost()->Child(), wbframetest::AsWidget(board));
    EXPECT_TRUE(view->isAncestorOf(wbframetest::AsWidget(board)));
    ASSERT_NE(wbframetest::ToolStrip(board), nullptr);
    EXPECT_TRUE(view->isAncestorOf(wbframetest::ToolStrip(board)));
    // The frame opens on the courseware; the whiteboard page button brings the board up.
    EXPECT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageCourseware);
    w.frame->OnCommand(32776);
    EXPECT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageWhiteboard);
    EXPECT_TRUE(view->IsPageShown(CKelvandriumView::kPageWhiteboard));
}

TEST(FrameWhiteboard, AReceivedRecordIsAppliedAndALeaderBringsTheWhiteboardPageUp) {
    struct Case {
        const char* who;
        DWORD sender;
        bool senderInCharge;
        bool switches;
    };
    for (const Case c :
         {Case{"teacher", kTeacherId, false, true},
          Case{"ordinary student", kOtherStudentId, false, false},
          Case{"student in charge", kOtherStudentId, true, true}, Case{"replay", 0, false, true}}) {
        BoardWorld w(kStudentId, kRoleStudent, 0);
        ASSERT_TRUE(w.created);
        if (c.senderInCharge) SysParam().m_UserList.FindUser(c.sender)->flags |= kUserFlagInCharge;
        ASSERT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageCourseware);
        // The record as the sender's board made it.
        const Bytes record = wbframetest::StrokeRecord(c.sender == 0 ? 77 : c.sender);
        ASSERT_FALSE(record.empty());
        EXPECT_TRUE(w.Dispatch(c.sender, record)) << c.who;
        EXPECT_EQ(wbframetest::ObjectCount(w.Board()), 1) << c.who;
        // The page switch is queued to the interface thread.
        if (c.switches) {
            EXPECT_TRUE(SpinUntil(
                [&] { return w.frame->CurrentMainPage() == CMainFrame::kPageWhiteboard; }, kWaitMs))
                << c.who;
        } else {
            SpinUntil([] { return false; }, kQuietMs);
            EXPECT_EQ(w.frame->CurrentMainPage(), CMainFrame::kPageCourseware) << c.who;
        }
    }
}

TEST(FrameWhiteboard, ARecordOnAnotherPageTurnsTheTabWithoutLeadingTheClass) {
    BoardWorld w(kStudentId, kRoleStudent, 0);
    ASSERT_TRUE(w.created);
    // A turn-page record of the teacher (page 5): 16 bytes {page, 0, 0, 14}.
    ByteWriter turn;
    for (DWORD v : {5u, 0u, 0u, 14u})
        turn.WriteU32(v);
    ASSERT_TRUE(w.Dispatch(kTeacherId, turn.Bytes()));
    QTabBar* tabs = w.frame->MainView()->PageTabs();
    ASSERT_NE(tabs, nullptr);
    EXPECT_TRUE(SpinUntil([&] { return wbframetest::BoardPage(w.Board()) == 5u; }, kWaitMs));
    EXPECT_EQ(tabs->currentIndex(), 5);
    // A page beyond the tabs turns the board and leaves the tabs alone.
    ByteWriter far;
    for (DWORD v : {30u, 0u, 0u, 14u})
        far.WriteU32(v);
    ASSERT_TRUE(w.Dispatch(kTeacherId, far.Bytes()));
    EXPECT_TRUE(SpinUntil([&] { return wbframetest::BoardPage(w.Board()) == 30u; }, kWaitMs));
    EXPECT_EQ(tabs->currentIndex(), 5);
    // Selecting the tab for the received page sent nothing back: a student leads nobody.
    EXPECT_FALSE(w.Next(kQuietMs));
}

TEST(FrameWhiteboard, TheTeachersStrokeGoesToTheClassWithTheRelayHeader) {
    BoardWorld w(kTeacherId, kRoleTeacher, kUserFlagInCharge);
    ASSERT_TRUE(w.created);
    w.frame->OnCommand(32776);
    wbframetest::DrawStroke(w.Board(), {60, 60}, {300, 200});
    ASSERT_EQ(wbframetest::ObjectCount(w.Board()), 1);
    const auto sent = w.Next();
    ASSERT_TRUE(sent);
    ASSERT_GT(sent->size(), 20u);
    const Bytes record(sent->begin() + 20, sent->end());
    EXPECT_TRUE(wbframetest::IsStrokeOf(record, kTeacherId, 0));
    EXPECT_EQ(*sent, ClassRelay(kTeacherId, record));
    // The teacher's tab click turns the class's boards too.
    w.frame->MainView()->PageTabs()->setCurrentIndex(3);
    const auto turn = w.Next();
    ASSERT_TRUE(turn);
    ByteWriter expected;
    for (DWORD v : {3u, 0u, 0u, 14u})
        expected.WriteU32(v);
    EXPECT_EQ(*turn, ClassRelay(kTeacherId, expected.Bytes()));
    EXPECT_EQ(wbframetest::BoardPage(w.Board()), 3u);
}

TEST(FrameWhiteboard, WithoutTheDrawingRightNothingIsDrawnOrSent) {
    struct Case {
        const char* who;
        DWORD flags;
        BOOL adminMode;
    };
    for (const Case c : {Case{"student in admin mode", 0, 1},
                         Case{"whiteboard forbidden", kUserFlagWhiteboardBanned, 0}}) {
        BoardWorld w(kStudentId, kRoleStudent, c.flags);
        ASSERT_TRUE(w.created);
        SysParam().m_bAdminMode = c.adminMode;
        w.frame->OnCommand(32776);
        wbframetest::DrawStroke(w.Board(), {60, 60}, {300, 200});
        EXPECT_EQ(wbframetest::ObjectCount(w.Board()), 0) << c.who;
        // Nor do the board's commands run: "Open" asks for no file.
        w.frame->OnCommand(32843);
        EXPECT_TRUE(w.world.dialogs.FileDialogs().empty()) << c.who;
        EXPECT_FALSE(w.Next(kQuietMs)) << c.who;
    }
    // The same student allowed to draw sends the stroke.
    BoardWorld allowed(kStudentId, kRoleStudent, 0);
    ASSERT_TRUE(allowed.created);
    wbframetest::DrawStroke(allowed.Board(), {60, 60}, {300, 200});
    const auto sent = allowed.Next();
    ASSERT_TRUE(sent);
    EXPECT_TRUE(wbframetest::IsStrokeOf(Bytes(sent->begin() + 20, sent->end()), kStudentId, 0));
}

TEST(FrameWhiteboard, OpenTakesPicturesByExtensionAndReportsOtherFiles) {
    BoardWorld w(kTeacherId, kRoleTeacher, kUserFlagInCharge);
    ASSERT_TRUE(w.created);
    const auto text = w.home.Path() / "notes.txt";
    std::ofstream(text) << "not a picture";
    w.world.dialogs.QueueFiles({QString::fromStdString(text.string())});
    w.world.dialogs.QueueAnswer(IDOK);
    w.frame->OnCommand(32843);
    ASSERT_EQ(w.world.dialogs.FileDialogs().size(), 1u);
    ASSERT_EQ(w.world.dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(w.world.dialogs.MessageBoxes()[0].text, "Failed to open the file!");
    EXPECT_EQ(wbframetest::ObjectCount(w.Board()), 0);
}

TEST(FrameWhiteboard, OwnRecordsAreWrittenToTheRecordingOnceAndReceivedOnesByTheDispatch) {
    BoardWorld w(kTeacherId, kRoleTeacher, kUserFlagInCharge);
    ASSERT_TRUE(w.created);
    std::vector<std::pair<DWORD, Bytes>> written;
    bool open = false;
    w.frame->SetRecorderHooks([&] { return open; },
                              [&](DWORD tag, const BYTE* body, int length) {
                                  written.emplace_back(tag, Bytes(body, body + length));
                              });
    // Nothing is written while no recording is open.
    wbframetest::DrawStroke(w.Board(), {60, 60}, {300, 200});
    EXPECT_TRUE(written.empty());
    open = true;
    wbframetest::DrawStroke(w.Board(), {80, 300}, {400, 350});
    const auto sent = w.Next();
    ASSERT_TRUE(sent);
    ASSERT_TRUE(w.Next());  // the second stroke
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].first, PeerCommandDispatcher::Tag("EWBR"));
    EXPECT_TRUE(wbframetest::IsStrokeOf(written[0].second, kTeacherId, 1));
    // A student's record is written by the dispatch, once.
    const Bytes record = wbframetest::StrokeRecord(kOtherStudentId);
    ASSERT_TRUE(w.Dispatch(kOtherStudentId, record));
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].second, record);
}

TEST(FrameWhiteboard, TheTeacherGivesALateJoinerThePrintedPagesName) {
    struct Case {
        const char* who;
        DWORD me;
        DWORD role;
        bool sends;
    };
    for (const Case c : {Case{"teacher", kTeacherId, kRoleTeacher, true},
                         Case{"student", kStudentId, kRoleStudent, false}}) {
        BoardWorld w(c.me, c.role, c.role == kRoleTeacher ? kUserFlagInCharge : 0);
        ASSERT_TRUE(w.created);
        wbframetest::SetPackageName(w.Board(), "pages7");
        USER_RECORD newcomer{};
        newcomer.id = 21;
        newcomer.role = kRoleStudent;
        SysParam().m_UserList.Add(newcomer);
        w.frame->OnWindowMessage(CNetHub::kDispatchMessage, 3,
                                 reinterpret_cast<LPARAM>(SysParam().m_UserList.FindUser(21)));
        const auto sent = w.NextOnMainLink(0x01311608, c.sends ? kWaitMs : kQuietMs);
        if (!c.sends) {
            EXPECT_FALSE(sent) << c.who;
            continue;
        }
        ASSERT_TRUE(sent) << c.who;
        ByteWriter expected;
        expected.WriteU32(0x01220000);
        expected.WriteU32(21);
        expected.WriteU32(kTeacherId);
        expected.WriteU32(0x01311608);
        expected.WriteU32(kTeacherId);
        expected.WriteU32(kTeacherId);
        expected.WriteU32(6);
        expected.WriteText("pages7");
        expected.WriteU32(static_cast<DWORD>(SysParam().m_nPrintRate));
        EXPECT_EQ(*sent, expected.Bytes());
    }
}

TEST(FrameWhiteboard, TheClassControlReachesTheBoard) {
    BoardWorld w(kTeacherId, kRoleTeacher, kUserFlagInCharge);
    ASSERT_TRUE(w.created);
    ClassSeams& seams = w.frame->Control().Seams();
    ASSERT_TRUE(seams.whiteboardVisible && seams.clearWhiteboard && seams.enableDrawing);
    EXPECT_FALSE(seams.whiteboardVisible());
    w.frame->OnCommand(32776);
    EXPECT_TRUE(seams.whiteboardVisible());
    wbframetest::DrawStroke(w.Board(), {60, 60}, {300, 200});
    ASSERT_EQ(wbframetest::ObjectCount(w.Board()), 1);
    seams.clearWhiteboard();
    EXPECT_EQ(wbframetest::ObjectCount(w.Board()), 0);
}

namespace {

// Class events the frame shows, as the forum would get them.
class EventLine : public ClassEventSink {
  public:
    void ShowClassEvent(int code, const BYTE* event, int len) override {
        std::lock_guard guard(lock_);
        if (code == kEventClassNotice && len > 4)
            notices.emplace_back(reinterpret_cast<const char*>(event + 4));
    }
    std::vector<std::string> Notices() {
        std::lock_guard guard(lock_);
        return notices;
    }

  private:
    std::mutex lock_;
    std::vector<std::string> notices;
};

constexpr char kLostText[] =
    "Whiteboard drawings of the class were lost: this computer could not keep up.";

}  // namespace

// Records arrive on a receive thread: they are only queued there, never applied, so that
// thread does not wait for the board, even while the board is busy (its lock held here); the
// interface thread applies them all, in order, with nothing told.
TEST(FrameWhiteboard, ReceivedRecordsAreQueuedOnTheReceiveThreadAndAppliedHere) {
    BoardWorld w(kStudentId, kRoleStudent, 0);
    ASSERT_TRUE(w.created);
    EventLine events;
    w.frame->Control().SetEventSink(&events);
    constexpr DWORD kRecords = 2000;
    std::vector<Bytes> records;
    for (DWORD i = 0; i < kRecords; ++i)
        records.push_back(wbframetest::BoxRecord(kTeacherId, i));
    {
        auto busy = wbframetest::HoldModel(w.Board());
        auto receiver = std::async(std::launch::async, [&] {
            for (const Bytes& r : records)
                w.Dispatch(kTeacherId, r);
        });
        ASSERT_EQ(receiver.wait_for(std::chrono::milliseconds(20 * kWaitMs)),
                  std::future_status::ready);
        EXPECT_EQ(wbframetest::PendingRecords(w.Board()), kRecords);
    }
    EXPECT_EQ(wbframetest::ObjectCount(w.Board()), 0);
    ASSERT_TRUE(SpinUntil([&] { return wbframetest::ObjectCount(w.Board()) == int(kRecords); },
                          4 * kWaitMs));
    for (DWORD i = 0; i < kRecords; ++i)
        ASSERT_TRUE(wbframetest::HasObject(w.Board(), kTeacherId, i)) << i;
    EXPECT_TRUE(events.Notices().empty());
    w.frame->Control().SetEventSink(nullptr);
}

// A receiver whose queue is full loses records, and says so in the class events: once for the
// stretch, however many were lost.
TEST(FrameWhiteboard, AReceiverThatFallsBehindSaysSo) {
    BoardWorld w(kStudentId, kRoleStudent, 0);
    ASSERT_TRUE(w.created);
    EventLine events;
    w.frame->Control().SetEventSink(&events);
    const Bytes probe = wbframetest::BoxRecord(kTeacherId, 0);
    wbframetest::SetQueueLimit(w.Board(), probe.size() * 50);
    constexpr DWORD kRecords = 500;
    std::thread receiver([&] {
        for (DWORD i = 0; i < kRecords; ++i)
            w.Dispatch(kTeacherId, wbframetest::BoxRecord(kTeacherId, i));
    });
    receiver.join();  // nothing applied meanwhile: the interface thread was not free
    ASSERT_TRUE(SpinUntil([&] { return wbframetest::PendingRecords(w.Board()) == 0; }, kWaitMs));
    SpinUntil([] { return false; }, kQuietMs);
    const int kept = wbframetest::ObjectCount(w.Board());
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, int(kRecords));
    EXPECT_EQ(events.Notices(), std::vector<std::string>{kLostText});

    // Caught up, a later loss is a new stretch and told again.
    std::thread again([&] {
        for (DWORD i = kRecords; i < 2 * kRecords; ++i)
            w.Dispatch(kTeacherId, wbframetest::BoxRecord(kTeacherId, i));
    });
    again.join();
    ASSERT_TRUE(SpinUntil([&] { return wbframetest::PendingRecords(w.Board()) == 0; }, kWaitMs));
    EXPECT_EQ(events.Notices().size(), 2u);
    w.frame->Control().SetEventSink(nullptr);
}
