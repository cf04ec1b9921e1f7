// The quiz, vote and test-paper windows driven with scripted message boxes: what they send,
// what they show and what they refuse.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <filesystem>
#include <vector>

#include "platform/ScriptedDialogService.h"
#include "quiz/QuizDialogs.h"
#include "quiz/QuizFiles.h"
#include "quiz/QuizMessages.h"
#include "quiz/TestPaperDialogs.h"
#include "temp_dir_fixture.h"

namespace {

using namespace quiz;
using Bytes = std::vector<BYTE>;

constexpr DWORD kTeacher = 1;
constexpr DWORD kAnn = 2;
constexpr DWORD kBob = 3;

class QuizWindows : public ::testing::Test {
  protected:
    QuizWindows() {
        services.myId = kTeacher;
        services.classroomId = 77;
        services.sendToServer = [this](const Bytes& m) {
            sent.push_back(m);
            return static_cast<int>(m.size());
        };
        services.memberName = [](DWORD id) -> std::optional<std::string> {
            if (id == kAnn) return "ann";
            if (id == kBob) return "bob";
            if (id == kTeacher) return "teacher";
            return std::nullopt;
        };
        services.nowMs = [this] { return now; };
        services.teacherId = [] { return kTeacher; };
        services.receiveDir = dir.Path() / "received";
        services.openWithShell = [this](const std::string& p) { opened.push_back(p); };
        services.distributePaper = [this](const std::string& p) { distributed.push_back(p); };
    }
    // The body the receiver gets.
    static Bytes BodyOf(const Bytes& m) { return Bytes(m.begin() + 16, m.end()); }

    testfs::TempDir dir;
    ScriptedDialogService dialogs;
    ScopedDialogService scoped{&dialogs};
    QuizServices services;
    std::vector<Bytes> sent;
    std::vector<std::string> opened;
    std::vector<std::string> distributed;
    std::int64_t now = 0;
};

TEST_F(QuizWindows, VoteRoundTripThroughTheClass) {
    CQuizTeacherDlg teacher(services);
    teacher.SetStudents({kTeacher, kAnn, kBob, 99});
    EXPECT_EQ(teacher.Students(), (std::vector<DWORD>{kAnn, kBob, 99}));
    EXPECT_EQ(teacher.List()->topLevelItemCount(), 2);  // 99 has no record
    QuizContent c;
    c.question = "Lunch?";
    c.choices = {"pizza", "soup", "", "", ""};
    c.key = 0x01;
    teacher.SetContent(c);
    teacher.Start();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(teacher.Testing());
    EXPECT_EQ(teacher.Row(kAnn)->text(CQuizTeacherDlg::kColStatus), "Answering");

    // A student answers.
    QuizServices student = services;
    student.myId = kAnn;
    CQuizStudentDlg ann(student);
    ann.OnQuizMessage(kSubCodeData, BodyOf(sent[0]));
    EXPECT_EQ(ann.TeacherId(), kTeacher);
    EXPECT_TRUE(ann.TickEnabled(1));
    EXPECT_FALSE(ann.TickEnabled(3));  // D and E empty
    ann.TickAnswer(1, true);
    dialogs.QueueAnswer(IDYES);
    ann.Submit();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(ann.Answered());
    EXPECT_EQ(ann.CorrectText(), "A");
    now = 65000;
    teacher.OnAnswer(*ParseTeacherAnswer(BodyOf(sent[1])));
    EXPECT_EQ(teacher.Row(kAnn)->text(CQuizTeacherDlg::kColStatus), "Complete");
    EXPECT_EQ(teacher.Row(kAnn)->text(CQuizTeacherDlg::kColResult), "B");
    EXPECT_EQ(teacher.Row(kAnn)->text(CQuizTeacherDlg::kColTime), "00:01:05");
    // An answer from someone not in the list changes nothing.
    teacher.OnAnswer({55, false, 0x01, {}});
    EXPECT_EQ(CountAnswers(teacher.Masks()).letters[0], 0);

    dialogs.QueueAnswer(IDYES);
    teacher.Stop();
    EXPECT_FALSE(teacher.Testing());
    EXPECT_EQ(sent.back(), BuildQuizStop(kTeacher));
    // An answer that crossed the stop is not taken: Bob stays unanswered.
    EXPECT_FALSE(teacher.OnAnswer({kBob, false, 0x02, {}}));
    EXPECT_EQ(teacher.Row(kBob)->text(CQuizTeacherDlg::kColStatus), "Answering");
    EXPECT_TRUE(teacher.Row(kBob)->text(CQuizTeacherDlg::kColResult).isEmpty());
    EXPECT_EQ(CountAnswers(teacher.Masks()).letters[1], 1);
    // A second start clears the stored answers.
    teacher.Start();
    EXPECT_EQ(CountAnswers(teacher.Masks()).waived, 3);
}

TEST_F(QuizWindows, ClosingTheQuizWindowStopsOnlyARunningQuiz) {
    {
        // Idle: nothing goes to the class, so the class's answer sheets stay open.
        CQuizTeacherDlg teacher(services);
        teacher.reject();
        EXPECT_TRUE(sent.empty());
    }
    CQuizTeacherDlg teacher(services);
    QuizContent c;
    c.question = "Q";
    c.choices = {"a", "b", "", "", ""};
    teacher.SetContent(c);
    teacher.Start();
    dialogs.QueueAnswer(IDYES);
    teacher.reject();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back(), BuildQuizStop(kTeacher));
}

