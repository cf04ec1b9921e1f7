// The hub's connect thread, login reply handling, logout and heartbeat against the real test
// server (and, where the server cannot misbehave on request, a small fake built on the
// library's listener).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "config/CSysParam.h"
#include "net/CNetHub.h"
#include "platform/HostNotice.h"
#include "platform/ScriptedDialogService.h"
#include "protocol/LoginMessages.h"
#include "protocol/ServerCommands.h"
#include "qt_spin.h"
#include "server_fixture.h"
#include "sysparam_fixture.h"
#include "tcp_peer_fixture.h"
#include "transport/CListenSocket.h"
#include "x_host_window.h"

namespace {

using qttest::Settle;
using qttest::SpinUntil;

void SpinFor(int ms) {
    SpinUntil([] { return false; }, ms);
}

// Stands in for the connecting dialog: collects the posted results.
class ResultSink : public QObject, public MessageTarget {
  public:
    ResultSink() : MessageTarget(this) {}
    LRESULT OnWindowMessage(UINT message, WPARAM wParam, LPARAM) override {
        if (message == CNetHub::kLoginResultMessage) results.push_back(wParam);
        return 0;
    }
    std::vector<WPARAM> results;
};

// A server that does what the real one never does: answers with a status it does not know,
// or never answers; records what it is sent.
class FakeServer {
  public:
    enum class Mode { kSilent, kStatus8, kTeacherOk };
    explicit FakeServer(Mode mode) : mode_(mode) {
        instance_ = this;
        ok_ = listener_.Create(&FakeServer::OnMessage, 0, nullptr, 0, 0);
    }
    ~FakeServer() {
        listener_.Close();
        instance_ = nullptr;
    }
    bool ok() const { return ok_; }
    UINT Port() { return ntohs(static_cast<uint16_t>(listener_.GetPort())); }
    std::vector<srvtest::Bytes> Received() {
        std::lock_guard<std::mutex> g(lock_);
        return received_;
    }

  private:
    static void OnMessage(BYTE* data, int len, void* client) {
        if (!instance_ || !data) return;
        instance_->Handle(srvtest::Bytes(data, data + len), client);
    }
    void Handle(const srvtest::Bytes& m, void* client) {
        {
            std::lock_guard<std::mutex> g(lock_);
            received_.push_back(m);
        }
        if (srvtest::CommandOf(m) != server_cmd::kLogin || mode_ == Mode::kSilent) return;
        srvtest::Bytes reply;
        if (mode_ == Mode::kStatus8) {
            srvtest::Put32(reply, srvtest::Word(1, 1, 8));
        } else {
            srvtest::Put32(reply, srvtest::Word(1, 1, 0));
            srvtest::Put16(reply, htons(9));
            reply.push_back(1);  // teacher
            srvtest::Put32(reply, 1);
            srvtest::PutText(reply, "Fake Teacher", 32);
            srvtest::Put32(reply, srvtest::Loopback());
            srvtest::Put16(reply, htons(9));
            srvtest::Put32(reply, 30000);
            srvtest::Put16(reply, 0);
            srvtest::Put16(reply, 0);
            reply.push_back(0);
        }
        listener_.Send(client, reply.data(), static_cast<int>(reply.size()), 1, 1);
    }

