#include "net/CNetHub.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <shared_mutex>
#include <span>
#include <system_error>

#include "base/ByteOrder.h"
#include "base/ByteWriter.h"
#include "base/Clock.h"
#include "config/CSysParam.h"
#include "net/HostId.h"
#include "platform/AppPaths.h"
#include "platform/DialogService.h"
#include "platform/HostNotice.h"
#include "protocol/LoginMessages.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/SafeFileName.h"
#include "protocol/ServerCommands.h"
#include "transport/CClientSocket.h"

std::atomic<bool> g_bNetStopped{false};

namespace {

std::atomic<CNetHub*> g_hub{nullptr};
// Held shared by every socket callback while it uses the hub, taken whole by the hub's end.
std::shared_timed_mutex g_callbacks;
constexpr std::chrono::seconds kCallbackDrainWait{5};

// How long a stopping connect thread is given between two nudges, and at most in all (a
// connect in progress gives up at its next one-second step, a probe at its next wait).
constexpr auto kStopStep = std::chrono::milliseconds(100);
constexpr auto kStopNudgeUdpAfter = std::chrono::milliseconds(1500);
constexpr auto kStopLimit = std::chrono::seconds(20);
// The logout is given this long to leave before the links close.
constexpr auto kLogoutDrain = std::chrono::milliseconds(1000);
constexpr auto kLogoutDrainStep = std::chrono::milliseconds(1);
// A version number at or above this in the login reply is not a version.
constexpr WORD kNoVersionFrom = 256;

// The first IPv4 address of name (dotted or a host name), network order; 0 when none.
DWORD ResolveIpv4(const std::string& name) {
    in_addr direct{};
    if (inet_pton(AF_INET, name.c_str(), &direct) == 1) return direct.s_addr;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || !list) return 0;
    DWORD ip = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(list);
    return ip;
}

WORD NetPort(int hostPort) {
    return htons(static_cast<WORD>(hostPort));
}

}  // namespace

// What the connect thread needs of the settings, copied on the user-interface thread so the
// thread never reads the settings object. Holds the passwords: wiped when done.
struct CNetHub::ConnectRequest {
    std::string server;
    int port = 0;  // host order
    int connectionType = 0;
    std::string proxyHost;
    int proxyPort = 0;  // host order
    std::string proxyUser;
    std::string proxyPassword;
    LoginRequestFields login;
    int netSendSpeed = 0;

    ~ConnectRequest() {
        WipeString(proxyPassword);
        WipeString(login.password);
    }
};

CNetHub::CNetHub(CSysParam& param, QObject* parent)
    : QObject(parent), param_(param), router_(this) {
    clock_ = RealClock();
    lanRelay_ = [this](const BYTE* data, int len) {
        classMulticast_.Send(Session().multicastPort, data, len, 1, 1);
    };
    loginReplyHandler_ = [this](DWORD word, const BYTE* body, int len) {
        OnLoginReply(word, body, len);
    };
    router_.SetStopped([] { return g_bNetStopped.load(); });
    RegisterConnectionCommands();
    connect(&timer_, &QTimer::timeout, this, &CNetHub::OnTimer);
    g_hub.store(this);
}

CNetHub::~CNetHub() {
    {
        std::lock_guard<std::mutex> guard(loginLock_);
        notify_ = nullptr;
    }
    StopConnectThread();
    CNetHub* self = this;
    g_hub.compare_exchange_strong(self, nullptr);
    timer_.stop();
    // The sockets close before the router and the handlers they feed go away.
    mainLink_.Close();
    secondLink_.Close();
    screenLink1_.Close();
    screenLink2_.Close();
    videoLink1_.Close();
    videoLink2_.Close();
    assistantLink_.Close();
    listener_.Close();
    udp_.Close();
    classMulticast_.Close();
    assistantSearch_.Close();
    // A link closed from its own receive thread (the lost main link) lets that thread run on
    // without a join: the hub waits here for such callbacks to leave it, a bounded time.
    std::unique_lock<std::shared_timed_mutex> left(g_callbacks, kCallbackDrainWait);
}

CNetHub* CNetHub::Instance() {
    return g_hub.load();
}

