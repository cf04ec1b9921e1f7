// The quiz part of the main frame: the quiz traffic (WM_USER+203) routed to the teacher's
// dialogs and the student's window, starts refused from students, the commands that open
// the teacher's windows and a received test paper opening the answer sheet.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <cstdio>

#include "app/CMainFrame.h"
#include "app/ClassroomControl.h"
#include "app/FrameQuizPart.h"
#include "config/CSysParam.h"
#include "frame_world_fixture.h"
#include "net/ServerMessageHandler.h"
#include "protocol/CUserList.h"
#include "protocol/UserRecord.h"
#include "quiz/QuizFiles.h"
#include "quiz/QuizMessages.h"
#include "server_messages_fixture.h"

namespace {

using frametest::Bytes;
using frametest::kSecondStudentId;
using frametest::kTeacherId;
using frametest::kThirdStudentId;

struct QuizFrame : frametest::World {
    explicit QuizFrame(bool teacher) {
        CSysParam& p = SysParam();
        p.m_Me.id = teacher ? kTeacherId : kSecondStudentId;
        p.m_Me.role = teacher ? kRoleTeacher : kRoleStudent;
        p.m_Me.flags = kUserFlagLoggedIn | kUserFlagInClassroom;
        p.m_szReceiveDir = (home.Path() / "recv").string();
        p.m_Teacher.id = kTeacherId;
        frametest::AddMember(kTeacherId, kRoleTeacher);
        frametest::AddMember(kSecondStudentId, kRoleStudent);
        frametest::AddMember(kThirdStudentId, kRoleStudent);
    }
    bool Make() {
        part = MakeFrame<FrameQuizPart>();
        return frame->Create();
    }
    void Deliver(WORD sub, const Bytes& message) {
        const Bytes body(message.begin() + 16, message.end());
        const WPARAM wParam = (static_cast<WPARAM>(body.size()) << 16) | sub;
        frame->OnWindowMessage(ServerMessageHandler::kQuizMessage, wParam,
                               reinterpret_cast<LPARAM>(body.data()));
    }
    FrameQuizPart* part = nullptr;
};

quiz::QuizContent Vote() {
    quiz::QuizContent c;
    c.question = "Which?";
    c.choices = {"a", "b", "c", "", ""};
    return c;
}

TEST(FrameQuiz, StudentOpensTheWindowOnlyForTheTeacherSide) {
    QuizFrame w(false);
    ASSERT_TRUE(w.Make());
    w.Deliver(quiz::kSubCodeData, quiz::BuildQuizStart(kThirdStudentId, Vote()));
    EXPECT_EQ(w.part->StudentDialog(), nullptr);
    Bytes broken = quiz::BuildQuizStart(kTeacherId, Vote());
    broken.resize(broken.size() - 3);
    w.Deliver(quiz::kSubCodeData, broken);
    EXPECT_EQ(w.part->StudentDialog(), nullptr);
    w.Deliver(quiz::kSubCodeData, quiz::BuildQuizStart(kTeacherId, Vote()));
    ASSERT_NE(w.part->StudentDialog(), nullptr);
    EXPECT_TRUE(w.part->StudentDialog()->isVisible());
    EXPECT_EQ(w.part->StudentDialog()->TeacherId(), kTeacherId);
    // A stop from a student changes nothing; the teacher's closes the window.
    w.Deliver(quiz::kSubCodeStop, quiz::BuildQuizStop(kThirdStudentId));
    EXPECT_TRUE(w.part->StudentDialog()->isVisible());
    w.Deliver(quiz::kSubCodeStop, quiz::BuildQuizStop(kTeacherId));
    EXPECT_FALSE(w.part->StudentDialog()->isVisible());
    EXPECT_TRUE(w.part->StudentDialog()->Answered());
}

TEST(FrameQuiz, TeacherCommandsAndAnswers) {
    QuizFrame w(true);
    ASSERT_TRUE(w.Make());
    // Without a dialog answers are dropped.
    w.Deliver(quiz::kSubCodeData, quiz::BuildQuizAnswer(kSecondStudentId, kTeacherId, 1));
    w.frame->OnCommand(FrameQuizPart::kCmdQuiz);
    ASSERT_NE(w.part->TeacherDialog(), nullptr);
    auto* dlg = w.part->TeacherDialog();
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->Students(), (std::vector<DWORD>{kSecondStudentId, kThirdStudentId}));
    w.Deliver(quiz::kSubCodeData, quiz::BuildQuizAnswer(kSecondStudentId, kTeacherId, 0x05));
    ASSERT_NE(dlg->Row(kSecondStudentId), nullptr);
    EXPECT_EQ(dlg->Row(kSecondStudentId)->text(quiz::CQuizTeacherDlg::kColResult), "A|C");
    // The test-paper editor lists the students only.
    w.frame->OnCommand(FrameQuizPart::kCmdTestPaper);
    ASSERT_NE(w.part->PaperEditor(), nullptr);
    EXPECT_NE(w.part->PaperEditor()->Row(kSecondStudentId), nullptr);
    EXPECT_EQ(w.part->PaperEditor()->Row(kTeacherId), nullptr);
}

TEST(FrameQuiz, ReceivedPaperOpensTheSheetAndASecondReplacesIt) {
    QuizFrame w(false);
    ASSERT_TRUE(w.Make());
    quiz::TestPaper p;
    p.words.assign(3, 0x0201);
    p.minutes = 5;
    const auto path = w.home.Path() / "p.kqz";
    ASSERT_TRUE(quiz::WriteWholeFile(path, quiz::WritePaperBytes(p)));
    ASSERT_TRUE(w.frame->Control().Seams().openTestPaper);
    w.frame->Control().Seams().openTestPaper(path.string());
    QPointer<quiz::CAnswerSheetDlg> first = w.part->AnswerSheet();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Answers().size(), 3u);
    w.frame->Control().Seams().openTestPaper(path.string());
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(w.part->AnswerSheet(), nullptr);
    EXPECT_FALSE(w.part->AnswerSheet()->Submitted());
}

}  // namespace