    static inline FakeServer* instance_ = nullptr;
    Mode mode_;
    CListenSocket listener_;
    bool ok_ = false;
    std::mutex lock_;
    std::vector<srvtest::Bytes> received_;
};

class LoginConnectTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_bNetStopped = false;
        auto param = world.Load();
        ResetSysParamForTesting(std::move(param));
        CSysParam& p = SysParam();
        p.m_strServer = "127.0.0.1";
        p.m_Me.connectionType = kConnectDirect;
        p.m_Me.sendProtocol = kProtocolUdp;
        p.m_Me.receiveProtocol = kProtocolUdp;
        p.m_nListenPort = 0;
        hub = std::make_unique<CNetHub>(SysParam());
        hub->Create(30000);
        // The hub takes the login reply itself; this records every server command besides.
        for (int command = 0; command < 256; ++command)
            hub->Router().Register(CommandKind::kServer, static_cast<BYTE>(command),
                                   RunOn::kInterfaceThread, [this](const RoutedCommand& c) {
                                       std::lock_guard<std::mutex> g(lock);
                                       serverWords.push_back(c.word);
                                   });
    }
    void TearDown() override {
        hub->Disconnect();
        hub.reset();
        ResetSysParamForTesting();
    }

    void Account(const std::string& login, const std::string& password, UINT port) {
        CSysParam& p = SysParam();
        std::snprintf(p.m_Me.loginName, sizeof p.m_Me.loginName, "%s", login.c_str());
        std::snprintf(p.m_Me.password, sizeof p.m_Me.password, "%s", password.c_str());
        p.m_nServerListenPort = static_cast<int>(port);
    }

    // The result code of one connect attempt (-1 when none came in time).
    int ConnectAndWait(int timeoutMs = srvtest::kWaitMs) {
        sink.results.clear();
        hub->Connect(&sink);
        if (!SpinUntil([&] { return !sink.results.empty(); }, timeoutMs)) return -1;
        EXPECT_EQ(sink.results[0] & 0xFFFF, 1u);
        return static_cast<int>(sink.results[0] >> 16);
    }

    int CountServerWords(BYTE command) {
        std::lock_guard<std::mutex> g(lock);
        int n = 0;
        for (DWORD w : serverWords)
            n += WordCommand(w) == command;
        return n;
    }

    sysparamtest::SysParamWorld world;
    ScriptedDialogService dialogs;
    ScopedDialogService scopedDialogs{&dialogs};
    std::unique_ptr<CNetHub> hub;
    ResultSink sink;
    std::mutex lock;
    std::vector<DWORD> serverWords;
};

struct StatusCase {
    const char* name;
    std::string serverSection;
    std::string login;
    std::string password;
    bool otherSessionFirst;
    int result;
    const char* text;
};

TEST_F(LoginConnectTest, EveryLoginStatusGivesItsResultAndText) {
    const std::vector<StatusCase> cases = {
        {"ok", "", "teacher", "tpw", false, 0, ""},
        {"bad password", "", "teacher", "wrong", false, 3, "Incorrect user name or password!"},
        {"logged in twice", "", "s1", "p1", true, 2, "The user has logined!"},
        {"version", "LoginVersion=5", "s1", "p1", false, 5,
         "The version you used is not accord with the server!"},
        {"no such user", "", "nobody", "x", false, 6, "The user not exist!"},
        {"host id", "", "pinned", "ph", false, 7, "The user hardwave ID error!"},
        {"user limit", "MaxUsers=0", "s1", "p1", false, 8,
         "The user number has reached the server limited!"},
        {"disabled", "", "off", "po", false, 9, "The account is disabled this time!"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.name);
        srvtest::ServerProcess server;
        ASSERT_TRUE(server.Start(srvtest::TestConfig(c.serverSection)));
        srvtest::Member other;
        if (c.otherSessionFirst) {
            ASSERT_TRUE(other.Connect(server.TcpPort()));
            ASSERT_EQ(other.Login({c.login, c.password}), 0);
        }
        Account(c.login, c.password, server.TcpPort());
        EXPECT_EQ(ConnectAndWait(), c.result);
        EXPECT_STREQ(LoginResultText(c.result), c.text);
        const bool ok = c.result == 0;
        EXPECT_EQ(SysParam().m_Me.flags, ok ? kUserFlagLoggedIn : 0u);
        EXPECT_EQ(hub->Session().loggedIn, ok);
        // A refusal closes both sockets.
        EXPECT_EQ(static_cast<bool>(hub->MainLink().IsConnected()), ok);
        EXPECT_EQ(static_cast<bool>(hub->Udp().IsRunning()), ok);
        hub->Disconnect();
    }
}