void CNetHub::RegisterConnectionCommands() {
    using server_cmd::kConnectionLost;
    using server_cmd::kHeartbeatAnswer;
    using server_cmd::kLoginReply;
    using server_cmd::kSecondLink;
    router_.Register(CommandKind::kServer, kLoginReply, RunOn::kInterfaceThread,
                     [this](const RoutedCommand& c) {
                         if (loginReplyHandler_) loginReplyHandler_(c.word, c.Data(), c.Length());
                     });
    router_.Register(CommandKind::kServer, kHeartbeatAnswer, RunOn::kInterfaceThread,
                     [this](const RoutedCommand&) {
                         param_.m_dwLastHeartbeat = NowMs();
                         NoteServerAlive();
                     });
    router_.Register(CommandKind::kServer, kSecondLink, RunOn::kInterfaceThread,
                     [this](const RoutedCommand&) { OpenSecondLink(); });
    router_.Register(CommandKind::kServer, kConnectionLost, RunOn::kInterfaceThread,
                     [this](const RoutedCommand&) { CloseLinksOnLoss(); });
}

BOOL CNetHub::Create(int heartbeatMs) {
    SetHeartbeatInterval(heartbeatMs);
    lastAlive_.store(clock_());
    timer_.start(heartbeatMs_);
    return TRUE;
}

void CNetHub::SetHeartbeatInterval(int ms) {
    heartbeatMs_ = ms > 0 ? ms : kDefaultHeartbeatMs;
    if (timer_.isActive()) timer_.start(heartbeatMs_);
}

void CNetHub::SetSession(const HubSession& session) {
    std::lock_guard<std::mutex> guard(sessionLock_);
    session_ = session;
}

HubSession CNetHub::Session() const {
    std::lock_guard<std::mutex> guard(sessionLock_);
    return session_;
}

void CNetHub::SetLoggedIn(bool loggedIn) {
    std::lock_guard<std::mutex> guard(sessionLock_);
    session_.loggedIn = loggedIn;
}

void CNetHub::SetMainFrame(QObject* frame, PeerCommandSink* sink) {
    if (frameRegistration_) {
        router_.Unregister(frameRegistration_);
        frameRegistration_ = 0;
    }
    frame_.store(frame);
    sink_.store(sink);
    if (sink)
        frameRegistration_ = router_.RegisterDefault(
            CommandKind::kPeer, RunOn::kByCommand,
            [this](const RoutedCommand& c) { OnAppCommand(c); },
            [this](BYTE command, BYTE subCode) {
                PeerCommandSink* s = sink_.load();
                return s && s->PeerCommandOnSocketThread(command, subCode);
            });
}

void CNetHub::SetLoginReplyHandler(std::function<void(DWORD, const BYTE*, int)> handler) {
    loginReplyHandler_ = std::move(handler);
}

void CNetHub::SetLanRelayForTesting(std::function<void(const BYTE*, int)> relay) {
    lanRelay_ = std::move(relay);
}

void CNetHub::SetClockForTesting(std::function<std::uint32_t()> clock) {
    clock_ = std::move(clock);
    lastAlive_.store(clock_());
}

void CNetHub::OnSocketReceive(BYTE* data, int len, void* context) {
    std::shared_lock<std::shared_timed_mutex> running(g_callbacks);
    CNetHub* hub = Instance();
    if (!hub) return;
    PacketSource via = PacketSource::kOtherLink;
    if (context == &hub->mainLink_ || context == &hub->secondLink_)
        via = PacketSource::kServerLink;
    else if (context == &hub->assistantLink_)
        via = PacketSource::kCastComputerLink;
    else if (context && context != &hub->screenLink1_ && context != &hub->screenLink2_ &&
             context != &hub->videoLink1_ && context != &hub->videoLink2_)
        via = PacketSource::kMemberLink;  // a client of the listener
    hub->OnReceive(data, len, context, via);
}

void CNetHub::OnUdpReceive(BYTE* data, int len, void* context) {
    std::shared_lock<std::shared_timed_mutex> running(g_callbacks);
    if (CNetHub* hub = Instance()) hub->OnReceive(data, len, context, PacketSource::kUdp);
}

void CNetHub::OnMulticastReceive(BYTE* data, int len, void* context) {
    std::shared_lock<std::shared_timed_mutex> running(g_callbacks);
    if (CNetHub* hub = Instance()) hub->OnReceive(data, len, context, PacketSource::kMulticast);
}

