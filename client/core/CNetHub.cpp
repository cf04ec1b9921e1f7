#include "CNetHub.h"

#include <cstring>
#include <span>

#include "ByteWriter.h"
#include "ProtocolHeaders.h"
#include "ServerCommands.h"
#include "TransportClock.h"

std::atomic<bool> g_bNetStopped{false};

namespace {

std::atomic<CNetHub*> g_hub{nullptr};

}  // namespace

CNetPacket::CNetPacket(const BYTE* message, DWORD messageLength)
    : length(messageLength), storage_(new BYTE[messageLength + kSlackBytes]()) {
    data = storage_.get();
    if (messageLength > 0) std::memcpy(data, message, messageLength);
}

CNetHub::CNetHub(QObject* parent) : QObject(parent), MessageTarget(this) {
    clock_ = [] { return bmnet::NowMs(); };
    lanRelay_ = [this](const BYTE* data, int len) {
        classMulticast_.Send(Session().multicastPort, data, len, 1, 1);
    };
    connect(&timer_, &QTimer::timeout, this, &CNetHub::OnTimer);
    g_hub.store(this);
}

CNetHub::~CNetHub() {
    CNetHub* self = this;
    g_hub.compare_exchange_strong(self, nullptr);
    timer_.stop();
    // The sockets close before the queue and the handlers they feed go away.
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
}

CNetHub* CNetHub::Instance() {
    return g_hub.load();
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
    frame_.store(frame);
    sink_.store(sink);
}

void CNetHub::SetServerCommandHandler(ServerCommandHandler handler) {
    serverHandler_ = std::move(handler);
}

void CNetHub::SetLanRelayForTesting(std::function<void(const BYTE*, int)> relay) {
    lanRelay_ = std::move(relay);
}

void CNetHub::SetClockForTesting(std::function<std::uint32_t()> clock) {
    clock_ = std::move(clock);
    lastAlive_.store(clock_());
}

void CNetHub::OnSocketReceive(BYTE* data, int len, void* context) {
    CNetHub* hub = Instance();
    if (!hub) return;
    const bool serverLink = context == &hub->mainLink_ || context == &hub->secondLink_;
    hub->OnReceive(data, len, context,
                   serverLink ? PacketSource::kServerLink : PacketSource::kOtherLink);
}

void CNetHub::OnUdpReceive(BYTE* data, int len, void* context) {
    if (CNetHub* hub = Instance()) hub->OnReceive(data, len, context, PacketSource::kUdp);
}

void CNetHub::OnMulticastReceive(BYTE* data, int len, void* context) {
    if (CNetHub* hub = Instance()) hub->OnReceive(data, len, context, PacketSource::kMulticast);
}

void CNetHub::OnReceive(BYTE* data, int len, void* context, PacketSource via) {
    if (g_bNetStopped.load()) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (!data) {
        OnSocketClosed(context);
        return;
    }
    if (len < 4) return;
    auto record = std::make_unique<CNetPacket>(data, static_cast<DWORD>(len));
    record->via = via;
    if (via == PacketSource::kUdp || via == PacketSource::kMulticast) {
        if (context) record->from = *static_cast<const sockaddr_in*>(context);
    } else {
        record->link = context;
    }

    const auto routed = RouteMessage(std::span<const BYTE>(record->data, record->length));
    if (!routed) return;
    const HubSession session = Session();
    if (session.relayToLan && routed->MayRelayToLan() && lanRelay_)
        lanRelay_(record->data, static_cast<int>(record->length));

    if (routed->IsImmediate() && HasMainFrame()) {
        Dispatch(record.get());
        return;
    }
    {
        std::lock_guard<std::mutex> queueGuard(queueLock_);
        queue_.push_back(std::move(record));
    }
    PostMessage(this, kDispatchMessage, 0, 0);
}

LRESULT CNetHub::OnWindowMessage(UINT message, WPARAM, LPARAM) {
    if (message == kDispatchMessage) DrainQueue();
    return 0;
}

void CNetHub::DrainQueue() {
    for (;;) {
        std::unique_ptr<CNetPacket> record;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (queue_.empty()) return;
            record = std::move(queue_.front());
            queue_.pop_front();
        }
        if (g_bNetStopped.load()) continue;
        Dispatch(record.get());
    }
}

void CNetHub::OnSocketClosed(void* context) {
    if (context == &mainLink_) {
        mainLink_.Close();
    } else if (context == &assistantLink_) {
        if (QObject* frame = frame_.load())
            SendMessage(frame, kDispatchMessage, server_cmd::kCastComputerReplace, 0);
    }
}

bool CNetHub::ServerMayHaveSent(const CNetPacket& record, BYTE command) const {
    switch (record.via) {
        case PacketSource::kServerLink:
            return true;
        case PacketSource::kUdp: {
            // Only the heartbeat answer travels by UDP, and only from the server's endpoint.
            const HubSession session = Session();
            return command == server_cmd::kHeartbeatAnswer &&
                   record.from.sin_addr.s_addr == session.serverIp &&
                   record.from.sin_port == static_cast<in_port_t>(session.serverUdpPort);
        }
        default:
            return false;
    }
}

void CNetHub::Dispatch(CNetPacket* record) {
    const auto routed = RouteMessage(std::span<const BYTE>(record->data, record->length));
    if (!routed) return;
    if (routed->IsServerCommand()) {
        // A server command is believed only as the server's own message, never inside a relay.
        if (routed->relayed || !ServerMayHaveSent(*record, routed->Command())) return;
        OnServerCommand(routed->routingWord, routed->body.data(),
                        static_cast<int>(routed->body.size()), record);
        return;
    }
    if (routed->IsPeerCommand())
        OnAppCommand(routed->routingWord, routed->body.data(),
                     static_cast<int>(routed->body.size()));
}

void CNetHub::OnServerCommand(DWORD word, const BYTE* body, int len, const CNetPacket* record) {
    if (WordCommand(word) == server_cmd::kHeartbeatAnswer) NoteServerAlive();
    if (serverHandler_) serverHandler_(word, body, len, record);
}

void CNetHub::OnAppCommand(DWORD word, const BYTE* body, int len) {
    PeerCommandSink* sink = sink_.load();
    if (!sink || len < 4) return;
    CNetPacket record;
    std::memcpy(&record.source, body, 4);
    record.data = const_cast<BYTE*>(body) + 4;
    record.length = static_cast<DWORD>(len - 4);
    const WPARAM wParam = (static_cast<WPARAM>(WordSubCode(word)) << 16) | WordCommand(word);
    if (IsImmediateClass(WordClass(word))) {
        sink->OnPeerCommand(wParam, &record);
    } else if (QObject* frame = frame_.load()) {
        SendMessage(frame, kPeerCommandMessage, wParam, reinterpret_cast<LPARAM>(&record));
    }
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
    const std::uint32_t silent = clock_() - lastAlive_.load();
    if (silent > static_cast<std::uint32_t>(kMissedHeartbeats) * heartbeatMs_) {
        OnServerCommand(server_cmd::kWordConnectionLost, nullptr, 0, nullptr);
    }
}

int CNetHub::SendToServer(const std::vector<BYTE>& message) {
    return mainLink_.Send(message.data(), static_cast<int>(message.size()), 1, 0, 1);
}

int CNetHub::SendEnterClassroom(DWORD classroomId) {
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
