// Real Quorvel programs through the loopback server: the teacher puts a vote to the class, two
// students answer it, and the teacher's rows turn "Complete" with their letters and the counts
// match. With QV_QUIZ_SHOT_DIR set, the windows are saved there as pictures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kQuizWaitMs = 30000;

class QuizClient {
  public:
    QuizClient(const std::string& login, const std::string& password, unsigned port,
               const std::vector<std::pair<QString, QString>>& extraEnv,
               const std::string& seedConfig = "") {
        if (!seedConfig.empty())
            testfs::WriteFile(home_.Path() / "config" / "Quorvel" / "KvClt.dat", seedConfig);
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!env.contains("QT_QPA_PLATFORM")) env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        for (const auto& [name, value] : extraEnv)
            env.insert(name, value);
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(srvtest::ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~QuizClient() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool WaitForState(const std::string& text) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kQuizWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            output_ += process_.readAllStandardOutput().toStdString();
            if (output_.find(text) != std::string::npos) return true;
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }
    const std::string& Output() const { return output_; }
    // What the program wrote to its error output so far.
    std::string Errors() {
        errors_ += process_.readAllStandardError().toStdString();
        return errors_;
    }

  private:
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
    std::string errors_;
};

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

QString Shot(const char* name) {
    const char* dir = std::getenv("QV_QUIZ_SHOT_DIR");
    return dir ? QString::fromLocal8Bit(dir) + "/" + name : QString();
}

std::vector<std::pair<QString, QString>> Env(const char* script, const char* shot) {
    std::vector<std::pair<QString, QString>> env{{"QUORVEL_TEST_QUIZ", script}};
    if (!Shot(shot).isEmpty()) env.emplace_back("QUORVEL_TEST_QUIZ_SHOT", Shot(shot));
    return env;
}

TEST(QuizEndToEnd, TeacherSeesBothStudentsAnswersAndTheCounts) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(QuizConfig()));
    QuizClient teacher("teacher", "tpw", server.TcpPort(), Env("teacher:2", "teacher.png"));
    QuizClient one("s1", "p1", server.TcpPort(), Env("answer:A", "student.png"));
    QuizClient two("s2", "p2", server.TcpPort(), Env("answer:AC", "student2.png"));
    ASSERT_TRUE(teacher.WaitForState("quiz: started")) << teacher.Output();
    ASSERT_TRUE(one.WaitForState("quiz: answered A")) << one.Output();
    ASSERT_TRUE(two.WaitForState("quiz: answered AC")) << two.Output();
    ASSERT_TRUE(teacher.WaitForState("quiz: counts")) << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: row Student One Complete A\n"), std::string::npos)
        << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: row Student Two Complete A|C\n"), std::string::npos)
        << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: counts total=2 A=2 B=0 C=1 D=0 E=0 waive=0"),
              std::string::npos)
        << teacher.Output();
}

// Students who receive by multicast in a classroom whose multicast group cannot be joined (the
// server announces an address that is no multicast group): each is told so (said in the class
// events, logged), and the class goes on through the server: the vote reaches them and their
// answers reach the teacher.
TEST(QuizEndToEnd, StudentsWhoseMulticastCannotOpenStillTakePartOverUnicast) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    std::string config = QuizConfig("ReceiveProtocol=2\n");
    const std::string group = "MulticastGroup=239.255.42.1";
    config.replace(config.find(group), group.size(), "MulticastGroup=10.1.2.3");
    ASSERT_TRUE(server.Start(config));
    const std::string multicastReceiver = "[NETWORK]\nReceiveProtocol=2\n";
    QuizClient teacher("teacher", "tpw", server.TcpPort(), Env("teacher:2", "multicast.png"));
    QuizClient one("s1", "p1", server.TcpPort(), Env("answer:A", "multicast1.png"),
                   multicastReceiver);
    QuizClient two("s2", "p2", server.TcpPort(), Env("answer:AC", "multicast2.png"),
                   multicastReceiver);
    ASSERT_TRUE(one.WaitForState("quiz: answered A")) << one.Output() << one.Errors();
    ASSERT_TRUE(two.WaitForState("quiz: answered AC")) << two.Output() << two.Errors();
    ASSERT_TRUE(teacher.WaitForState("quiz: counts")) << teacher.Output();
    EXPECT_NE(teacher.Output().find("quiz: counts total=2 A=2 B=0 C=1 D=0 E=0 waive=0"),
              std::string::npos)
        << teacher.Output();
    EXPECT_NE(one.Errors().find("class multicast not opened"), std::string::npos) << one.Errors();
    EXPECT_NE(two.Errors().find("class multicast not opened"), std::string::npos) << two.Errors();
}

}  // namespace