void CNetHub::OnReceive(BYTE* data, int len, void* context, PacketSource via) {
    if (g_bNetStopped.load()) return;
    if (!data) {
        OnSocketClosed(context);
        return;
    }
    if (len < 4) return;
    const auto routed = RouteMessage(std::span<const BYTE>(data, static_cast<std::size_t>(len)));
    if (!routed) return;
    const HubSession session = Session();
    if (session.relayToLan && routed->MayRelayToLan()) {
        std::lock_guard<std::mutex> guard(relayLock_);
        if (lanRelay_) lanRelay_(data, len);
    }

    // What members sent (peer commands, relayed notices) as against the server's own messages.
    const bool fromMember = routed->relayed || routed->IsPeerCommand();
    RoutedCommand command;
    command.word = routed->routingWord;
    command.via = via;
    command.relayed = routed->relayed;
    if (via == PacketSource::kUdp || via == PacketSource::kMulticast) {
        if (context) command.from = *static_cast<const sockaddr_in*>(context);
    } else {
        command.link = context;
        if (via == PacketSource::kMemberLink && context) {
            const auto* client = static_cast<const CClientSocket*>(context);
            command.from.sin_family = AF_INET;
            command.from.sin_addr.s_addr = client->GetPeerAddress();
        }
    }
    if (routed->IsServerCommand()) {
        // A server command is believed only as the server's own message, never inside a relay;
        // except the file-distribution notices and the quiz traffic, which members send one
        // another as relayed server commands: those are taken as the server passed them on (its
        // link, or its UDP endpoint), their body starting with the sender's id. Quiz bodies
        // must name the same sender as the relay header the server checked.
        const bool relayedKind =
            routed->Command() == server_cmd::kFileDistribution ||
            (routed->Command() == server_cmd::kQuiz && routed->body.size() >= 4 &&
             GetU32(routed->body.data()) == routed->relaySender);
        const bool relayedNotice = routed->relayed && relayedKind &&
                                   (via == PacketSource::kServerLink ||
                                    (via == PacketSource::kUdp && IsServerEndpoint(command.from)));
        if (routed->relayed ? !relayedNotice
                            : !ServerMayHaveSent(via, command.from, routed->Command()))
            return;
        command.kind = CommandKind::kServer;
        command.body.assign(routed->body.begin(), routed->body.end());
    } else if (routed->IsPeerCommand()) {
        // The relay header's sender is the one the server checked: the body must name him too.
        if (routed->relayed && routed->relaySender != routed->senderId) return;
        command.kind = CommandKind::kPeer;
        command.source = routed->senderId;
        command.body.assign(routed->payload.begin(), routed->payload.end());
    } else {
        return;
    }
    if (fromMember && HoldForMembers(command)) return;
    // The member list after an entry request, or the entry refused: what was held follows.
    const bool entryAnswered =
        !fromMember && command.kind == CommandKind::kServer &&
        (command.Command() == server_cmd::kMemberList ||
         (command.Command() == server_cmd::kEnterReply && command.SubCode() == 0));
    router_.Deliver(std::move(command));
    if (entryAnswered) ReleaseHeld();
}

bool CNetHub::HoldForMembers(RoutedCommand& command) {
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        if (!awaitingMembers_) return false;
        const bool overdue = clock_() - awaitingSince_ >= kMaxHoldMs || held_.size() >= kMaxHeld;
        // Behind what is held (or being released) in any case: too long or too much only
        // starts the release.
        held_.push_back(std::move(command));
        if (!overdue) return true;
    }
    ReleaseHeld();
    return true;
}

void CNetHub::ReleaseHeld() {
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        // One thread empties the queue; another that asks meanwhile leaves it to that one.
        if (releasing_) return;
        releasing_ = true;
    }
    // Held stays on while the queue empties, so that what comes meanwhile queues behind it.
    for (;;) {
        RoutedCommand command;
        {
            std::lock_guard<std::mutex> guard(heldLock_);
            if (held_.empty()) {
                awaitingMembers_ = false;
                releasing_ = false;
                return;
            }
            command = std::move(held_.front());
            held_.pop_front();
        }
        router_.Deliver(std::move(command));
    }
}

void CNetHub::DropHeld() {
    std::lock_guard<std::mutex> guard(heldLock_);
    held_.clear();
    awaitingMembers_ = false;
}

std::size_t CNetHub::HeldCount() const {
    std::lock_guard<std::mutex> guard(heldLock_);
    return held_.size();
}

void CNetHub::OnSocketClosed(void* context) {
    if (context == &mainLink_) {
        mainLink_.Close();
        {
            // A login still waiting for its reply will not get one.
            std::lock_guard<std::mutex> guard(loginLock_);
            if (waitingForReply_) {
                loginReleased_ = true;
                loginCv_.notify_all();
            }
        }
        // A logged-in member learns of the loss now, not after four silent heartbeat
        // intervals: whatever it would send meanwhile would be lost without a word.
        RaiseConnectionLost();
    } else if (context == &assistantLink_) {
        // Posted: a receive thread never waits for the interface thread.
        if (QObject* frame = frame_.load())
            PostMessage(frame, kDispatchMessage, server_cmd::kCastComputerReplace, 0);
    }
}