TEST_F(LoginConnectTest, SuccessfulLoginTakesTheReplyIntoTheSettings) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), {"--heartbeat-ms", "4321"}));
    Account("teacher", "tpw", server.TcpPort());
    const std::string base = SysParam().m_szReceiveDir;
    ASSERT_EQ(ConnectAndWait(), 0);
    const CSysParam& p = SysParam();
    EXPECT_EQ(p.m_Me.id, srvtest::kTeacherId);
    EXPECT_EQ(p.m_Me.role, kRoleTeacher);
    EXPECT_STREQ(p.m_Me.displayName, "Teacher T");
    EXPECT_EQ(p.m_nServerUdpPort, htons(static_cast<uint16_t>(server.UdpPort())));
    EXPECT_EQ(hub->HeartbeatInterval(), 4321);
    EXPECT_EQ(p.m_dwServerIP, srvtest::Loopback());
    const HubSession s = hub->Session();
    EXPECT_TRUE(s.loggedIn);
    EXPECT_EQ(s.myId, srvtest::kTeacherId);
    EXPECT_EQ(s.serverIp, srvtest::Loopback());
    EXPECT_EQ(s.serverUdpPort, htons(static_cast<uint16_t>(server.UdpPort())));
    EXPECT_EQ(std::filesystem::path(p.m_szReceiveDir), std::filesystem::path(base) / "teacher");
    EXPECT_TRUE(std::filesystem::is_directory(p.m_szReceiveDir));

    // A reconnect does not nest the folder again.
    ASSERT_EQ(ConnectAndWait(), 0);
    EXPECT_EQ(std::filesystem::path(p.m_szReceiveDir), std::filesystem::path(base) / "teacher");
}

TEST_F(LoginConnectTest, ReceivedFilesFolderKeepsTheCaseOfTheLogin) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig() +
                             "[AccountMixed]\nLogin=MixedCase\nPassword=pm\nId=30\nRole=2\n"));
    Account("MixedCase", "pm", server.TcpPort());
    const std::string base = SysParam().m_szReceiveDir;
    ASSERT_EQ(ConnectAndWait(), 0);
    EXPECT_EQ(std::filesystem::path(SysParam().m_szReceiveDir),
              std::filesystem::path(base) / "MixedCase");
}

TEST_F(LoginConnectTest, TcpProtocolOpensTheSecondLink) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    Account("s2", "p2", server.TcpPort());
    SysParam().m_Me.sendProtocol = kProtocolTcp;
    ASSERT_EQ(ConnectAndWait(), 0);
    EXPECT_TRUE(hub->SecondLink().IsConnected());
}

TEST_F(LoginConnectTest, NewerVersionAsksAndNoKeepsTheLogin) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig("LatestVersion=200")));
    Account("s1", "p1", server.TcpPort());
    SysParam().m_nVersionID = 1;
    bool updaterStarted = false;
    hub->SetUpdaterStarter([&] { return updaterStarted = true; });
    dialogs.QueueAnswer(IDNO);
    ASSERT_EQ(ConnectAndWait(), 0);
    const auto boxes = dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(),
              "There is a new version,would you like to update your system?");
    EXPECT_EQ(boxes[0].caption.toStdString(), "Information");
    EXPECT_FALSE(updaterStarted);
}

TEST_F(LoginConnectTest, UpdateEndsTheLoginOnlyOnceTheUpdaterRuns) {
    struct Case {
        const char* name;
        const char* serverConfig;
        int answer;     // to the question; 0: none asked (compulsory)
        bool starts;    // the updater could be started
        bool loggedIn;  // the login goes on with this version
        bool starterAsked;
    } cases[] = {
        {"compulsory, updater runs", "LatestVersion=7\nCompulsoryUpdate=1", 0, true, false, true},
        {"compulsory, no updater", "LatestVersion=7\nCompulsoryUpdate=1", 0, false, true, true},
        {"chosen, updater runs", "LatestVersion=7", IDYES, true, false, true},
        {"chosen, no updater", "LatestVersion=7", IDYES, false, true, true},
        {"declined", "LatestVersion=7", IDNO, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        srvtest::ServerProcess server;
        ASSERT_TRUE(server.Start(srvtest::TestConfig(c.serverConfig)));
        Account("s1", "p1", server.TcpPort());
        SysParam().m_nVersionID = 1;
        bool asked = false;
        hub->SetUpdaterStarter([&] {
            asked = true;
            return c.starts;
        });
        if (c.answer != 0) dialogs.QueueAnswer(c.answer);
        const int result = ConnectAndWait();
        EXPECT_EQ(asked, c.starterAsked);
        EXPECT_EQ(result == 0, c.loggedIn);
        EXPECT_EQ(hub->MainLink().IsConnected(), c.loggedIn);
        hub->Disconnect();
        dialogs.Clear();
    }
}

TEST_F(LoginConnectTest, WithoutAStarterTheUserIsToldAndTheLoginGoesOn) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig("LatestVersion=7\nCompulsoryUpdate=1")));
    Account("s1", "p1", server.TcpPort());
    SysParam().m_nVersionID = 1;
    hub->SetUpdaterStarter({});
    ASSERT_EQ(ConnectAndWait(), 0);
    const auto boxes = dialogs.MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), "The update program could not be started!");
    EXPECT_EQ(boxes[0].caption.toStdString(), "Error");
}

