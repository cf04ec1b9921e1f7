// Real Quorvel programs, headless, log into the loopback server, enter classroom 1 and see each
// other come and go.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e_fixture.h"
#include "server_fixture.h"
#include "temp_dir_fixture.h"
#include "transport/CUDPCastSocket.h"

namespace {

constexpr int kClientStateWaitMs = 20000;

// The program with its own command line and script; before it starts, the user's
// configuration file may be written (seed). QV_CLIENT_PLATFORM (e.g. xcb under Xvfb) shows the
// programs for pictures.
e2e::Start StateStart(const std::vector<std::string>& args, const std::string& script = "",
                      const std::string& seedConfig = "") {
    e2e::Start start;
    start.args = args;
    start.script = script;
    start.seedConfig = seedConfig;
    const char* platform = std::getenv("QV_CLIENT_PLATFORM");
    start.env = {{"QT_QPA_PLATFORM", platform ? platform : "offscreen"}};
    return start;
}

// One running client whose printed states can be waited for.
class StateClient : public e2e::Program {
  public:
    StateClient(const std::string& login, const std::string& password, unsigned port)
        : e2e::Program(StateStart({e2e::LoginLine(login, password, port)})) {}
    explicit StateClient(const e2e::Start& start) : e2e::Program(start) {}
    // Ends the program as the system does (SIGTERM) and waits; the exit status, -1 when it
    // had to be killed.
    int Terminate() {
        if (!Running()) return ExitCode();
        if (e2e::Program::Terminate(kClientStateWaitMs)) return ExitCode();
        Kill();
        return -1;
    }
    void Stop() {
        if (Running() && !e2e::Program::Terminate(5000)) Kill();
    }
    // Waits until the last state printed contains text.
    bool WaitForState(const std::string& text) { return WaitForStates({text}); }
    // Waits until the last state printed contains every one of texts.
    bool WaitForStates(const std::vector<std::string>& texts) {
        return WaitUntil(
            [&] {
                const std::string& output = Output();
                const auto last = output.rfind("state: ");
                if (last == std::string::npos) return false;
                const std::string line = output.substr(last, output.find('\n', last) - last);
                for (const std::string& text : texts)
                    if (line.find(text) == std::string::npos) return false;
                return true;
            },
            kClientStateWaitMs);
    }
    // Waits until the program has printed text anywhere (a step of its script).
    bool WaitForOutput(const std::string& text, int ms = 3 * kClientStateWaitMs) {
        return WaitUntil(
                   [&] {
                       return Output().find(text) != std::string::npos ||
                              Output().find("script failed") != std::string::npos;
                   },
                   ms) &&
               Output().find(text) != std::string::npos;
    }
};

TEST(TwoClients, EnterTheClassroomAndSeeEachOther) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));

    StateClient teacher("teacher", "tpw", server.TcpPort());
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T")) << teacher.Output();
    StateClient student("s1", "p1", server.TcpPort());
    ASSERT_TRUE(student.WaitForState("Members: Teacher T, Student One")) << student.Output();
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T, Student One")) << teacher.Output();

    // A third member comes and goes; the others follow.
    auto third = std::make_unique<StateClient>("s2", "p2", server.TcpPort());
    ASSERT_TRUE(teacher.WaitForState("Student Two")) << teacher.Output();
    ASSERT_TRUE(student.WaitForState("Student Two")) << student.Output();
    third->Stop();
    ASSERT_TRUE(student.WaitForState("Members: Teacher T, Student One")) << student.Output();
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T, Student One")) << teacher.Output();
    // The passwords never show in what the programs print.
    EXPECT_EQ(teacher.Output().find("tpw"), std::string::npos);
    EXPECT_EQ(student.Output().find("p1;"), std::string::npos);
}

}  // namespace

namespace {

// "Allow speaking" (peer command 13, sub-code 1) as a datagram straight to a member, claiming
// the teacher: a direct header (word, sender id) and no body.
srvtest::Bytes DirectAllowSpeaking() {
    srvtest::Bytes b;
    srvtest::Put32(b, 0x01240D01);
    srvtest::Put32(b, srvtest::kTeacherId);
    return b;
}

// What a member sends the class once it speaks: the talk start (9) or voice (3), relayed.
bool IsSpeaking(const srvtest::Bytes& m) {
    if (m.size() < 20 || (srvtest::KindOf(m) != 2 && srvtest::KindOf(m) != 3)) return false;
    const DWORD inner = srvtest::Get32(m, 12);
    const DWORD command = (inner >> 8) & 0xFF;
    return ((inner >> 16) & 0xF) == 4 && srvtest::Get32(m, 8) == srvtest::kStudent1Id &&
           (command == 9 || command == 3);
}

TEST(ForgedCommands, AllowSpeakingFromAStrangerPortSendsNoVoice) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    // The teacher, with its UDP port announced to the class.
    CUDPCastSocket teacherUdp;
    ASSERT_TRUE(srvtest::OpenUdp(teacherUdp, &srvtest::UdpDeliver<7>));
    srvtest::Member teacher;
    ASSERT_TRUE(teacher.Connect(server.TcpPort()));
    srvtest::LoginFields login("teacher", "tpw");
    login.localPortNet = teacherUdp.GetLocalPort();
    ASSERT_EQ(0, teacher.Login(login));
    ASSERT_TRUE(teacher.Enter(srvtest::kClassroomId));

