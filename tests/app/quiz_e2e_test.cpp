// Real Quorvel programs through the loopback server: the teacher puts a vote to the class, two
// students answer it, and the teacher's rows turn "Complete" with their letters and the counts
// match. With QV_QUIZ_SHOT_DIR set, the windows are saved there as pictures.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

std::string QuizConfig(const std::string& studentExtra = "") {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\nCourse=courses\n"
           "[AccountT]\nLogin=teacher\nPassword=tpw\nName=Teacher T\nId=1\nRole=1\nSendProtocol=1\n"
           "[AccountS1]\nLogin=s1\nPassword=p1\nName=Student One\nId=11\nRole=2\n" +
           studentExtra + "[AccountS2]\nLogin=s2\nPassword=p2\nName=Student Two\nId=12\nRole=2\n" +
           studentExtra;
}

std::string Shot(const char* name) {
    const char* dir = std::getenv("QV_QUIZ_SHOT_DIR");
    return dir ? std::string(dir) + "/" + name : std::string();
}

// The driver's settings: the quiz played, and its pictures when asked for.
std::string Script(const char* quiz, const char* shot) {
    e2e::Env settings{{"quiz", quiz}};
    if (!Shot(shot).empty()) settings.emplace_back("quiz-shot", Shot(shot));
    return e2e::Settings(settings);
}

TEST(QuizEndToEnd, TeacherSeesBothStudentsAnswersAndTheCounts) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(QuizConfig()));
    e2e::Program teacher("teacher", "tpw", server.TcpPort(), Script("teacher:2", "teacher.png"));
    e2e::Program one("s1", "p1", server.TcpPort(), Script("answer:A", "student.png"));
    e2e::Program two("s2", "p2", server.TcpPort(), Script("answer:AC", "student2.png"));
    ASSERT_TRUE(teacher.WaitFor("quiz: started")) << teacher.Output();
    ASSERT_TRUE(one.WaitFor("quiz: answered A")) << one.Output();
    ASSERT_TRUE(two.WaitFor("quiz: answered AC")) << two.Output();
    ASSERT_TRUE(teacher.WaitFor("quiz: counts")) << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: row Student One Complete A\n"), std::string::npos)
        << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: row Student Two Complete A|C\n"), std::string::npos)
        << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: counts total=2 A=2 B=0 C=1 D=0 E=0 waive=0"),
              std::string::npos)
        << teacher.Output();
}

// Students whose class multicast cannot open (the server announces an address that is no
// multicast group) are told so and still take part: the quiz reaches them and their answers
// reach the teacher through the server.
TEST(QuizEndToEnd, StudentsWhoseMulticastCannotOpenStillTakePartOverUnicast) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    std::string config = QuizConfig("ReceiveProtocol=2\n");
    const std::string group = "MulticastGroup=239.255.42.1";
    config.replace(config.find(group), group.size(), "MulticastGroup=10.1.2.3");
    ASSERT_TRUE(server.Start(config));
    auto receiver = [&](const char* login, const char* password, const char* quiz,
                        const char* shot) {
        e2e::Start start = e2e::Member(login, password, server.TcpPort(), Script(quiz, shot));
        start.seedConfig = "[NETWORK]\nReceiveProtocol=2\n";
        start.mergeErrors = true;
        return start;
    };
    e2e::Program teacher("teacher", "tpw", server.TcpPort(), Script("teacher:2", "multicast.png"));
    e2e::Program one(receiver("s1", "p1", "answer:A", "multicast1.png"));
    e2e::Program two(receiver("s2", "p2", "answer:AC", "multicast2.png"));
    ASSERT_TRUE(one.WaitFor("quiz: answered A")) << one.Output();
    ASSERT_TRUE(two.WaitFor("quiz: answered AC")) << two.Output();
    ASSERT_TRUE(teacher.WaitFor("quiz: counts")) << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: counts total=2 A=2 B=0 C=1 D=0 E=0 waive=0"),
              std::string::npos)
        << teacher.Output();
    EXPECT_NE(one.Output().find("class multicast not opened"), std::string::npos) << one.Output();
    EXPECT_NE(two.Output().find("class multicast not opened"), std::string::npos) << two.Output();
}

}  // namespace

namespace {

// The teacher writes a three-question paper (keys A, B, A|C; five points each) and distributes
// it as a test paper; each student's answer sheet opens, is ticked and submitted; the teacher's
// rows show the scores and the scores reach the server.
TEST(QuizEndToEnd, TestPaperReachesBothSheetsAndTheScoresReachTheServer) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    server.CaptureLog();
    // Every program on its shipped settings: the students fetch distributed files from the
    // course folder.
    ASSERT_TRUE(server.Start(QuizConfig(), {"--verbose", "--http"}));
    e2e::Program teacher("teacher", "tpw", server.TcpPort(),
                         Script("paper:2", "paper_teacher.png"));
    e2e::Program one("s1", "p1", server.TcpPort(), Script("sheet:A,B,AC", "sheet_one.png"));
    e2e::Program two("s2", "p2", server.TcpPort(), Script("sheet:A,C,A", "sheet_two.png"));
    ASSERT_TRUE(teacher.WaitFor("paper: distributed")) << teacher.Output();
    ASSERT_TRUE(one.WaitFor("paper: submitted A,B,AC")) << one.Output();
    ASSERT_TRUE(two.WaitFor("paper: submitted A,C,A")) << two.Output();
    ASSERT_TRUE(teacher.WaitFor("paper: scores sent")) << teacher.Output();
    EXPECT_NE(teacher.Output().find("paper: row Student One Complete 15\n"), std::string::npos)
        << teacher.Output();
    EXPECT_NE(teacher.Output().find("paper: row Student Two Complete 5\n"), std::string::npos)
        << teacher.Output();
    // The server logs the result it keeps once it has read it.
    std::string log;
    for (int i = 0; i < 100 && log.find("test result classroom 1:") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        log = server.Log();
    }
    // One score a student, in the order of the teacher's rows.
    const auto line = log.find("test result classroom 1:");
    ASSERT_NE(line, std::string::npos) << log;
    const std::string result = log.substr(line, log.find('\n', line) - line) + " ";
    EXPECT_NE(result.find(" 11=15 "), std::string::npos) << result;
    EXPECT_NE(result.find(" 12=5 "), std::string::npos) << result;
}