bool CNetHub::ServerMayHaveSent(PacketSource via, const sockaddr_in& from, BYTE command) const {
    switch (via) {
        case PacketSource::kServerLink:
            return true;
        case PacketSource::kUdp:
            // Only the heartbeat answer travels by UDP, and only from the server's endpoint.
            return command == server_cmd::kHeartbeatAnswer && IsServerEndpoint(from);
        default:
            return false;
    }
}

bool CNetHub::IsServerEndpoint(const sockaddr_in& from) const {
    // Asked for every datagram: the two fields only, no copy of the session.
    std::lock_guard<std::mutex> guard(sessionLock_);
    return session_.serverIp != 0 && session_.serverUdpPort != 0 &&
           from.sin_addr.s_addr == session_.serverIp &&
           from.sin_port == static_cast<in_port_t>(session_.serverUdpPort);
}

void CNetHub::OnAppCommand(const RoutedCommand& command) {
    PeerCommandSink* sink = sink_.load();
    if (!sink) return;
    // The frame gets a record that points into the command's own copy of the bytes.
    CNetPacket record;
    record.source = command.source;
    record.data = const_cast<BYTE*>(command.Data());
    record.length = static_cast<DWORD>(command.body.size());
    record.via = command.via;
    record.link = command.link;
    record.from = command.from;
    record.relayed = command.relayed;
    const WPARAM wParam =
        (static_cast<WPARAM>(command.SubCode()) << 16) | static_cast<WPARAM>(command.Command());
    // The router already runs this on the thread the sink's rule chose for the command.
    sink->OnPeerCommand(wParam, &record);
}

void CNetHub::RaiseConnectionLost() {
    {
        // Raised once per session, whether the socket or the heartbeat notices first.
        std::lock_guard<std::mutex> guard(sessionLock_);
        if (!session_.loggedIn) return;
        session_.loggedIn = false;
    }
    RoutedCommand lost;
    lost.kind = CommandKind::kServer;
    lost.word = server_cmd::kWordConnectionLost;
    router_.Deliver(std::move(lost));
}

void CNetHub::DropHeldAndCloseServerLinks() {
    DropHeld();
    mainLink_.Close();
    screenLink1_.Close();
    screenLink2_.Close();
    videoLink1_.Close();
    videoLink2_.Close();
}

void CNetHub::CloseLinksOnLoss() {
    DropHeldAndCloseServerLinks();
    udp_.Close();
    classMulticast_.Close();
    listener_.Close();
    param_.m_Me.flags = 0;
    // No heartbeat runs while logged out, so the loss is reported once.
    SetLoggedIn(false);
}

bool CNetHub::EnterClassNetwork(const ClassNetwork& network) {
    HubSession session = Session();
    session.relayToLan = network.relayToLan;
    session.multicastPort = network.multicastPort;
    session.myRole = param_.m_Me.role;
    SetSession(session);

    bool opened = true;
    classMulticast_.Close();
    if (network.relayToLan || network.receiveByMulticast)
        opened = classMulticast_.Create(&CNetHub::OnMulticastReceive, network.multicastGroup,
                                        network.multicastPort, network.bindIp.c_str(),
                                        kMulticastTtl, network.relayToLan ? 0 : 1, 1) != 0;
    if (network.assistantSearch) {
        assistantSearch_.Close();
        opened = assistantSearch_.Create(&CNetHub::OnMulticastReceive, network.multicastGroup,
                                         network.assistantSearchPort, network.bindIp.c_str(),
                                         kMulticastTtl, 0, 1) != 0 &&
                 opened;
    }
    CUDPSocket::SetBandWidth(network.bandwidthKbps);
    return opened;
}

void CNetHub::NoteServerAlive() {
    lastAlive_.store(clock_());
}

void CNetHub::OnTimer() {
    const HubSession session = Session();
    if (!session.loggedIn) return;
    ByteWriter heartbeat;
    heartbeat.WriteU32(server_cmd::kWordHeartbeat);
    heartbeat.WriteU32(session.myId);
    const auto& bytes = heartbeat.Bytes();
    mainLink_.Send(bytes.data(), static_cast<int>(bytes.size()), 1, 0, 1);
    udp_.Send(session.serverIp, session.serverUdpPort, bytes.data(), static_cast<int>(bytes.size()),
              1, 1, 0);
    bool overdue = false;
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        overdue = awaitingMembers_ && clock_() - awaitingSince_ >= kMaxHoldMs;
    }
    if (overdue) ReleaseHeld();
    const std::uint32_t silent = clock_() - lastAlive_.load();
    if (silent > static_cast<std::uint32_t>(kMissedHeartbeats) * heartbeatMs_)
        RaiseConnectionLost();
}