TEST_F(QuizWindows, VoteFilesLongerThanTheirFieldsAreReadAndHugeOnesRefused) {
    QuizContent c;
    c.question = "Lunch?";
    c.choices = {"pizza", "soup", "", "", ""};
    c.single = 1;
    c.key = 0x02;
    Bytes bytes = WriteVoteBytes(c);
    ASSERT_EQ(bytes.size(), kVoteFileSize);
    bytes.resize(4096, 0xEE);  // another writer's additions after the key
    const auto path = dir.Path() / "long.vot";
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    CQuizTeacherDlg teacher(services);
    dialogs.QueueFiles({QString::fromStdString(path.string())});
    teacher.OpenVote();
    EXPECT_TRUE(dialogs.MessageBoxes().empty());
    EXPECT_EQ(teacher.Content(), c);

    bytes.resize(kMaxVoteFileBytes + 1, 0);
    ASSERT_TRUE(WriteWholeFile(path, bytes));
    dialogs.QueueFiles({QString::fromStdString(path.string())});
    teacher.OpenVote();
    ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes()[0].text, "Failed to open the file!");
}

TEST_F(QuizWindows, SavingAVoteAsksForItsNameAndSaysWhenThereIsNone) {
    CQuizTeacherDlg teacher(services);
    QuizContent c;
    c.question = "Lunch?";
    c.choices = {"pizza", "soup", "", "", ""};
    c.key = 0x02;
    teacher.SetContent(c);
    dialogs.QueueFiles({});  // the save dialog is left without a name
    teacher.SaveVote();
    ASSERT_EQ(dialogs.FileDialogs().size(), 1u);
    EXPECT_EQ(dialogs.FileDialogs()[0].request.kind, FileDialogRequest::Kind::kSave);
    EXPECT_TRUE(dialogs.FileDialogs()[0].request.confirmOverwrite);
    ASSERT_EQ(dialogs.MessageBoxes().size(), 1u);
    EXPECT_EQ(dialogs.MessageBoxes()[0].text, "The file name can not be empty!");
    const auto path = dir.Path() / "lunch.vot";
    dialogs.QueueFiles({QString::fromStdString(path.string())});
    teacher.SaveVote();
    EXPECT_EQ(dialogs.MessageBoxes().size(), 1u);
    const auto bytes = ReadWholeFile(path.string(), kMaxVoteFileBytes);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(ReadVoteBytes(*bytes), c);
}

TEST_F(QuizWindows, SingleChoiceKeepsTheFirstTick) {
    CQuizTeacherDlg teacher(services);
    teacher.TickKey(0, true);
    teacher.TickKey(2, true);
    teacher.SetSingle(true);
    EXPECT_EQ(teacher.Content().key, 0x01);
    teacher.TickKey(3, true);
    EXPECT_EQ(teacher.Content().key, 0x08);
}

