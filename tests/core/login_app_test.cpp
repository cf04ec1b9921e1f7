// The Quorvel program itself, started with a filled command line: it logs in without any
// input and reports the connecting dialog's result (test run mode).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e_fixture.h"
#include "server_fixture.h"
#include "transport/CListenSocket.h"

namespace {

constexpr int kRunMs = 30000;

struct ClientRun {
    int exitCode = -1;
    std::string output;
};

// The program in its test run mode: it ends after the first login result.
ClientRun RunClient(const std::string& commandLine) {
    e2e::Start start;
    start.args = {commandLine};
    start.script = "set exit-after-login\n";
    e2e::Program client(start);
    ClientRun run;
    run.exitCode = client.WaitForExit(kRunMs);
    if (run.exitCode < 0) return run;
    run.output = client.Output();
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
