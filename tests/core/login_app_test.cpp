// The Quorvel program itself, started with a filled command line: it logs in without any
// input and reports the connecting dialog's result (test run mode).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>

#include "server_fixture.h"
#include "temp_dir_fixture.h"
#include "transport/CListenSocket.h"

namespace {

constexpr int kRunMs = 30000;

struct ClientRun {
    int exitCode = -1;
    std::string output;
};

ClientRun RunClient(const std::string& commandLine) {
    testfs::TempDir home;
    const auto runtime = home.Path() / "run";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", QString::fromStdString((home.Path() / "config").string()));
    env.insert("XDG_DATA_HOME", QString::fromStdString((home.Path() / "data").string()));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    env.insert("QUORVEL_TEST_EXIT_AFTER_LOGIN", "1");
    client.setProcessEnvironment(env);
    client.start(QString::fromStdString(srvtest::ClientBinary().string()),
                 {QString::fromStdString(commandLine)});
    ClientRun run;
    if (!client.waitForFinished(kRunMs)) {
        client.kill();
        client.waitForFinished(kRunMs);
        return run;
    }
    run.exitCode = client.exitCode();
    run.output = client.readAllStandardOutput().toStdString();
    return run;
}

std::string CommandLine(const std::string& login, const std::string& password, UINT port) {
    return "127.0.0.1;" + login + ";" + password + ";1;" + std::to_string(port) + ";";
}

class LoginAppTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(srvtest::ClientBinary())) GTEST_SKIP() << "Quorvel not built";
    }
};

TEST_F(LoginAppTest, FilledCommandLineLogsInWithoutInputAndLogsOut) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    srvtest::Member watcher;
    ASSERT_TRUE(watcher.Connect(server.TcpPort()));
    ASSERT_EQ(watcher.Login({"s1", "p1"}), 0);
    ASSERT_TRUE(watcher.Enter(srvtest::kClassroomId));

    const ClientRun run = RunClient(CommandLine("s2", "p2", server.TcpPort()));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.output.find("login result 0:"), std::string::npos) << run.output;
    // The password is never printed.
    EXPECT_EQ(run.output.find("p2"), std::string::npos);
    // Logged out: the same account logs in again at once (a member still logged in would
    // be refused with status 2).
    srvtest::Member again;
    ASSERT_TRUE(again.Connect(server.TcpPort()));
    EXPECT_EQ(again.Login({"s2", "p2"}), 0);
}

TEST_F(LoginAppTest, RefusalsShowTheirTexts) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    const struct {
        std::string login, password;
        int code;
        const char* text;
    } cases[] = {
        {"teacher", "wrong", 3, "Incorrect user name or password!"},
        {"off", "po", 9, "The account is disabled this time!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.login);
        const ClientRun run = RunClient(CommandLine(c.login, c.password, server.TcpPort()));
        EXPECT_EQ(run.exitCode, c.code);
        EXPECT_NE(run.output.find("login result " + std::to_string(c.code) + ": " + c.text),
                  std::string::npos)
            << run.output;
    }
}

TEST_F(LoginAppTest, NoServerIsResultOne) {
    const ClientRun run = RunClient(CommandLine("s1", "p1", 1));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("login result 1: Can not connect the server!"), std::string::npos)
        << run.output;
}

// Accepts the connection and never answers.
void Ignore(BYTE*, int, void*) {}

TEST_F(LoginAppTest, NoReplyTimesOutAfterTenSeconds) {
    CListenSocket silent;
    ASSERT_TRUE(silent.Create(&Ignore, 0, nullptr, 0, 0));
    const UINT port = ntohs(static_cast<uint16_t>(silent.GetPort()));
    const ClientRun run = RunClient(CommandLine("s1", "p1", port));
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_NE(run.output.find("login result 4: Time out to connect the server!"), std::string::npos)
        << run.output;
}

}  // namespace