    StateClient student("s1", "p1", server.TcpPort());
    ASSERT_TRUE(student.WaitForState("Members: Teacher T, Student One")) << student.Output();
    // The student's UDP endpoint as the server announces it.
    srvtest::Bytes joined;
    ASSERT_TRUE(teacher.inbox().Take(
        [](const srvtest::Bytes& m) {
            return srvtest::KindOf(m) == 1 && srvtest::CommandOf(m) == 3 && m.size() >= 98 &&
                   srvtest::Get32(m, 4) == srvtest::kStudent1Id;
        },
        &joined, kClientStateWaitMs));
    DWORD studentIp = srvtest::Get32(joined, 80);
    WORD studentPort = srvtest::Get16(joined, 84);
    srvtest::Bytes moved;
    while (teacher.inbox().Take(
        [](const srvtest::Bytes& m) {
            return srvtest::KindOf(m) == 1 && srvtest::CommandOf(m) == 16 && m.size() >= 14 &&
                   srvtest::Get32(m, 4) == srvtest::kStudent1Id;
        },
        &moved, 0)) {
        studentIp = srvtest::Get32(moved, 8);
        studentPort = srvtest::Get16(moved, 12);
    }
    ASSERT_NE(studentPort, 0);

    // Forged: another port of the teacher's address, and another address when there is one.
    const srvtest::Bytes forged = DirectAllowSpeaking();
    CUDPCastSocket stranger;
    ASSERT_TRUE(srvtest::OpenUdp(stranger, &srvtest::UdpDeliver<5>));
    CUDPCastSocket elsewhere;
    elsewhere.SetBindIP("127.0.0.2");
    const bool haveElsewhere = elsewhere.Create(&srvtest::UdpDeliver<6>, nullptr, 0, nullptr,
                                                CUDPSocket::kModeDirect, "", 0, "", "", 1) != 0;
    for (int i = 0; i < 3; ++i) {
        stranger.Send(studentIp, studentPort, forged.data(), static_cast<int>(forged.size()), 1, 1,
                      0);
        if (haveElsewhere)
            elsewhere.Send(studentIp, studentPort, forged.data(), static_cast<int>(forged.size()),
                           1, 1, 0);
    }
    EXPECT_EQ(0, teacher.inbox().CountAfter(IsSpeaking, 3000));

    // The same datagram from the teacher's announced port is the teacher's.
    teacherUdp.Send(studentIp, studentPort, forged.data(), static_cast<int>(forged.size()), 1, 1,
                    0);
    EXPECT_TRUE(teacher.inbox().Take(IsSpeaking, nullptr, kClientStateWaitMs));
}

TEST(Reconnect, LostServerIsReconnectedAndTheClassroomEnteredAgain) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), {"--heartbeat-ms", "300"}));
    const unsigned port = server.TcpPort();
    StateClient student("s1", "p1", port);
    ASSERT_TRUE(student.WaitForState("Members: Student One")) << student.Output();

    server.Stop();
    ASSERT_TRUE(student.WaitForState("Can not connect the server!")) << student.Output();
    srvtest::ServerProcess again;
    ASSERT_TRUE(again.Start(srvtest::TestConfig(),
                            {"--heartbeat-ms", "300", "--port", std::to_string(port)}));
    ASSERT_TRUE(student.WaitForState("Members: Student One")) << student.Output();
}