TEST_F(LoginConnectTest, VersionOf256OrMoreNeverAsks) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig("LatestVersion=256")));
    Account("s1", "p1", server.TcpPort());
    SysParam().m_nVersionID = 1;
    ASSERT_EQ(ConnectAndWait(), 0);
    EXPECT_TRUE(dialogs.MessageBoxes().empty());
}

TEST_F(LoginConnectTest, NothingListeningIsResultOne) {
    UINT port = 0;
    {
        // The listener goes with its port: a connect there is refused.
        testpeer::LoopbackListener gone;
        port = gone.port();
    }
    Account("s1", "p1", port);
    EXPECT_EQ(ConnectAndWait(), kResultCannotConnect);
    EXPECT_STREQ(LoginResultText(kResultCannotConnect), "Can not connect the server!");
    EXPECT_FALSE(hub->Udp().IsRunning());
}

TEST_F(LoginConnectTest, StatusAboveSevenIsARefusal) {
    FakeServer fake(FakeServer::Mode::kStatus8);
    ASSERT_TRUE(fake.ok());
    Account("s1", "p1", fake.Port());
    EXPECT_EQ(ConnectAndWait(), kResultRefused);
    EXPECT_STREQ(LoginResultText(kResultRefused), "Incorrect user name or password!");
    EXPECT_EQ(SysParam().m_Me.flags, 0u);
    EXPECT_FALSE(hub->Session().loggedIn);
    EXPECT_FALSE(hub->MainLink().IsConnected());
}

TEST_F(LoginConnectTest, SilentServerKeepsWaitingUntilDisconnect) {
    FakeServer fake(FakeServer::Mode::kSilent);
    ASSERT_TRUE(fake.ok());
    Account("s1", "secret-pw", fake.Port());
    hub->Connect(&sink);
    ASSERT_TRUE(SpinUntil([&] { return !fake.Received().empty(); }));
    SpinFor(srvtest::kQuietMs);
    EXPECT_TRUE(sink.results.empty());
    EXPECT_TRUE(hub->IsConnecting());
    // The request carried the password; the wait is released at once by Disconnect.
    const srvtest::Bytes request = fake.Received()[0];
    ASSERT_EQ(request.size(), server_cmd::kLoginRequestSize);
    EXPECT_EQ(srvtest::GetText(request, 36, 32), "secret-pw");
    const auto start = std::chrono::steady_clock::now();
    hub->Disconnect();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_FALSE(hub->IsConnecting());
    SpinFor(srvtest::kQuietMs);
    EXPECT_TRUE(sink.results.empty());
    EXPECT_FALSE(hub->MainLink().IsConnected());
}

TEST_F(LoginConnectTest, ReconnectWhileWaitingEndsTheWaitingThread) {
    FakeServer silent(FakeServer::Mode::kSilent);
    ASSERT_TRUE(silent.ok());
    Account("s1", "p1", silent.Port());
    hub->Connect(&sink);
    ASSERT_TRUE(SpinUntil([&] { return !silent.Received().empty(); }));
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    Account("s1", "p1", server.TcpPort());
    EXPECT_EQ(ConnectAndWait(), 0);
    // The first attempt reported nothing: its wait was interrupted, not answered.
    EXPECT_EQ(sink.results.size(), 1u);
}