TEST_F(QuizWindows, StudentCloseAndStop) {
    QuizContent c;
    c.question = "Q";
    c.choices = {"a", "b", "", "", ""};
    const Bytes start = BodyOf(BuildQuizStart(kTeacher, c));
    services.myId = kAnn;
    {
        // Closing unanswered and saying Yes sends a waiver.
        CQuizStudentDlg ann(services);
        ann.OnQuizMessage(kSubCodeData, start);
        dialogs.QueueAnswer(IDYES);
        ann.reject();
        ASSERT_EQ(sent.size(), 1u);
        const auto answer = ParseTeacherAnswer(BodyOf(sent[0]));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->mask, 0);
    }
    {
        // A stop while unanswered sends nothing and tells the student.
        CQuizStudentDlg ann(services);
        ann.OnQuizMessage(kSubCodeData, start);
        ann.show();
        ann.OnQuizMessage(kSubCodeStop, Bytes{1, 0, 0, 0});
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_TRUE(ann.Answered());
        EXPECT_FALSE(ann.isVisible());
        EXPECT_EQ(dialogs.MessageBoxes().back().text,
                  "Test is finished , you have be treated as waiver!");
    }
}

TEST_F(QuizWindows, ResultCountsAndRefusal) {
    CQuizTeacherDlg empty(services);
    empty.SetStudents({kTeacher});
    empty.ShowResult();
    EXPECT_EQ(dialogs.MessageBoxes().back().text,
              "There are not enough student to start the test!");

    CQuizResultDlg result;
    result.content.choices = {"a", "b", "c", "d", "e"};
    result.SetAnswers({2, 3, 4, 5}, {0x01, 0x01, 0x05, 0x00});
    result.Prepare(services);
    EXPECT_EQ(result.RowText(0), "3/4, 75.00%");
    EXPECT_EQ(result.RowText(2), "1/4, 25.00%");
    EXPECT_EQ(result.Counts().waived, 1);
    const QString path = QString::fromStdString((dir.Path() / "report.txt").string());
    EXPECT_TRUE(result.SaveReport(path));
    EXPECT_TRUE(std::filesystem::file_size(path.toStdString()) > 100);
    EXPECT_FALSE(result.SaveReport(QString::fromStdString((dir.Path() / "no/x.txt").string())));
}

TEST_F(QuizWindows, EditorPagingSettingsAndScoring) {
    CQuizDlg editor(services);
    editor.SetStudents({kTeacher, kAnn, kBob});
    editor.ApplySetting(25, 4);
    EXPECT_EQ(editor.Words(), std::vector<WORD>(25, 0x0400));
    editor.ApplySetting(12, 4);
    EXPECT_EQ(editor.Words().size(), 12u);
    editor.NextPage();
    EXPECT_EQ(editor.PageStart(), 10);
    // Delete questions 3 and 11 of 12: 10 remain on one page starting at 0.
    editor.Toggle(2, 5);
    editor.Toggle(10, 5);
    editor.DeleteMarked();
    EXPECT_EQ(editor.Words().size(), 10u);
    EXPECT_EQ(editor.PageStart(), 0);
    EXPECT_FALSE(editor.NextEnabled());
    EXPECT_FALSE(editor.PrevEnabled());
    // More than 200 questions are never taken.
    editor.ApplySetting(500, 1);
    EXPECT_EQ(editor.Words().size(), 200u);
    editor.ApplySetting(2, 5);
    editor.Toggle(0, 0);
    editor.Toggle(0, 2);  // A|C
    editor.Toggle(1, 1);  // B
    const WORD annAnswers[] = {0x01, 0x02};
    // Before the test starts no sheet counts.
    EXPECT_FALSE(editor.UpdateResult({kAnn, true, 0, {annAnswers[0], annAnswers[1]}}));
    dialogs.QueueAnswer(IDYES);  // save the modified paper
    dialogs.QueueFiles({QString::fromStdString((dir.Path() / "s.kqz").string())});
    editor.Start();
    ASSERT_TRUE(editor.Testing());
    EXPECT_TRUE(editor.UpdateResult({kAnn, true, 0, {annAnswers[0], annAnswers[1]}}));
    EXPECT_TRUE(editor.UpdateResult({kBob, true, 0, {}}));
    EXPECT_FALSE(editor.UpdateResult({42, true, 0, {0x05, 0x02}}));
    // A quiz answer is not a sheet.
    EXPECT_FALSE(editor.UpdateResult({kAnn, false, 0x01, {}}));
    ASSERT_EQ(editor.Results().size(), 2u);
    EXPECT_EQ(editor.Results()[0].score, 5u);
    EXPECT_EQ(editor.Row(kAnn)->text(CQuizDlg::kColStatus), "Complete");
    EXPECT_EQ(editor.Row(kBob)->text(CQuizDlg::kColStatus), "Waive");
    editor.SaveResult();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 13u + 16u);
    const auto result = ParseTestResult(Bytes(sent[0].begin() + 4, sent[0].end()));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->classroomId, 77u);
    EXPECT_EQ(result->entries[0].score, 5u);

    // After the stop a late sheet is not scored: Ann keeps her score, her row its status.
    dialogs.QueueAnswer(IDYES);
    editor.Stop();
    EXPECT_FALSE(editor.Testing());
    EXPECT_FALSE(editor.UpdateResult({kAnn, true, 0, {0x05, 0x02}}));
    EXPECT_EQ(editor.Results()[0].score, 5u);
    EXPECT_EQ(editor.Row(kAnn)->text(CQuizDlg::kColResult), "5");
}