int CNetHub::SendToServer(const std::vector<BYTE>& message) {
    return mainLink_.Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
}

int CNetHub::SendPeerToUser(DWORD targetId, COMMAND_WORD innerWord, const BYTE* body, int len) {
    ByteWriter out;
    AppendRelayHeaderToUser(out, targetId, innerWord, param_.m_Me.id);
    if (body && len > 0) out.WriteBytes(body, static_cast<std::size_t>(len));
    return SendToServer(out.Bytes());
}

int CNetHub::SendPeerToGroup(DWORD groupId, COMMAND_WORD innerWord, const BYTE* body, int len) {
    ByteWriter out;
    AppendRelayHeaderToGroup(out, groupId, innerWord, param_.m_Me.id);
    if (body && len > 0) out.WriteBytes(body, static_cast<std::size_t>(len));
    return SendToServer(out.Bytes());
}

int CNetHub::SendEnterClassroom(DWORD classroomId) {
    {
        std::lock_guard<std::mutex> guard(heldLock_);
        awaitingMembers_ = true;
        awaitingSince_ = clock_();
    }
    ByteWriter out;
    out.WriteU32(server_cmd::kWordEnterClassroom);
    out.WriteU32(classroomId);
    return SendToServer(out.Bytes());
}

int CNetHub::SendGroupRequest(BYTE command, DWORD groupId, const std::vector<DWORD>& ids) {
    ByteWriter out;
    out.WriteU32(MakeServerWord(command));
    out.WriteU32(groupId);
    out.WriteU32(static_cast<DWORD>(ids.size()));
    for (DWORD id : ids)
        out.WriteU32(id);
    return SendToServer(out.Bytes());
}

int CNetHub::SendOpenGroup(DWORD groupId, const std::vector<DWORD>& ids) {
    return SendGroupRequest(server_cmd::kOpenGroup, groupId, ids);
}

int CNetHub::SendAddGroupMembers(DWORD groupId, const std::vector<DWORD>& ids) {
    return SendGroupRequest(server_cmd::kAddGroupMembers, groupId, ids);
}

int CNetHub::SendRemoveGroupMembers(DWORD groupId, const std::vector<DWORD>& ids) {
    return SendGroupRequest(server_cmd::kRemoveGroupMembers, groupId, ids);
}

int CNetHub::SendCloseGroup(DWORD groupId) {
    ByteWriter out;
    out.WriteU32(server_cmd::kWordCloseGroup);
    out.WriteU32(groupId);
    return SendToServer(out.Bytes());
}

int CNetHub::SetUsersFlag(const std::vector<DWORD>& ids, DWORD flagBit, BYTE set) {
    ByteWriter out;
    out.WriteU32(server_cmd::kWordMemberFlags);
    out.WriteU32(flagBit);
    out.WriteU8(set);
    out.WriteU32(static_cast<DWORD>(ids.size()));
    for (DWORD id : ids)
        out.WriteU32(id);
    return SendToServer(out.Bytes());
}

int CNetHub::SetUserFlag(DWORD id, DWORD flagBit, BOOL set) {
    return SetUsersFlag({id}, flagBit, set ? 1 : 0);
}

int CNetHub::OpenSecondLink() {
    const HubSession s = Session();
    if (!secondLink_.Create(&CNetHub::OnSocketReceive, s.serverIp, s.serverTcpPort, s.proxyType,
                            s.proxyIp, s.proxyPort, s.proxyUser.c_str(), s.proxyPassword.c_str(),
                            0))
        return 0;
    ByteWriter out;
    out.WriteU32(MakeServerWord(server_cmd::kSecondLink));
    out.WriteU32(s.myId);
    const auto& bytes = out.Bytes();
    return secondLink_.Send(bytes.data(), static_cast<int>(bytes.size()), 1, 0, 1);
}

// ---- login and connection ----

bool CNetHub::IsConnecting() const {
    std::lock_guard<std::mutex> guard(loginLock_);
    return connectRunning_;
}

int CNetHub::LoginStatus() const {
    std::lock_guard<std::mutex> guard(loginLock_);
    return loginStatus_;
}

void CNetHub::SetUpdatePrompt(std::function<bool()> prompt) {
    updatePrompt_ = std::move(prompt);
}

void CNetHub::SetUpdaterStarter(std::function<bool()> starter) {
    updaterStarter_ = std::move(starter);
}

bool CNetHub::StartUpdater() {
    if (updaterStarter_) return updaterStarter_();
    DialogService::Current().MessageBox(nullptr, "The update program could not be started!",
                                        "Error", MB_OK | MB_ICONSTOP);
    return false;
}