TEST_F(LoginConnectTest, TeacherLogoutSendsClassParametersThenLogout) {
    FakeServer fake(FakeServer::Mode::kTeacherOk);
    ASSERT_TRUE(fake.ok());
    Account("teacher", "tpw", fake.Port());
    // The fake does not answer the UDP probe, which may run for its full time first.
    ASSERT_EQ(ConnectAndWait(3 * srvtest::kWaitMs), 0);
    SysParam().m_Classroom.id = 1;
    hub->Logout();
    ASSERT_TRUE(SpinUntil([&] { return fake.Received().size() >= 3; }));
    const auto got = fake.Received();
    EXPECT_EQ(srvtest::CommandOf(got[1]), server_cmd::kClassParameters);
    EXPECT_EQ(got[1].size(), 4u + 4u + server_cmd::kClassParameterSize);
    EXPECT_EQ(srvtest::Get32(got[1], 4), 1u);
    EXPECT_EQ(srvtest::CommandOf(got[2]), server_cmd::kLogout);
    EXPECT_EQ(srvtest::Get32(got[2], 4), 1u);
    EXPECT_FALSE(hub->MainLink().IsConnected());
    EXPECT_FALSE(hub->Session().loggedIn);
}

TEST_F(LoginConnectTest, LogoutIsSeenByTheClassroom) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    Account("s2", "p2", server.TcpPort());
    ASSERT_EQ(ConnectAndWait(), 0);
    hub->SendEnterClassroom(srvtest::kClassroomId);
    srvtest::Member watcher;
    ASSERT_TRUE(watcher.Connect(server.TcpPort()));
    ASSERT_EQ(watcher.Login({"s1", "p1"}), 0);
    ASSERT_TRUE(watcher.Enter(srvtest::kClassroomId));
    hub->Logout();
    srvtest::Bytes left;
    ASSERT_TRUE(watcher.inbox().Take(
        [](const srvtest::Bytes& m) {
            return srvtest::CommandOf(m) == server_cmd::kMemberLeft &&
                   srvtest::Get32(m, 4) == srvtest::kStudent2Id;
        },
        &left, srvtest::kWaitMs));
}

TEST_F(LoginConnectTest, AnsweredHeartbeatKeepsTheLinkAndDroppedLinkIsNoticed) {
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig(), {"--heartbeat-ms", "100"}));
    Account("s1", "p1", server.TcpPort());
    ASSERT_EQ(ConnectAndWait(), 0);
    ASSERT_EQ(hub->HeartbeatInterval(), 100);
    // Many intervals pass: the answers keep the count fresh.
    ASSERT_TRUE(SpinUntil([&] { return CountServerWords(server_cmd::kHeartbeatAnswer) >= 5; }));
    EXPECT_EQ(CountServerWords(server_cmd::kConnectionLost), 0);
    EXPECT_TRUE(hub->MainLink().IsConnected());

    server.Stop();
    // The link reports its loss and is closed; the missing answers raise the loss handling.
    EXPECT_TRUE(SpinUntil([&] { return !hub->MainLink().IsConnected(); }));
    EXPECT_TRUE(SpinUntil([&] { return CountServerWords(server_cmd::kConnectionLost) > 0; }));
}

TEST_F(LoginConnectTest, UnaskedLoginReplyChangesNothing) {
    srvtest::Bytes body(54, 0);
    body[3] = 99;
    hub->OnLoginReply(srvtest::Word(1, 1, 0), body.data(), static_cast<int>(body.size()));
    EXPECT_EQ(SysParam().m_Me.flags, 0u);
    EXPECT_EQ(SysParam().m_Me.id, 0u);
    EXPECT_FALSE(hub->Session().loggedIn);
}

}  // namespace

// Started by a host program, the client tells the window it named that the login went through.
TEST_F(LoginConnectTest, AHostProgramHearsTheLogin) {
    REQUIRE_X_SERVER();
    xtest::HostWindow host;
    ASSERT_NE(host.display, nullptr);
    srvtest::ServerProcess server;
    ASSERT_TRUE(server.Start(srvtest::TestConfig()));
    Account("s1", "p1", server.TcpPort());
    SysParam().m_bHostStarted = TRUE;
    SysParam().m_hHostWnd = host.window;
    SysParam().m_nHostMsg = 0x8123;
    ASSERT_EQ(ConnectAndWait(), 0);
    XClientMessageEvent got{};
    ASSERT_TRUE(host.Next(&got));
    EXPECT_EQ(got.data.l[0], 0x8123);
    EXPECT_EQ(got.data.l[1], static_cast<long>(hostnotice::kLoggedIn));
    SysParam().m_bHostStarted = FALSE;
}