namespace {

// The teacher writes a three-question paper (keys A, B, A|C; five points each) and distributes
// it as a test paper; each student's answer sheet opens (on the shipped settings), is ticked and
// submitted; the teacher's rows show the scores and the scores reach the server.
TEST(QuizEndToEnd, TestPaperReachesBothSheetsAndTheScoresReachTheServer) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    server.CaptureLog();
    // Every program on its shipped settings: the students fetch distributed files from the
    // course folder.
    ASSERT_TRUE(server.Start(QuizConfig(), {"--verbose", "--http"}));
    QuizClient teacher("teacher", "tpw", server.TcpPort(), Env("paper:2", "paper_teacher.png"));
    QuizClient one("s1", "p1", server.TcpPort(), Env("sheet:A,B,AC", "sheet_one.png"));
    QuizClient two("s2", "p2", server.TcpPort(), Env("sheet:A,C,A", "sheet_two.png"));
    ASSERT_TRUE(teacher.WaitForState("paper: distributed")) << teacher.Output();
    ASSERT_TRUE(one.WaitForState("paper: submitted A,B,AC")) << one.Output();
    ASSERT_TRUE(two.WaitForState("paper: submitted A,C,A")) << two.Output();
    ASSERT_TRUE(teacher.WaitForState("paper: scores sent")) << teacher.Output();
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

}  // namespace

namespace {

// One program run by the test driver's script (written into its home).
std::vector<std::pair<QString, QString>> Script(const testfs::TempDir& dir, const char* name,
                                                const std::string& steps) {
    const auto path = dir.Path() / name;
    testfs::WriteFile(path, steps);
    return {{"QUORVEL_TEST_SCRIPT", QString::fromStdString(path.string())}};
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
    QuizClient teacher("teacher", "tpw", server.TcpPort(),
                       Script(scripts, "teacher.txt",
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
    QuizClient one("s1", "p1", server.TcpPort(),
                   Script(scripts, "one.txt",
                          answerQuiz("A") + "sheet A,B,AC\n"
                                            "click CAnswerSheetDlg Submit\n"
                                            "box You will can not modify\n"
                                            "click QMessageBox Yes\n"));
    QuizClient two("s2", "p2", server.TcpPort(),
                   Script(scripts, "two.txt",
                          answerQuiz("B") + "sheet A,B,AC\n" + "file " + stopNow + "\n" +
                              "box Test is finished , you have be treated as waiver!\n"
                              "click QMessageBox OK\n"
                              "gone CAnswerSheetDlg\n"
                              "late-sheet A,B,AC\n"));
    ASSERT_TRUE(teacher.WaitForState("state: step command 32824")) << teacher.Output();
    testfs::WriteFile(quizOpen, "go");
    ASSERT_TRUE(one.WaitForState("state: script done")) << one.Output() << teacher.Output();
    testfs::WriteFile(oneDone, "go");
    ASSERT_TRUE(two.WaitForState("state: sheet ticked")) << two.Output() << teacher.Output();
    ASSERT_TRUE(teacher.WaitForState("state: row Student One Complete 15")) << teacher.Output();
    testfs::WriteFile(stopNow, "go");
    ASSERT_TRUE(two.WaitForState("state: script done")) << two.Output();
    ASSERT_TRUE(teacher.WaitForState("state: script done")) << teacher.Output();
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