void CNetHub::SetLoggedInHook(std::function<void()> hook) {
    loggedInHook_ = std::move(hook);
}

void CNetHub::ClearMyFlags() {
    param_.m_Me.flags = 0;
    SetLoggedIn(false);
}

void CNetHub::Connect(QObject* notify) {
    if (Session().loggedIn) Logout();
    StopConnectThread();
    {
        std::lock_guard<std::mutex> guard(loginLock_);
        notify_ = notify;
    }

    const CSysParam& p = param_;
    auto request = std::make_shared<ConnectRequest>();
    request->server = p.m_strServer;
    request->port = p.m_nServerListenPort;
    request->connectionType = static_cast<int>(p.m_Me.connectionType);
    request->proxyHost = p.m_strProxyServerIP;
    request->proxyPort = p.m_nProxyServerPort;
    request->proxyUser = p.m_strProxyUser;
    request->proxyPassword = p.m_strProxyPassword;
    request->netSendSpeed = p.m_nNetSendSpeed;
    LoginRequestFields& login = request->login;
    login.loginName = p.m_Me.loginName;
    login.password = p.m_Me.password;
    login.networkSpeed = static_cast<BYTE>(p.m_Me.networkSpeed);
    login.connectionType = static_cast<BYTE>(p.m_Me.connectionType);
    login.receiveProtocol = static_cast<BYTE>(p.m_Me.receiveProtocol);
    login.sendProtocol = static_cast<BYTE>(p.m_Me.sendProtocol);
    if (p.m_bHostStarted) login.hostField = p.m_szHostField;

    {
        std::lock_guard<std::mutex> guard(loginLock_);
        connectAborted_ = false;
        loginReleased_ = false;
        waitingForReply_ = false;
        probeServer_ = false;
        openSecondLink_ = false;
        connectRunning_ = true;
    }
    try {
        connectThread_ = std::thread(&CNetHub::ConnectThread, this, request);
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> guard(loginLock_);
        connectRunning_ = false;
        if (notify_)
            PostMessage(notify_, kLoginResultMessage,
                        (static_cast<WPARAM>(kResultCannotConnect) << 16) | 1, 0);
        notify_ = nullptr;
    }
}

void CNetHub::StopConnectThread() {
    if (!connectThread_.joinable()) return;
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(loginLock_);
    connectAborted_ = true;
    loginCv_.notify_all();
    while (connectRunning_ && std::chrono::steady_clock::now() - start < kStopLimit) {
        lock.unlock();
        // A connect in progress gives up at its next step; Create resets the abort, so the
        // nudge is repeated until the thread has seen its own flag.
        mainLink_.Disconnect();
        secondLink_.Disconnect();
        if (std::chrono::steady_clock::now() - start > kStopNudgeUdpAfter) udp_.Close();
        lock.lock();
        loginCv_.wait_for(lock, kStopStep, [this] { return !connectRunning_; });
    }
    lock.unlock();
    connectThread_.join();
}

void CNetHub::Disconnect() {
    {
        std::lock_guard<std::mutex> guard(loginLock_);
        notify_ = nullptr;
    }
    StopConnectThread();
    DropHeld();
    mainLink_.Close();
    udp_.Close();
    ClearMyFlags();
}

