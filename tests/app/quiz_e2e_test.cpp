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

namespace {

std::string QuizConfig(const std::string& studentExtra = "") {
    // Test data only: these passwords exist for the tests.
    return "[Server]\nLoginVersion=4\nMaxUsers=100\nKickoutSeconds=120\n"
           "[Classroom1]\nId=1\nName=Room One\nTeacher=teacher\nCapacity=30\n"
           "MulticastGroup=239.255.42.1\nMulticastPort=7800\nBandwidth=0\n"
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

}  // namespace

namespace {

// The teacher writes a three-question paper (keys A, B, A|C; five points each) and distributes
// it as a test paper; each student's answer sheet opens, is ticked and submitted; the teacher's
// rows show the scores and the scores reach the server.
TEST(QuizEndToEnd, TestPaperReachesBothSheetsAndTheScoresReachTheServer) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    server.CaptureLog();
    // The students take files pushed by the server.
    ASSERT_TRUE(server.Start(QuizConfig("ReceiveProtocol=2\n"), {"--verbose"}));
    // The teacher's uploads are pushed on to the class as they arrive.
    e2e::Start teacherStart =
        e2e::Member("teacher", "tpw", server.TcpPort(), Script("paper:2", "paper_teacher.png"));
    teacherStart.seedConfig = "[NETWORK]\nDistributeByMulti=1\n";
    e2e::Program teacher(teacherStart);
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

}  // namespace