TEST_F(QuizWindows, SettingsDialogRefusesMoreThan200) {
    CTestPaperSettingDlg dlg(0, 0);
    dlg.SetValues(201, 2);
    dlg.accept();
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    dlg.SetValues(200, 2);
    dlg.accept();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
}

TEST_F(QuizWindows, EditorSavesDistributesAndSheetAnswers) {
    const auto doc = dir.Path() / "questions.txt";
    ASSERT_TRUE(WriteWholeFile(doc, Bytes{'1', '+', '1'}));
    CQuizDlg editor(services);
    editor.ApplySetting(3, 2);
    editor.Toggle(0, 0);
    editor.SetTitle("T");
    editor.SetMinutes(90);
    editor.AttachDocument(doc);
    const QString paper = QString::fromStdString((dir.Path() / "p.kqz").string());
    dialogs.QueueAnswer(IDYES);  // save the modified paper
    dialogs.QueueFiles({paper});
    editor.Start();
    ASSERT_EQ(distributed.size(), 1u);
    EXPECT_EQ(distributed[0], paper.toStdString());

    services.myId = kAnn;
    CAnswerSheetDlg sheet(services);
    ASSERT_TRUE(sheet.LoadPaper(paper));
    EXPECT_EQ(sheet.RemainingText(), " 1:30: 0");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(std::filesystem::path(opened[0]), services.receiveDir / "questions.txt");
    sheet.Toggle(0, 0);
    sheet.Tick();
    EXPECT_EQ(sheet.RemainingText(), " 1:29:59");
    dialogs.QueueAnswer(IDYES);
    sheet.Submit();
    EXPECT_TRUE(sheet.Submitted());
    EXPECT_FALSE(sheet.TimerRunning());
    const auto answer = ParseTeacherAnswer(BodyOf(sent.back()));
    ASSERT_TRUE(answer && answer->test);
    EXPECT_EQ(answer->words, (std::vector<WORD>{1, 0, 0}));
    EXPECT_EQ(ScoreAnswers(editor.Words(), answer->words), 6u);
}

TEST_F(QuizWindows, SheetTimeOutAndStop) {
    TestPaper p;
    p.words.assign(2, 0x0101);
    p.minutes = 0;
    const auto path = dir.Path() / "zero.kqz";
    ASSERT_TRUE(WriteWholeFile(path, WritePaperBytes(p)));
    services.myId = kAnn;
    {
        CAnswerSheetDlg sheet(services);
        ASSERT_TRUE(sheet.LoadPaper(QString::fromStdString(path.string())));
        sheet.Tick();
        EXPECT_TRUE(sheet.Submitted());
        EXPECT_EQ(sent.size(), 1u);
        EXPECT_EQ(dialogs.MessageBoxes().back().text, "Time out to answer the papaer!");
    }
    p.minutes = 5;
    ASSERT_TRUE(WriteWholeFile(path, WritePaperBytes(p)));
    {
        CAnswerSheetDlg sheet(services);
        ASSERT_TRUE(sheet.LoadPaper(QString::fromStdString(path.string())));
        sheet.OnTestStopped(kSubCodeStop, Bytes{1, 0, 0, 0});
        EXPECT_TRUE(sheet.Submitted());
        EXPECT_EQ(sent.size(), 1u);  // nothing sent
    }
    // A hostile paper is refused with the box.
    Bytes bad = WritePaperBytes(p);
    bad[0] = 'X';
    ASSERT_TRUE(WriteWholeFile(path, bad));
    CAnswerSheetDlg sheet(services);
    EXPECT_FALSE(sheet.LoadPaper(QString::fromStdString(path.string())));
    EXPECT_EQ(dialogs.MessageBoxes().back().text, "Unknown format of the file!");
}

}  // namespace