void CNetHub::ConnectThread(std::shared_ptr<ConnectRequest> request) {
    const ConnectRequest& r = *request;
    auto aborted = [this] {
        std::lock_guard<std::mutex> guard(loginLock_);
        return connectAborted_;
    };

    // A reconnect starts from closed sockets.
    mainLink_.Close();
    udp_.Close();
    udp_.Create(&CNetHub::OnUdpReceive, &CNetHub::OnUdpTest, 0, nullptr, r.connectionType,
                r.proxyHost.c_str(), NetPort(r.proxyPort), r.proxyUser.c_str(),
                r.proxyPassword.c_str(), 1);
    BOOL up = FALSE;
    if (!aborted())
        up = mainLink_.Create(&CNetHub::OnSocketReceive, r.server.c_str(), NetPort(r.port),
                              r.connectionType, r.proxyHost.c_str(), NetPort(r.proxyPort),
                              r.proxyUser.c_str(), r.proxyPassword.c_str(), 0);
    resolvedServerIp_.store(ResolveIpv4(r.server));
    udp_.SetSendSpeed(r.netSendSpeed);

    int result = kResultCannotConnect;
    bool reported = true;
    if (up && !aborted()) {
        LoginRequestFields fields = r.login;
        fields.localIp = CUDPSocket::LocalIPAddress();
        fields.localUdpPort = static_cast<WORD>(udp_.GetLocalPort());
        fields.hostId = GetAdapterAddress();
        requestLocalIp_.store(fields.localIp);
        std::vector<BYTE> message = BuildLoginRequest(fields);
        WipeString(fields.password);
        {
            std::lock_guard<std::mutex> guard(loginLock_);
            loginStatus_ = -1;
            loginReleased_ = false;
            waitingForReply_ = true;
        }
        mainLink_.Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
        WipeBytes(message);

        std::unique_lock<std::mutex> lock(loginLock_);
        loginCv_.wait(lock, [this] { return loginReleased_ || connectAborted_; });
        waitingForReply_ = false;
        if (connectAborted_) {
            reported = false;
        } else if (loginStatus_ >= 0) {
            result = LoginResultForStatus(static_cast<BYTE>(loginStatus_));
        }
        const bool probe = probeServer_;
        const bool secondLink = openSecondLink_;
        lock.unlock();
        if (result == kResultLoggedIn && reported) {
            // Blocking network steps of the login stay off the user-interface thread.
            if (probe && !aborted()) udp_.CallUser(0);
            if (secondLink && !aborted()) OpenSecondLink();
        }
    } else if (up) {
        reported = false;
    }
    if (aborted()) reported = false;
    if (result != kResultLoggedIn || !reported) {
        mainLink_.Close();
        udp_.Close();
    }

    std::lock_guard<std::mutex> guard(loginLock_);
    if (reported && notify_)
        PostMessage(notify_, kLoginResultMessage, (static_cast<WPARAM>(result) << 16) | 1, 0);
    notify_ = nullptr;
    connectRunning_ = false;
    loginCv_.notify_all();
}

void CNetHub::ReleaseLoginWait(bool aborted) {
    std::lock_guard<std::mutex> guard(loginLock_);
    if (aborted) connectAborted_ = true;
    loginReleased_ = true;
    loginCv_.notify_all();
}

void CNetHub::OnLoginReply(DWORD word, const BYTE* body, int len) {
    {
        // Only the reply to our own request counts; one arriving unasked changes nothing.
        std::lock_guard<std::mutex> guard(loginLock_);
        if (!waitingForReply_ || loginReleased_) return;
    }
    CSysParam& p = param_;
    BYTE status = WordSubCode(word);
    NoteServerAlive();
    std::optional<LoginReply> reply;
    if (status == server_cmd::kLoginOk) {
        reply = ParseLoginReply(word, body, len, p.m_bHostStarted);
        // A reply too short for its fields cannot log anyone in.
        if (!reply) status = 0xFF;
    }
    {
        std::lock_guard<std::mutex> guard(loginLock_);
        loginStatus_ = status;
    }
    if (status != server_cmd::kLoginOk) {
        p.m_Me.flags = 0;
        SetLoggedIn(false);
        ReleaseLoginWait(false);
        return;
    }
    p.m_Me.flags = kUserFlagLoggedIn;

    p.m_nServerUdpPort = reply->serverUdpPort;
    p.m_Me.role = reply->role;
    p.m_Me.id = reply->memberId;
    std::snprintf(p.m_Me.displayName, sizeof p.m_Me.displayName, "%s", reply->displayName.c_str());
    p.m_Me.publicAddress = reply->myIp;
    p.m_nServerCastPort = reply->screenUdpPort;
    p.m_dwServerIP = resolvedServerIp_.load();
    p.m_dwMyIP = requestLocalIp_.load();
    p.m_dwLastHeartbeat = NowMs();
    if (reply->heartbeatMs > 0) SetHeartbeatInterval(static_cast<int>(reply->heartbeatMs));
    if (reply->receiveProtocol && *reply->receiveProtocol < 3)
        p.m_Me.receiveProtocol = *reply->receiveProtocol;
    if (reply->sendProtocol && *reply->sendProtocol < 3) p.m_Me.sendProtocol = *reply->sendProtocol;
    if (reply->hostClassroom) p.m_nEnterClassroom = static_cast<int>(*reply->hostClassroom);
    // The host program that started this one hears that the login went through.
    if (p.m_bHostStarted) hostnotice::Post(p.m_hHostWnd, p.m_nHostMsg, hostnotice::kLoggedIn, 0);
    if (reply->packetSize > 0) CUDPSocket::SetPackSize(reply->packetSize);

    if (reply->latestVersion > p.m_nVersionID && reply->latestVersion < kNoVersionFrom) {
        bool update = reply->updateCompulsory;
        if (!update) {
            update = updatePrompt_ ? updatePrompt_()
                                   : DialogService::Current().MessageBox(
                                         nullptr,
                                         "There is a new version,would you like to update "
                                         "your system?",
                                         "Information", MB_YESNO | MB_ICONQUESTION) == IDYES;
        }
        // The program ends for the updater only once it runs; else the user was told and the
        // login goes on with this version.
        if (update && StartUpdater()) {
            {
                std::lock_guard<std::mutex> guard(loginLock_);
                loginStatus_ = 0xFF;  // the program ends: nothing to report as logged in
            }
            Logout();
            ReleaseLoginWait(false);
            QCoreApplication::exit(0);
            return;
        }
    }

    // The per-user profile of the login name (the skin layout is loaded by the shell).
    p.LoadUserProfile(AppPaths::ConfigDir(), p.m_Me.loginName, p.m_szProgramDir);
    PrepareAfterLogin();

    HubSession session = Session();
    session.myId = p.m_Me.id;
    session.myRole = p.m_Me.role;
    session.loggedIn = true;
    session.serverIp = p.m_dwServerIP;
    session.serverTcpPort = NetPort(p.m_nServerListenPort);
    session.serverUdpPort = reply->serverUdpPort;
    session.proxyType = static_cast<int>(p.m_Me.connectionType);
    session.proxyIp = ResolveIpv4(p.m_strProxyServerIP);
    session.proxyPort = NetPort(p.m_nProxyServerPort);
    session.proxyUser = p.m_strProxyUser;
    session.proxyPassword = p.m_strProxyPassword;
    session.relayToLan = p.m_bRelayActive.load();
    SetSession(session);

    // The UDP endpoint of the server is user 0; the probe runs when an address translation
    // may lie between us, and the second link when a protocol is TCP (both on the connect
    // thread, before it reports).
    CUDPSocket::Init(p.m_Me.id);
    USER_TABLE server{
        0, 0, p.m_dwServerIP, reply->serverUdpPort, p.m_dwServerIP, reply->serverUdpPort};
    udp_.AddUser(server);
    {
        std::lock_guard<std::mutex> guard(loginLock_);
        probeServer_ = p.m_dwMyIP != reply->myIp || p.m_Me.sendProtocol == 2;
        openSecondLink_ =
            p.m_Me.sendProtocol == kProtocolTcp || p.m_Me.receiveProtocol == kProtocolTcp;
    }
    if (loggedInHook_) loggedInHook_();
    ReleaseLoginWait(false);
}