// The teacher puts a quiz to the class and stops it (the students' question windows close),
// keeps the quiz window open and runs a test paper: Student One's sheet comes while the quiz
// window is open and is scored; the teacher stops the test while Student Two's sheet is open,
// which closes it as waived; the sheet Student Two sends after the stop does not count.
TEST(QuizEndToEnd, StoppingATestEndsTheOpenSheetsAndNoLaterAnswerCounts) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(QuizConfig(), {"--http"}));
    testfs::TempDir scripts;
    // The test's go-aheads, so that a step waiting on another program waits on them and not
    // on a step's time-out: the quiz window is open, Student One is done, the teacher stops.
    const std::string quizOpen = (scripts.Path() / "quiz-open").string();
    const std::string oneDone = (scripts.Path() / "one-done").string();
    const std::string stopNow = (scripts.Path() / "stop-now").string();
    e2e::Program teacher("teacher", "tpw", server.TcpPort(),
                         std::string("wait Student One\n"
                                     "wait Student Two\n"
                                     "command 32824\n"
                                     "type CQuizTeacherDlg Which colour?\n"
                                     "field CQuizTeacherDlg choiceA Red\n"
                                     "field CQuizTeacherDlg choiceB Green\n"
                                     "tab Control\n"
                                     "click CQuizTeacherDlg Start\n"
                                     "row CQuizTeacherDlg Student One Complete A\n"
                                     "row CQuizTeacherDlg Student Two Complete B\n"
                                     "click CQuizTeacherDlg Stop\n"
                                     "box Would you like to stop the test!\n"
                                     "click QMessageBox Yes\n"
                                     "command 32910\n"
                                     "paper A,B,AC 5 10\n"
                                     "file " +
                                     oneDone +
                                     "\n"
                                     "row CQuizDlg Student One Complete 15\n"
                                     "file " +
                                     stopNow +
                                     "\n"
                                     "click CQuizDlg Stop\n"
                                     "box Would you like to stop the test!\n"
                                     "click QMessageBox Yes\n"
                                     "not-taken 1\n"
                                     "row CQuizDlg Student One Complete 15\n"
                                     "row CQuizDlg Student Two\n"));
    auto answerQuiz = [&](const std::string& letter) {
        return "file " + quizOpen + "\n" +
               "shown CQuizStudentDlg\n"
               "click CQuizStudentDlg " +
               letter + ":\n" +
               "click CQuizStudentDlg Submit\n"
               "box You will can not modify\n"
               "click QMessageBox Yes\n"
               "gone CQuizStudentDlg\n"
               "shown CAnswerSheetDlg\n";
    };
    e2e::Program one("s1", "p1", server.TcpPort(),
                     std::string(answerQuiz("A") + "sheet A,B,AC\n"
                                                   "click CAnswerSheetDlg Submit\n"
                                                   "box You will can not modify\n"
                                                   "click QMessageBox Yes\n"));
    e2e::Program two("s2", "p2", server.TcpPort(),
                     std::string(answerQuiz("B") + "sheet A,B,AC\n" + "file " + stopNow + "\n" +
                                 "box Test is finished , you have be treated as waiver!\n"
                                 "click QMessageBox OK\n"
                                 "gone CAnswerSheetDlg\n"
                                 "late-sheet A,B,AC\n"));
    ASSERT_TRUE(teacher.WaitFor("state: step command 32824")) << teacher.Output();
    testfs::WriteFile(quizOpen, "go");
    ASSERT_TRUE(one.WaitFor("state: script done")) << one.Output() << teacher.Output();
    testfs::WriteFile(oneDone, "go");
    ASSERT_TRUE(two.WaitFor("state: sheet ticked")) << two.Output() << teacher.Output();
    ASSERT_TRUE(teacher.WaitFor("state: row Student One Complete 15")) << teacher.Output();
    testfs::WriteFile(stopNow, "go");
    ASSERT_TRUE(two.WaitFor("state: script done")) << two.Output();
    ASSERT_TRUE(teacher.WaitFor("state: script done")) << teacher.Output();
    // The late sheet reached the teacher and was refused; Student Two's row stays empty.
    EXPECT_NE(teacher.Output().find("state: answers not taken 1\n"), std::string::npos)
        << teacher.Output();
    const auto row = teacher.Output().rfind("state: row Student Two");
    ASSERT_NE(row, std::string::npos);
    const std::string line = teacher.Output().substr(row, teacher.Output().find('\n', row) - row);
    EXPECT_EQ(line.find("Complete"), std::string::npos) << line;
    EXPECT_EQ(line.find("15"), std::string::npos) << line;
}

}  // namespace
