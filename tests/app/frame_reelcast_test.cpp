// The media broadcast in the frame: the notice opens and closes a student's window only from
// the teacher side, the stream reaches only that window, the teacher side ignores notices,
// "Media broadcast" opens the sender, a joining member is told while a file plays, and the
// frame's close tells the class.
#include <gtest/gtest.h>

#include <fstream>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameReelcastPart.h"
#include "full_frame_fixture.h"
#include "qt_spin.h"
#include "reelcast/CReelcastDlg.h"
#include "reelcast/ReelcastMessages.h"

namespace {

using namespace fullframe;

std::vector<Bytes> HeadMessages() {
    std::vector<Bytes> out;
    const BYTE ext[5] = {'.', 'm', 'p', 'g', 0};
    const Bytes piece(1536, 0);
    for (int off = 0; off < reelcast::kHeadSize; off += 1536) {
        const auto m = reelcast::BuildHeadPiece(kTeacherId, static_cast<DWORD>(off), 0, 1000000, 0,
                                                ext, piece);
        out.emplace_back(m.begin() + 20, m.end());
    }
    return out;
}

TEST(FrameReelcast, TheTeachersNoticeOpensAndClosesTheStudentsWindow) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    // a student's notice and stream count for nothing
    f.Dispatch(reelcast::kPeerNotice, 1, kOtherStudentId, {0, 0, 0, 0});
    qttest::Settle();
    EXPECT_EQ(f.reelcast->Dialog(), nullptr);
    f.Dispatch(reelcast::kPeerNotice, 1, kTeacherId, {0, 0, 0, 0});
    qttest::Settle();
    CReelcastDlg* dlg = f.reelcast->Dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsSender());
    EXPECT_TRUE(dlg->isVisible());
    for (const Bytes& m : HeadMessages())
        f.Dispatch(reelcast::kPeerStream, 0, kOtherStudentId, m);
    EXPECT_EQ(dlg->HeadPiecesTaken(), 0);
    for (const Bytes& m : HeadMessages())
        f.Dispatch(reelcast::kPeerStream, 0, kTeacherId, m);
    EXPECT_EQ(dlg->HeadPiecesTaken(), 64);
    EXPECT_TRUE(dlg->Running());
    // a student's close notice is dropped, the teacher's closes the window
    f.Dispatch(reelcast::kPeerNotice, 0, kOtherStudentId);
    EXPECT_NE(f.reelcast->Dialog(), nullptr);
    f.Dispatch(reelcast::kPeerNotice, 0, kTeacherId);
    qttest::Settle();
    EXPECT_EQ(f.reelcast->Dialog(), nullptr);
}

TEST(FrameReelcast, AStudentWithoutTheNoticeOpensAtTheTeachersHead) {
    FullFrame f(kStudentId, kRoleStudent);
    ASSERT_TRUE(f.created);
    // a student's head pieces open nothing
    for (const Bytes& m : HeadMessages())
        f.Dispatch(reelcast::kPeerStream, 0, kOtherStudentId, m);
    qttest::Settle();
    EXPECT_EQ(f.reelcast->Dialog(), nullptr);
    // the teacher's do; the window starts at the next head
    for (const Bytes& m : HeadMessages())
        f.Dispatch(reelcast::kPeerStream, 0, kTeacherId, m);
    qttest::Settle();
    CReelcastDlg* dlg = f.reelcast->Dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_FALSE(dlg->IsSender());
    for (const Bytes& m : HeadMessages())
        f.Dispatch(reelcast::kPeerStream, 0, kTeacherId, m);
    EXPECT_TRUE(dlg->Running());
    // closed by the teacher: pieces still under way do not open it again
    f.Dispatch(reelcast::kPeerNotice, 0, kTeacherId);
    for (const Bytes& m : HeadMessages())
        f.Dispatch(reelcast::kPeerStream, 0, kTeacherId, m);
    qttest::Settle();
    EXPECT_EQ(f.reelcast->Dialog(), nullptr);
}

TEST(FrameReelcast, TheTeacherBroadcastsAndTellsJoinersAndTheClassAtTheEnd) {
    FullFrame f(kTeacherId, kRoleTeacher);
    ASSERT_TRUE(f.created);
    // the teacher side takes no notices
    f.Dispatch(reelcast::kPeerNotice, 1, kTeacherId, {0, 0, 0, 0});
    qttest::Settle();
    EXPECT_EQ(f.reelcast->Dialog(), nullptr);
    f.Post(FrameReelcastPart::kCmdMediaBroadcast);
    CReelcastDlg* dlg = f.reelcast->Dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->IsSender());
    EXPECT_TRUE(dlg->isVisible());
    // nothing plays yet: a joiner is told nothing
    f.Drain(200);
    f.frame->Control().SendStateToNewMember(kStudentId);
    for (const Bytes& m : f.Drain(300))
        EXPECT_NE(InnerWord(m), reelcast::kWordOpened);
    // a file plays: the class is told, and so is a joiner
    Bytes film(300'000, 0x11);
    film[10] = 0;
    film[11] = 0;
    film[12] = 1;
    film[13] = 0xB3;
    const auto path = f.home.Path() / "film.mpg";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(film.data()),
               static_cast<std::streamsize>(film.size()));
    ASSERT_TRUE(dlg->StartFile(path.string()));
    // The file goes round and round while it plays (each round tells the class), so the server
    // is never quiet for long: the waits are bounded.
    bool toClass = false;
    for (const Bytes& m : f.Drain(300, 4000))
        toClass |= InnerWord(m) == reelcast::kWordOpened && frametest::U32At(m, 4) == 0xFFFFFFFD;
    EXPECT_TRUE(toClass);
    f.frame->Control().SendStateToNewMember(kStudentId);
    bool toJoiner = false;
    for (const Bytes& m : f.Drain(300, 4000))
        toJoiner |= InnerWord(m) == reelcast::kWordOpened && frametest::U32At(m, 4) == kStudentId &&
                    m.size() == 24 && frametest::U32At(m, 20) == 0;
    EXPECT_TRUE(toJoiner);
    // the frame closes: the window goes and the class hears the broadcast closed
    f.reelcast->OnClose();
    EXPECT_EQ(f.reelcast->Dialog(), nullptr);
    bool closed = false;
    for (const Bytes& m : f.Drain(300))
        closed |= InnerWord(m) == reelcast::kWordClosed && frametest::U32At(m, 4) == 0xFFFFFFFD;
    EXPECT_TRUE(closed);
}

}  // namespace