void CNetHub::PrepareAfterLogin() {
    CSysParam& p = param_;
    const bool teacherSide = p.m_Me.role == kRoleTeacher || p.m_Me.role == kRoleAssistant;
    if (teacherSide && p.m_Me.connectionType == kConnectDirect) {
        if (!listener_.Create(&CNetHub::OnSocketReceive, NetPort(p.m_nListenPort), nullptr, 1, 1))
            listener_.Create(&CNetHub::OnSocketReceive, NetPort(p.m_nListenPort + 1), nullptr, 1,
                             1);
    }
    // The received-files folder: the configured one with the login name's file-safe form
    // below it, case kept. Taken from the settings once, so a reconnect does not nest it.
    if (receiveBase_.empty()) receiveBase_ = p.m_szReceiveDir;
    if (auto folder = SafeFolderUnder(receiveBase_, p.m_Me.loginName)) {
        std::error_code ec;
        std::filesystem::create_directories(*folder, ec);
        p.m_szReceiveDir = folder->string();
    }
}

void CNetHub::Logout() {
    CSysParam& p = param_;
    const DWORD myId = p.m_Me.id;
    // Leaving on purpose: the server closing the link after the logout is no lost connection.
    SetLoggedIn(false);
    if (p.m_Me.role == kRoleTeacher) {
        char params[server_cmd::kClassParameterSize] = {};
        p.FormatClassParams(params);
        ByteWriter out;
        out.WriteU32(server_cmd::kWordClassParameters);
        out.WriteU32(p.m_Classroom.id);
        out.WriteBytes(reinterpret_cast<const BYTE*>(params), sizeof params);
        SendToServer(out.Bytes());
    }
    ByteWriter out;
    out.WriteU32(server_cmd::kWordLogout);
    out.WriteU32(myId);
    SendToServer(out.Bytes());
    // Give the logout its chance to leave before the link closes.
    const auto until = std::chrono::steady_clock::now() + kLogoutDrain;
    while (mainLink_.IsConnected() && mainLink_.GetRemainSize() > 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(kLogoutDrainStep);
    CloseLinksAfterLogout();
    ClearMyFlags();
}

void CNetHub::CloseLinksAfterLogout() {
    DropHeldAndCloseServerLinks();
    secondLink_.Close();
    udp_.Close();
    classMulticast_.Close();
}