// With a heartbeat far longer than the test, only the lost link itself can tell the clients:
// they notice at once, retry by themselves and are back in their classroom after the restart.
TEST(Reconnect, ThreeClientsNoticeTheLostLinkAndReturnAfterTheRestart) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    const std::vector<std::string> slowHeartbeat = {"--heartbeat-ms", "600000"};
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), slowHeartbeat));
    const unsigned port = server.TcpPort();
    StateClient teacher("teacher", "tpw", port);
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T")) << teacher.Output();
    StateClient first("s1", "p1", port);
    StateClient second("s2", "p2", port);
    const std::vector<std::string> everyone = {"Teacher T", "Student One", "Student Two"};
    for (StateClient* c : {&teacher, &first, &second})
        ASSERT_TRUE(c->WaitForStates(everyone)) << c->Output();

    server.Stop();
    for (StateClient* c : {&teacher, &first, &second})
        ASSERT_TRUE(c->WaitForState("Can not connect the server!")) << c->Output();
    std::vector<std::string> args = slowHeartbeat;
    args.insert(args.end(), {"--port", std::to_string(port)});
    srvtest::ServerProcess again;
    ASSERT_TRUE(again.Start(srvtest::TestConfig(), args));
    for (StateClient* c : {&teacher, &first, &second})
        ASSERT_TRUE(c->WaitForStates(everyone)) << c->Output();
}

}  // namespace

namespace {

// Every file under folder, read whole, joined.
std::string AllFiles(const std::filesystem::path& folder) {
    std::string all;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec))
        if (entry.is_regular_file()) all += testfs::ReadFile(entry.path());
    return all;
}

TEST(MainWindow, EntersTheCommandLinesClassroomWhenTheListComesLate) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), {"--classlist-delay-ms", "1000"}));
    StateClient teacher("teacher", "tpw", server.TcpPort());
    ASSERT_TRUE(teacher.WaitForStates({"Classroom 1", "Members: Teacher T"})) << teacher.Output();
}

// Closing the teacher's program sends the class settings and then the logout: the others see
// the teacher leave, and the settings are the ones the teacher gets back at the next entry.
TEST(MainWindow, CloseSendsTheClassSettingsAndLogsOut) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    StateClient teacher("teacher", "tpw", server.TcpPort());
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T")) << teacher.Output();
    srvtest::Member student;
    ASSERT_TRUE(student.Connect(server.TcpPort()));
    ASSERT_EQ(student.Login(srvtest::LoginFields("s1", "p1")), 0);
    ASSERT_TRUE(student.Enter(srvtest::kClassroomId));
    ASSERT_TRUE(teacher.WaitForState("Student One")) << teacher.Output();

    EXPECT_EQ(teacher.Terminate(), 0) << teacher.Output();
    srvtest::Bytes left;
    ASSERT_TRUE(student.inbox().Take(
        [](const srvtest::Bytes& m) {
            return srvtest::KindOf(m) == 1 && srvtest::CommandOf(m) == 5 &&
                   srvtest::Get32(m, 4) == srvtest::kTeacherId;
        },
        &left, srvtest::kWaitMs));

    srvtest::Member again;
    ASSERT_TRUE(again.Connect(server.TcpPort()));
    ASSERT_EQ(again.Login(srvtest::LoginFields("teacher", "tpw")), 0);
    ASSERT_TRUE(again.Enter(srvtest::kClassroomId));
    constexpr std::size_t kClassParamBytes = 250;
    ASSERT_GE(again.enterReply.size(), kClassParamBytes);
    const srvtest::Bytes params(again.enterReply.end() - kClassParamBytes, again.enterReply.end());
    EXPECT_NE(params, srvtest::Bytes(kClassParamBytes, 0)) << "no class settings were sent";

    // The configuration and the member's own profile were written.
    EXPECT_TRUE(std::filesystem::exists(teacher.ConfigDir() / "KvClt.dat"));
    EXPECT_TRUE(std::filesystem::exists(teacher.ConfigDir() / "teacher.dat"));
}

