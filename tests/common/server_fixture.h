// Helpers for the test server's tests: the real qv-testserver started as a child process,
// members driven through BmNet sockets, and classroom messages built byte by byte here (not
// by the client's code), so that both sides are checked against the protocol tables.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/BmTypes.h"

class CConnectSocket;
class CUDPCastSocket;

namespace srvtest {

using Bytes = std::vector<BYTE>;

constexpr int kWaitMs = 5000;  // bound for what must happen
constexpr int kQuietMs = 400;  // how long "nothing arrives" is watched
constexpr int kStartMs = 10000;

// Accounts of kTestConfig.
constexpr DWORD kTeacherId = 1;
constexpr DWORD kAssistantId = 2;
constexpr DWORD kStudent1Id = 11;
constexpr DWORD kStudent2Id = 12;
constexpr DWORD kStudent3Id = 13;
constexpr DWORD kClassroomId = 1;

// The relayed chat line's command word: peer command 0, class 1.
constexpr DWORD kChatWord = 0x01140000;

// The classroom multicast group and port that test configurations name; every ServerProcess
// gives each classroom naming them a group and port of its own instead.
constexpr char kSharedTestGroup[] = "239.255.42.1";
constexpr UINT kSharedTestPort = 7800;

// A random administratively scoped group (239.255.x.y), and a random port in 20000..49999
// for a group's traffic (not checked for being free).
std::string RandomGroup();
UINT RandomPort();
// A UDP port no socket of this machine holds at the time of the call (host order), 0 when
// none can be had.
UINT UnusedUdpPort();

// A configuration with every account the tests need (test data only).
std::string TestConfig(const std::string& serverSection = "");

DWORD Loopback();  // 127.0.0.1, network byte order

// ---- message building and reading ----
DWORD Word(DWORD kind, DWORD command, DWORD subCode = 0, DWORD cls = 2);
void Put32(Bytes& b, DWORD v);
// A message as one single packet, the way the library frames it (before the frame header).
Bytes SinglePacket(const Bytes& message);
void Put16(Bytes& b, WORD v);
void PutText(Bytes& b, const std::string& text, size_t size);
DWORD Get32(const Bytes& b, size_t offset);
WORD Get16(const Bytes& b, size_t offset);
std::string GetText(const Bytes& b, size_t offset, size_t size);
DWORD CommandOf(const Bytes& m);  // bits 8-15 of the word, or 0xFFFFFFFF when short
DWORD KindOf(const Bytes& m);
DWORD SubCodeOf(const Bytes& m);

struct LoginFields {
    LoginFields(std::string l, std::string p, BYTE version = 4, DWORD host = 0)
        : login(std::move(l)), password(std::move(p)), versionByte(version), hostId(host) {}
    std::string login;
    std::string password;
    BYTE versionByte = 4;
    DWORD hostId = 0;
    BYTE receiveProtocol = 0;
    BYTE sendProtocol = 0;
    UINT localPortNet = 0;
    bool hostProgram = false;
    std::string hostField;
};
Bytes LoginRequest(const LoginFields& f);
Bytes Command(DWORD command, std::initializer_list<DWORD> values, DWORD subCode = 0);
Bytes Relay(DWORD kind, DWORD target, DWORD sender, DWORD innerWord, DWORD senderAgain,
            const Bytes& payload);

// The client program, built beside the test server (the end-to-end tests start it).
std::filesystem::path ClientBinary();

// ---- the server process ----
class ServerProcess {
  public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Writes the configuration to a private folder and starts the server on free ports;
    // true once its ready line was read.
    bool Start(const std::string& config, const std::vector<std::string>& extraArgs = {});
    void Stop();
    bool Alive();
    UINT TcpPort() const { return tcpPort_; }  // host order
    UINT UdpPort() const { return udpPort_; }
    // The course folders' HTTP port (started with "--http"), else 0.
    UINT HttpPort() const { return httpPort_; }
    // The multicast group (dotted) and port (host order) that replaced the shared test group
    // of the first classroom naming it; empty and 0 when none did.
    const std::string& ClassGroup() const { return classGroup_; }
    UINT ClassPort() const { return classPort_; }
    // The configuration with the shared test group and port replaced (see ClassGroup).
    std::string OwnMulticast(const std::string& config);
    static std::string Binary();
    // Before Start: the server's standard error goes to a file that Log() reads.
    void CaptureLog() { captureLog_ = true; }
    std::string Log() const;

  private:
    pid_t pid_ = -1;
    UINT tcpPort_ = 0;
    UINT udpPort_ = 0;
    UINT httpPort_ = 0;
    std::string classGroup_;
    UINT classPort_ = 0;
    std::string dir_;
    bool captureLog_ = false;
};

// Received messages, searched by predicate.
class Inbox {
  public:
    void Push(const BYTE* data, int length);
    // Removes and returns the first message matching pred that arrives within timeoutMs.
    bool Take(const std::function<bool(const Bytes&)>& pred, Bytes* out, int timeoutMs);
    // How many matching messages are in after watching quietMs.
    int CountAfter(const std::function<bool(const Bytes&)>& pred, int quietMs);
    // How many messages matching counted came before the first one matching marker, once that
    // is in (waiting up to timeoutMs for it); -1 when it never came.
    int CountBefore(const std::function<bool(const Bytes&)>& counted,
                    const std::function<bool(const Bytes&)>& marker, int timeoutMs);
    void Clear();

  private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Bytes> items_;
};

std::function<bool(const Bytes&)> IsServer(DWORD command);

// One member's main link.
class Member {
  public:
    Member();
    ~Member();
    bool Connect(UINT tcpPortHost);
    bool Send(const Bytes& message);
    // The message as one packet: not cut, so no pacing between its pieces.
    bool SendWhole(const Bytes& message);
    // Logs in and returns the reply's status (-1 when none came); on status 0 the reply is
    // kept in loginReply and the classroom list is waited for.
    int Login(const LoginFields& f);
    // Enters the classroom; true once the entry reply and the member list came.
    bool Enter(DWORD classroomId);
    // A heartbeat answered: everything sent before it on this link has been handled.
    bool Sync();
    // Stops taking messages off the link (its receiving thread waits in the first one that
    // comes, so what follows queues up at the server) until Release, or kWaitMs at most.
    void Hold();
    void Release();
    Inbox& inbox() { return inbox_; }
    Bytes loginReply;
    Bytes classroomList;
    Bytes enterReply;
    Bytes memberList;

  private:
    static void OnReceive(BYTE* data, int length, void* context);
    void WhileHeld();
    std::mutex holdLock_;
    std::condition_variable released_;
    bool held_ = false;
    std::unique_ptr<CConnectSocket> socket_;
    Inbox inbox_;
};

// A UDP endpoint of a member (N tells the callbacks of several sockets apart).
Inbox& UdpInbox(int n);
template <int N>
void UdpDeliver(BYTE* data, int length, void*) {
    UdpInbox(N).Push(data, length);
}
bool OpenUdp(CUDPCastSocket& socket, RECEIVE_CALLBACK cb);

}  // namespace srvtest
