// Real Quorvel programs, headless, log into the loopback server, enter classroom 1 and see each
// other come and go.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "server_fixture.h"
#include "temp_dir_fixture.h"

namespace {

constexpr int kWaitMs = 20000;

std::filesystem::path ClientBinary() {
    return std::filesystem::path(srvtest::ServerProcess::Binary()).parent_path() / "Quorvel";
}

// One running client whose printed states can be waited for.
class Client {
  public:
    Client(const std::string& login, const std::string& password, unsigned port) {
        const auto runtime = home_.Path() / "run";
        std::filesystem::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", QString::fromStdString((home_.Path() / "config").string()));
        env.insert("XDG_DATA_HOME", QString::fromStdString((home_.Path() / "data").string()));
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        env.insert("QUORVEL_TEST_PRINT_STATE", "1");
        process_.setProcessEnvironment(env);
        process_.start(QString::fromStdString(ClientBinary().string()),
                       {QString::fromStdString("127.0.0.1;" + login + ";" + password + ";1;" +
                                               std::to_string(port) + ";")});
    }
    ~Client() { Stop(); }
    void Stop() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // Waits until the last state printed contains text.
    bool WaitForState(const std::string& text) { return WaitForStates({text}); }
    // Waits until the last state printed contains every one of texts.
    bool WaitForStates(const std::vector<std::string>& texts) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        while (std::chrono::steady_clock::now() < end) {
            output_ += process_.readAllStandardOutput().toStdString();
            const auto last = output_.rfind("state: ");
            if (last != std::string::npos) {
                const auto lineEnd = output_.find('\n', last);
                const std::string line = output_.substr(last, lineEnd - last);
                bool all = true;
                for (const std::string& text : texts)
                    all = all && line.find(text) != std::string::npos;
                if (all) return true;
            }
            if (process_.state() == QProcess::NotRunning) return false;
            process_.waitForReadyRead(200);
        }
        return false;
    }
    const std::string& Output() const { return output_; }

  private:
    testfs::TempDir home_;
    QProcess process_;
    std::string output_;
};

TEST(TwoClients, EnterTheClassroomAndSeeEachOther) {
    if (!std::filesystem::exists(ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));

    Client teacher("teacher", "tpw", server.TcpPort());
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T")) << teacher.Output();
    Client student("s1", "p1", server.TcpPort());
    ASSERT_TRUE(student.WaitForState("Members: Teacher T, Student One")) << student.Output();
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T, Student One")) << teacher.Output();

    // A third member comes and goes; the others follow.
    auto third = std::make_unique<Client>("s2", "p2", server.TcpPort());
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

TEST(Reconnect, LostServerIsReconnectedAndTheClassroomEnteredAgain) {
    if (!std::filesystem::exists(ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), {"--heartbeat-ms", "300"}));
    const unsigned port = server.TcpPort();
    Client student("s1", "p1", port);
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
    if (!std::filesystem::exists(ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    const std::vector<std::string> slowHeartbeat = {"--heartbeat-ms", "600000"};
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), slowHeartbeat));
    const unsigned port = server.TcpPort();
    Client teacher("teacher", "tpw", port);
    ASSERT_TRUE(teacher.WaitForState("Members: Teacher T")) << teacher.Output();
    Client first("s1", "p1", port);
    Client second("s2", "p2", port);
    const std::vector<std::string> everyone = {"Teacher T", "Student One", "Student Two"};
    for (Client* c : {&teacher, &first, &second})
        ASSERT_TRUE(c->WaitForStates(everyone)) << c->Output();

    server.Stop();
    for (Client* c : {&teacher, &first, &second})
        ASSERT_TRUE(c->WaitForState("Can not connect the server!")) << c->Output();
    std::vector<std::string> args = slowHeartbeat;
    args.insert(args.end(), {"--port", std::to_string(port)});
    srvtest::ServerProcess again;
    ASSERT_TRUE(again.Start(srvtest::TestConfig(), args));
    for (Client* c : {&teacher, &first, &second})
        ASSERT_TRUE(c->WaitForStates(everyone)) << c->Output();
}

}  // namespace
