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
#include "platform/ScriptedDialogService.h"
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
    dlg->SetContent(Vote());
    dlg->Start();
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

// The teacher's quiz window is open (idle) while a test runs: the sheets go to the editor and
// are scored; once the test is stopped a late sheet is not taken.
TEST(FrameQuiz, TestSheetsAreKeptWhileTheQuizWindowIsOpenAndLateOnesAreNot) {
    QuizFrame w(true);
    ScriptedDialogService& dialogs = w.world.dialogs;
    ASSERT_TRUE(w.Make());
    w.frame->OnCommand(FrameQuizPart::kCmdQuiz);
    w.frame->OnCommand(FrameQuizPart::kCmdTestPaper);
    ASSERT_NE(w.part->TeacherDialog(), nullptr);
    quiz::CQuizDlg* editor = w.part->PaperEditor();
    ASSERT_NE(editor, nullptr);
    editor->ApplySetting(2, 5);
    editor->Toggle(0, 0);
    editor->Toggle(1, 1);
    ASSERT_TRUE(editor->SaveTo(QString::fromStdString((w.home.Path() / "t.kqz").string())));
    editor->Start();
    ASSERT_TRUE(editor->Testing());
    const WORD answers[] = {0x01, 0x02};
    w.Deliver(quiz::kSubCodeData, quiz::BuildTestAnswer(kSecondStudentId, kTeacherId, answers));
    ASSERT_NE(editor->Row(kSecondStudentId), nullptr);
    EXPECT_EQ(editor->Row(kSecondStudentId)->text(quiz::CQuizDlg::kColStatus), "Complete");
    EXPECT_EQ(editor->Row(kSecondStudentId)->text(quiz::CQuizDlg::kColResult), "10");
    EXPECT_EQ(w.part->AnswersNotTaken(), 0);

    dialogs.QueueAnswer(IDYES);
    editor->Stop();
    w.Deliver(quiz::kSubCodeData, quiz::BuildTestAnswer(kThirdStudentId, kTeacherId, answers));
    EXPECT_TRUE(editor->Row(kThirdStudentId)->text(quiz::CQuizDlg::kColStatus).isEmpty());
    EXPECT_EQ(w.part->AnswersNotTaken(), 1);
}

// A student who answered an earlier quiz (its window hidden) and has a sheet open: a stop
// while a new question shows ends the question only; the next stop ends the sheet, treated as
// waived.
TEST(FrameQuiz, AStopReachesTheSheetPastAnAnsweredQuizWindow) {
    QuizFrame w(false);
    ScriptedDialogService& dialogs = w.world.dialogs;
    ASSERT_TRUE(w.Make());
    w.Deliver(quiz::kSubCodeData, quiz::BuildQuizStart(kTeacherId, Vote()));
    quiz::CQuizStudentDlg* question = w.part->StudentDialog();
    ASSERT_NE(question, nullptr);
    question->TickAnswer(0, true);
    dialogs.QueueAnswer(IDYES);
    question->Submit();
    ASSERT_TRUE(question->Answered());
    w.Deliver(quiz::kSubCodeStop, quiz::BuildQuizStop(kTeacherId));
    EXPECT_FALSE(question->isVisible());

    quiz::TestPaper p;
    p.words.assign(3, 0x0201);
    p.minutes = 5;
    const auto path = w.home.Path() / "p.kqz";
    ASSERT_TRUE(quiz::WriteWholeFile(path, quiz::WritePaperBytes(p)));
    w.frame->Control().Seams().openTestPaper(path.string());
    QPointer<quiz::CAnswerSheetDlg> sheet = w.part->AnswerSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->isVisible());

    w.Deliver(quiz::kSubCodeData, quiz::BuildQuizStart(kTeacherId, Vote()));
    ASSERT_TRUE(question->isVisible());
    w.Deliver(quiz::kSubCodeStop, quiz::BuildQuizStop(kTeacherId));
    EXPECT_FALSE(question->isVisible());
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_FALSE(sheet->Submitted());

    const std::size_t boxes = dialogs.MessageBoxes().size();
    w.Deliver(quiz::kSubCodeStop, quiz::BuildQuizStop(kTeacherId));
    EXPECT_TRUE(sheet.isNull() || !sheet->isVisible());
    ASSERT_EQ(dialogs.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(dialogs.MessageBoxes().back().text,
              "Test is finished , you have be treated as waiver!");
}

}  // namespace