// Every way the program can end leaves the configuration written, with no password in
// clear in any file, even when an older file held the proxy password in clear.
TEST(MainWindow, EveryEndOfTheProgramWritesTheConfiguration) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    const std::string plain = "plain-proxy-secret";
    const std::string seed = "[NETWORK]\nProxyServerPASSWORD=" + plain + "\n";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), {"--heartbeat-ms", "300"}));
    const std::string port = std::to_string(server.TcpPort());

    {  // Cancelled: the login dialog waits for the user and the program is ended.
        StateClient c(StateStart({}, "", seed));
        ASSERT_TRUE(c.WaitForState("login dialog")) << c.Output();
        EXPECT_EQ(c.Terminate(), 0) << c.Output();
        const std::string all = AllFiles(c.ConfigDir());
        EXPECT_NE(all.find("[NETWORK]"), std::string::npos);
        EXPECT_EQ(all.find(plain), std::string::npos);
    }
    {  // Refused: a wrong password, in the test run mode that ends after the first result.
        StateClient c(StateStart({"127.0.0.1;teacher;wrong;1;" + port + ";"},
                                 "set exit-after-login\n", seed));
        EXPECT_GT(c.WaitForExit(kClientStateWaitMs), 0) << c.Output();
        const std::string all = AllFiles(c.ConfigDir());
        EXPECT_NE(all.find("[NETWORK]"), std::string::npos);
        EXPECT_EQ(all.find(plain), std::string::npos);
        EXPECT_EQ(all.find("wrong"), std::string::npos);
    }
    {  // Normal close after a login: the member's profile too.
        StateClient c(StateStart({"127.0.0.1;s1;p1;1;" + port + ";"}, "", seed));
        ASSERT_TRUE(c.WaitForState("Members: Student One")) << c.Output();
        EXPECT_EQ(c.Terminate(), 0) << c.Output();
        EXPECT_TRUE(std::filesystem::exists(c.ConfigDir() / "s1.dat"));
        const std::string all = AllFiles(c.ConfigDir());
        EXPECT_EQ(all.find(plain), std::string::npos);
        EXPECT_EQ(all.find("p1;"), std::string::npos);
    }
    {  // Closed while the server is gone and the program reconnects.
        srvtest::ServerProcess gone;
        ASSERT_TRUE(gone.Start(srvtest::TestConfig(), {"--heartbeat-ms", "300"}));
        StateClient c(StateStart({e2e::LoginLine("s2", "p2", gone.TcpPort())}, "", seed));
        ASSERT_TRUE(c.WaitForState("Members: Student Two")) << c.Output();
        gone.Stop();
        ASSERT_TRUE(c.WaitForState("Can not connect the server!")) << c.Output();
        EXPECT_EQ(c.Terminate(), 0) << c.Output();
        EXPECT_TRUE(std::filesystem::exists(c.ConfigDir() / "KvClt.dat"));
        EXPECT_TRUE(std::filesystem::exists(c.ConfigDir() / "s2.dat"));
        EXPECT_EQ(AllFiles(c.ConfigDir()).find(plain), std::string::npos);
    }
}

}  // namespace

namespace {

// Where the programs' pictures go: QV_SCREENSHOT_DIR when set (to look at them), else a
// folder of the test.
// A student asks the teacher for a private talk from the member list and the teacher accepts;
// the teacher then sends the student a message and gives him points from the member list.
// Both programs are driven by scripts, as a member would click.
TEST(TwoClients, PrivateTalkMessageAndScoreFromTheMemberList) {
    if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    testfs::TempDir scripts;
    const std::filesystem::path shots = testfs::ScreenshotDir(scripts);
    const std::string both = "wait Members: Teacher T, Student One\n";
    const std::string teacherScript = both +
                                      "click CTalkAnswerDlg Accept\n"
                                      "wait Private: Student One\n"
                                      "shot " +
                                      (shots / "teacher_private_talk.png").string() +
                                      "\n"
                                      "select Student One\n"
                                      "command 32801\n"
                                      "type CSendMessageDlg Please read page 12\n"
                                      "shot " +
                                      (shots / "teacher_send_message.png").string() +
                                      "\n"
                                      "click CSendMessageDlg OK\n"
                                      "select Student One\n"
                                      "command 32827\n"
                                      "click CScoreDlg OK\n"
                                      "wait Scores: Student One=5\n"
                                      "shot " +
                                      (shots / "teacher_score.png").string() + "\n";
    const std::string studentScript = both +
                                      "select Teacher T\n"
                                      "command 32800\n"
                                      "wait Private: Teacher T\n"
                                      "shot " +
                                      (shots / "student_private_talk.png").string() +
                                      "\n"
                                      "wait Mail from Teacher T: Please read page 12\n"
                                      "wait Scores: Student One=5\n"
                                      "tab Message\n"
                                      "shot " +
                                      (shots / "student_message_and_score.png").string() + "\n";
    const unsigned port = server.TcpPort();
    StateClient teacher(StateStart({e2e::LoginLine("teacher", "tpw", port)}, teacherScript));
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T")) << teacher.Output();
    StateClient student(StateStart({e2e::LoginLine("s1", "p1", port)}, studentScript));
    ASSERT_TRUE(student.WaitForOutput("state: script done")) << student.Output();
    ASSERT_TRUE(teacher.WaitForOutput("state: script done")) << teacher.Output();
    for (const char* shot :
         {"teacher_private_talk.png", "teacher_send_message.png", "teacher_score.png",
          "student_private_talk.png", "student_message_and_score.png"})
        EXPECT_GT(std::filesystem::file_size(shots / shot), 1000u) << shot;
}

}  // namespace
