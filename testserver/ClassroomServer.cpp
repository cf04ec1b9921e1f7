#include "ClassroomServer.h"

#include <arpa/inet.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ClassAnnouncer.h"
#include "FileProtocol.h"
#include "ServerProtocol.h"
#include "WireReader.h"
#include "WireWriter.h"
#include "transport/CClientSocket.h"
#include "transport/CListenSocket.h"
#include "transport/CUDPCastSocket.h"
#include "transport/TransportSettings.h"

using namespace qvserver;

namespace {

// The socket callbacks are plain functions: they find the one running server here.
std::atomic<ClassroomServer*> g_server{nullptr};

constexpr int kUdpRepeat = 1;
constexpr int kPacketize = 1;
constexpr int kForce = 1;
constexpr int kNoBandwidthCap = 0;
// Every cell of the server's sockets is its own allocation: the server never runs short of
// a pooled cell, and what a departed member held goes back to the system.
constexpr int kPrivateCells = 0;
constexpr int kSweepMs = 50;
// A refused link is closed once its reply has left, or after this long in any case.
constexpr int kRefusedLingerMs = 2000;
constexpr int kFrameHeaderBytes = 8;
constexpr int kLeastQueuedFrames = 64;
// A dropped member's queue is released by the listener's thread a little later.
constexpr int kTrimWindowMs = 1000;

bool IsLoopback(DWORD addressNet) {
    return (ntohl(addressNet) >> 24) == 127;
}

}  // namespace

ClassroomServer::ClassroomServer(ServerConfig config, Options options)
    : config_(std::move(config)), options_(std::move(options)) {
    for (const auto& c : config_.classrooms) {
        Classroom room;
        room.config = c;
        room.classParams.assign(kClassParamBytes, 0);
        std::memcpy(room.classParams.data(), c.classParams.data(),
                    std::min(c.classParams.size(), kClassParamBytes - 1));
        room.notice = c.notice.substr(0, WireWriter::CutLength(c.notice, kMaxNoticeBytes));
        classrooms_.emplace(c.id, std::move(room));
    }
}

ClassroomServer::~ClassroomServer() {
    Stop();
}

bool ClassroomServer::Start(std::string* error) {
    in_addr bind{};
    if (inet_pton(AF_INET, options_.bindIp.c_str(), &bind) != 1) {
        *error = "bad bind address " + options_.bindIp;
        return false;
    }
    bindAddress_ = bind.s_addr;
    ClassroomServer* expected = nullptr;
    if (!g_server.compare_exchange_strong(expected, this)) {
        *error = "a server already runs in this process";
        return false;
    }
    bmnet::SetPacketSize(options_.packetSize);
    options_.packetSize = bmnet::PacketSize();
    // Own id 0 makes the UDP socket the probe reflector.
    CUDPSocket::Init(0);

    udp_ = std::make_unique<CUDPCastSocket>();
    udp_->SetBindIP(options_.bindIp.c_str());
    if (!udp_->Create(&ClassroomServer::OnUdpMessage, &ClassroomServer::OnProbe, 0, nullptr,
                      CUDPSocket::kModeDirect, "", 0, "", "", kPrivateCells)) {
        *error = "cannot open the UDP socket";
        Stop();
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(udpLock_);
        udpStop_ = false;
    }
    udpSenders_.emplace_back(&ClassroomServer::ClassSender, this);
    for (int i = 0; i < kMediaSenders; ++i)
        udpSenders_.emplace_back(&ClassroomServer::MediaSender, this);
    listener_ = std::make_unique<CListenSocket>();
    if (!listener_->SetBindIP(options_.bindIp.c_str())) {
        *error = "not an IPv4 address: " + options_.bindIp;
        Stop();
        return false;
    }
    if (!listener_->Create(&ClassroomServer::OnTcpMessage,
                           htons(static_cast<uint16_t>(options_.tcpPort)), nullptr, 1,
                           kPrivateCells)) {
        *error = "cannot listen on TCP port " + std::to_string(options_.tcpPort);
        Stop();
        return false;
    }
    const long long queueBytes = static_cast<long long>(options_.sendQueueKb) * 1024;
    maxQueuedFrames_ = static_cast<int>(std::max<long long>(
        kLeastQueuedFrames, queueBytes / (options_.packetSize + kFrameHeaderBytes)));
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = true;
    }
    {
        std::lock_guard<std::mutex> guard(sweepLock_);
        sweepStop_ = false;
    }
    sweeper_ = std::thread(&ClassroomServer::Housekeeping, this);
    if (options_.http) {
        web_ = std::make_unique<CourseWebServer>();
        if (!web_->Start(options_.bindIp, error)) {
            Stop();
            return false;
        }
    }
    if (!options_.announceGroup.empty()) {
        announcer_ = std::make_unique<ClassAnnouncer>();
        if (!announcer_->Start(config_, options_.announceGroup, options_.announcePort,
                               options_.announceMs, error)) {
            Stop();
            return false;
        }
    }
    return true;
}

void ClassroomServer::Stop() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        running_ = false;
    }
    {
        std::lock_guard<std::mutex> guard(sweepLock_);
        sweepStop_ = true;
    }
    sweepWake_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    if (web_) web_->Stop();
    if (announcer_) announcer_->Stop();
    // Closing joins the socket threads, which may be waiting for the lock: not held here.
    if (listener_) listener_->Close();
    // No relay is queued once the listener and the UDP socket's threads are gone.
    StopUdpSenders();
    if (udp_) udp_->Close();
    {
        std::lock_guard<std::mutex> guard(lock_);
        members_.clear();
        mainLinks_.clear();
        secondLinks_.clear();
        videoLinks_.clear();
        mediaLinks_.clear();
        pending_.clear();
        closing_.clear();
        slowReaders_.clear();
    }
    ClassroomServer* self = this;
    g_server.compare_exchange_strong(self, nullptr);
}

UINT ClassroomServer::TcpPort() const {
    return listener_ ? ntohs(static_cast<uint16_t>(listener_->GetPort())) : 0;
}

UINT ClassroomServer::UdpPort() const {
    return udp_ ? ntohs(static_cast<uint16_t>(udp_->GetLocalPort())) : 0;
}

// ---- socket callbacks ----

void ClassroomServer::OnTcpMessage(BYTE* data, int length, void* context) {
    ClassroomServer* server = g_server.load();
    auto* link = static_cast<CClientSocket*>(context);
    if (!server || !link) return;
    if (!data) {
        server->LinkLost(link);
        return;
    }
    server->HandleTcp(link, data, length);
}

void ClassroomServer::OnUdpMessage(BYTE* data, int length, void* context) {
    ClassroomServer* server = g_server.load();
    if (!server || !data || !context) return;
    server->HandleUdp(*static_cast<const sockaddr_in*>(context), data, length);
}

void ClassroomServer::OnProbe(DWORD userId, DWORD ipv4Address, UINT port) {
    ClassroomServer* server = g_server.load();
    if (server) server->HandleProbe(userId, ipv4Address, port);
}

// ---- TCP ----

void ClassroomServer::HandleTcp(CClientSocket* link, const BYTE* data, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    HandleTcpLocked(link, data, length);
    LogOutSlowReaders();
}

void ClassroomServer::HandleTcpLocked(CClientSocket* link, const BYTE* data, int length) {
    if (!PeerAllowed(link->GetPeerAddress())) {
        Drop("link from outside the bind address");
        link->CloseSocketHandle();
        return;
    }
    if (closing_.count(link)) return Drop("message on a refused link");
    WireReader r(data, static_cast<std::size_t>(std::max(length, 0)));
    DWORD word = 0;
    if (!r.U32(&word)) return Drop("shorter than a header word");
    if (WordVersion(word) != kProtocolVersion) return Drop("wrong version byte");
    const DWORD kind = WordKind(word);
    if (videoLinks_.count(link)) return VideoLinkFrame(link, data, length);
    Member* m = MemberOfLink(link);
    if (!m) {
        // A link that never logged in may carry one member's camera video or his other
        // media relays (screen data); its first relay says which.
        if ((kind == kKindRelayGroup || kind == kKindRelayOne) && !mediaLinks_.count(link)) {
            WireReader inner(data, static_cast<std::size_t>(length));
            DWORD innerWord = 0;
            if (inner.Skip(3 * kWordBytes) && inner.U32(&innerWord) &&
                WordKind(innerWord) == kKindPeer && WordCommand(innerWord) == kCmdPeerVideoFrame)
                return VideoLinkFrame(link, data, length);
        }
        if (kind == kKindServer &&
            (WordCommand(word) == kCmdLogin || WordCommand(word) == kCmdHostLogin))
            return Login(link, word, data, length);
        if (kind == kKindServer && WordCommand(word) == kCmdSecondLink)
            return RegisterSecondLink(link, data, length);
        if (kind == kKindRelayOne || kind == kKindRelayGroup) return MediaRelay(link, data, length);
        return Drop("command from a link that has not logged in");
    }
    switch (kind) {
        case kKindServer:
            return ServerCommand(*m, link, word, data, length);
        case kKindRelayOne:
        case kKindRelayGroup:
            return Relay(*m, data, length);
        default:
            return Drop("kind the server does not take");
    }
}

void ClassroomServer::LinkLost(CClientSocket* link) {
    std::lock_guard<std::mutex> guard(lock_);
    pending_.erase(link);
    closing_.erase(link);
    if (videoLinks_.erase(link) || mediaLinks_.erase(link)) return;
    if (auto it = secondLinks_.find(link); it != secondLinks_.end()) {
        if (Member* m = FindMember(it->second)) m->secondLink = nullptr;
        secondLinks_.erase(it);
        return;
    }
    if (Member* m = MemberOfLink(link)) Logout(*m);
    LogOutSlowReaders();
}

void ClassroomServer::Login(CClientSocket* link, DWORD word, const BYTE* data, int length) {
    if (mainLinks_.count(link) || secondLinks_.count(link)) return Drop("second login on a link");
    const bool hostLogin = WordCommand(word) == kCmdHostLogin;
    WireReader r(data, static_cast<std::size_t>(length));
    std::string login, password, hostField;
    BYTE speed = 0, typeAndReceive = 0, versionByte = 0, sendProtocol = 0;
    DWORD localIp = 0, hostId = 0;
    UINT localPort = 0;
    if (!r.Skip(kWordBytes) || !r.Text(kNameBytes, &login) || !r.Text(kNameBytes, &password) ||
        !r.U8(&speed) || !r.U8(&typeAndReceive) || !r.NetAddress(&localIp) ||
        !r.NetPort(&localPort) || !r.U8(&versionByte) || !r.U32(&hostId) || !r.U8(&sendProtocol))
        return Drop("short login request");
    if (hostLogin && !r.Text(kHostFieldBytes, &hostField)) return Drop("short host login request");

    const AccountConfig* account = config_.FindAccount(login);
    DWORD status = kLoginOk;
    if (versionByte != config_.loginVersionByte)
        status = kLoginVersion;
    else if (!account)
        status = kLoginNoSuchUser;
    else if (account->password != password)
        status = kLoginBadPassword;
    else if (account->disabled)
        status = kLoginDisabled;
    else if (account->hostId != 0 && account->hostId != hostId)
        status = kLoginHostId;
    else if (members_.count(account->id))
        status = kLoginAlreadyIn;
    else if (static_cast<int>(members_.size()) >= config_.maxUsers)
        status = kLoginUserLimit;

    if (status != kLoginOk) {
        WireWriter reply;
        reply.U32(MakeWord(kKindServer, kCmdLoginReply, status));
        SendTcp(link, reply.Data());
        // A refused link has nothing more to do here: it goes once the reply is out.
        closing_.emplace(link, Clock::now());
        return;
    }

    Member m;
    m.id = account->id;
    m.account = account;
    m.role = account->role;
    m.flags = kFlagLoggedIn;
    m.speed = speed;
    m.connectionType = typeAndReceive >> 4;
    m.receiveProtocol = typeAndReceive & 0xF;
    m.sendProtocol = sendProtocol;
    if (account->forcedReceiveProtocol >= 0 && account->forcedReceiveProtocol < 3)
        m.receiveProtocol = static_cast<DWORD>(account->forcedReceiveProtocol);
    if (account->forcedSendProtocol >= 0 && account->forcedSendProtocol < 3)
        m.sendProtocol = static_cast<DWORD>(account->forcedSendProtocol);
    m.privateIp = localIp;
    m.privatePort = localPort;
    m.linkIp = link->GetPeerAddress();
    m.score = account->score;
    m.mainLink = link;
    // A member that reports its UDP port from the address its link comes from sends from
    // there; otherwise the endpoint is learned from its probe or first UDP heartbeat.
    if (localPort != 0 && localIp == m.linkIp) {
        m.udpKnown = true;
        m.udpIp = localIp;
        m.udpPort = localPort;
    }

    const UINT udpPortNet = udp_->GetLocalPort();
    const UINT screenPortNet = config_.screenUdpPort > 0
                                   ? htons(static_cast<uint16_t>(config_.screenUdpPort))
                                   : udpPortNet;
    WireWriter reply;
    reply.U32(MakeWord(kKindServer, kCmdLoginReply, kLoginOk))
        .NetPort(udpPortNet)
        .U8(static_cast<BYTE>(m.role))
        .U32(m.id)
        .Text(account->displayName, kNameBytes)
        .NetAddress(m.linkIp)
        .NetPort(screenPortNet)
        .U32(static_cast<DWORD>(options_.heartbeatMs))
        .U16(static_cast<WORD>(options_.packetSize))
        .U16(static_cast<WORD>(config_.latestVersion))
        .U8(config_.compulsoryUpdate ? 1 : 0);
    // The protocol bytes go out when the account forces one, and always before the host
    // program's classroom, whose place depends on them being there. 3 leaves a choice alone.
    const bool forced = account->forcedReceiveProtocol >= 0 || account->forcedSendProtocol >= 0;
    if (forced || hostLogin) {
        reply.U8(account->forcedReceiveProtocol >= 0 && account->forcedReceiveProtocol < 3
                     ? static_cast<BYTE>(account->forcedReceiveProtocol)
                     : 3);
        reply.U8(account->forcedSendProtocol >= 0 && account->forcedSendProtocol < 3
                     ? static_cast<BYTE>(account->forcedSendProtocol)
                     : 3);
    }
    if (hostLogin) {
        DWORD classroom = classrooms_.begin()->first;
        const DWORD named = static_cast<DWORD>(std::strtoul(hostField.c_str(), nullptr, 10));
        if (classrooms_.count(named)) classroom = named;
        reply.U32(classroom);
    }
    members_[m.id] = m;
    mainLinks_[link] = m.id;
    pending_.erase(link);
    SendTcp(link, reply.Data());
    if (options_.classListDelayMs > 0)
        delayedLists_[link] = Clock::now() + std::chrono::milliseconds(options_.classListDelayMs);
    else
        SendClassroomList(link);
    if (options_.verbose) std::fprintf(stderr, "login %s id %u\n", login.c_str(), m.id);
}

void ClassroomServer::SendClassroomList(CClientSocket* link) {
    WireWriter list;
    list.U32(MakeWord(kKindServer, kCmdClassroomList, 0));
    list.U32(static_cast<DWORD>(classrooms_.size()));
    for (auto& [id, room] : classrooms_)
        list.Bytes(ClassroomRecord(room).data(), kClassroomRecordBytes);
    SendTcp(link, list.Data());
}

// Under the server lock: the held-back lists that are due go to links still logged in.
void ClassroomServer::SendDelayedLists(Clock::time_point now) {
    for (auto it = delayedLists_.begin(); it != delayedLists_.end();) {
        if (!mainLinks_.count(it->first)) {
            it = delayedLists_.erase(it);
        } else if (now >= it->second) {
            SendClassroomList(it->first);
            it = delayedLists_.erase(it);
        } else {
            ++it;
        }
    }
}

void ClassroomServer::MediaRelay(CClientSocket* link, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD id = 0;
    if (!r.Skip(2 * kWordBytes) || !r.U32(&id)) return Drop("short relay on a media link");
    auto known = mediaLinks_.find(link);
    if (known != mediaLinks_.end() && known->second != id)
        return Drop("media link naming another member");
    Member* m = FindMember(id);
    // A media link speaks for the member whose computer it comes from, and only relays.
    if (!m || link->GetPeerAddress() != m->linkIp) return Drop("media link of a stranger");
    if (known == mediaLinks_.end()) {
        mediaLinks_[link] = id;
        pending_.erase(link);
    }
    Relay(*m, data, length);
}

void ClassroomServer::RegisterSecondLink(CClientSocket* link, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD id = 0;
    if (!r.Skip(kWordBytes) || !r.U32(&id)) return Drop("short second-link request");
    Member* m = FindMember(id);
    // The second link must come from the computer of the member it claims to be.
    if (!m || link->GetPeerAddress() != m->linkIp || m->mainLink == link)
        return Drop("second link for an unknown member");
    if (m->secondLink) secondLinks_.erase(m->secondLink);
    m->secondLink = link;
    secondLinks_[link] = id;
    pending_.erase(link);
}

// A link that never logged in carries camera video: the first relayed video frame names its
// member, who must be logged in from the same address; afterwards the link carries only that
// member's video frames.
void ClassroomServer::VideoLinkFrame(CClientSocket* link, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD word = 0, target = 0, sender = 0, inner = 0;
    if (!r.U32(&word) || !r.U32(&target) || !r.U32(&sender) || !r.U32(&inner))
        return Drop("short message on a video link");
    if (WordKind(inner) != kKindPeer || WordCommand(inner) != kCmdPeerVideoFrame)
        return Drop("a video link carries video frames only");
    auto it = videoLinks_.find(link);
    if (it == videoLinks_.end()) {
        Member* m = FindMember(sender);
        if (!m || m->mainLink == link || link->GetPeerAddress() != m->linkIp)
            return Drop("video link for an unknown member");
        it = videoLinks_.emplace(link, sender).first;
        pending_.erase(link);
    }
    Member* m = FindMember(it->second);
    if (!m) return Drop("video link of a member who left");
    Relay(*m, data, length);
}

void ClassroomServer::ServerCommand(Member& m, CClientSocket* link, DWORD word, const BYTE* data,
                                    int length) {
    const DWORD command = WordCommand(word);
    WireReader r(data, static_cast<std::size_t>(length));
    r.Skip(kWordBytes);
    DWORD value = 0;
    switch (command) {
        case kCmdLogout:
            if (!r.U32(&value) || value != m.id) return Drop("logout for another id");
            return Logout(m);
        case kCmdEnter:
            if (!r.U32(&value)) return Drop("short entry request");
            return Enter(m, value);
        case kCmdOpenGroup:
        case kCmdCloseGroup:
        case kCmdAddToGroup:
        case kCmdRemoveFromGroup:
            return Groups(m, command, data, length);
        case kCmdHeartbeat: {
            if (!r.U32(&value) || value != m.id) return Drop("heartbeat for another id");
            WireWriter answer;
            answer.U32(MakeWord(kKindServer, kCmdHeartbeatAnswer, 0));
            SendTcp(link, answer.Data());
            return;
        }
        case kCmdFlags:
            return Flags(m, data, length);
        case kCmdFeature:
            return Feature(m, data, length);
        case kCmdKick:
            return Kick(m, WordSubCode(word), data, length);
        case kCmdClassParams:
            return ClassParams(m, data, length);
        case kCmdNotice:
            return Notice(m, data, length);
        case kCmdFile:
            return Files(m, word, data, length);
        default:
            return Drop("server command the test server does not handle");
    }
}

// ---- UDP ----

void ClassroomServer::HandleUdp(const sockaddr_in& from, const BYTE* data, int length) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    HandleUdpLocked(from, data, length);
    LogOutSlowReaders();
}

void ClassroomServer::HandleUdpLocked(const sockaddr_in& from, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(std::max(length, 0)));
    DWORD word = 0, id = 0;
    if (!r.U32(&word)) return Drop("UDP message shorter than a header word");
    if (WordVersion(word) != kProtocolVersion) return Drop("UDP message with a wrong version");
    const DWORD kind = WordKind(word);
    if (kind == kKindServer && WordCommand(word) == kCmdHeartbeat) {
        if (!r.U32(&id)) return Drop("short UDP heartbeat");
        Member* m = FindMember(id);
        if (!m || from.sin_addr.s_addr != m->linkIp) return Drop("UDP heartbeat of a stranger");
        // Another program on the member's computer is not the member: once known, the
        // endpoint is the address and the port.
        if (m->udpKnown && (from.sin_addr.s_addr != m->udpIp || from.sin_port != m->udpPort))
            return Drop("UDP heartbeat from another port of the member's address");
        LearnUdpAddress(*m, from.sin_addr.s_addr, from.sin_port);
        WireWriter answer;
        answer.U32(MakeWord(kKindServer, kCmdHeartbeatAnswer, 0));
        SendUdp(from.sin_addr.s_addr, from.sin_port, answer.Data());
        return;
    }
    if (kind != kKindRelayOne && kind != kKindRelayGroup) return Drop("UDP message of no use");
    if (!r.Skip(4) || !r.U32(&id)) return Drop("short UDP relay");
    Member* m = FindMember(id);
    if (!m) return Drop("UDP relay from an unknown member");
    // A UDP sender is only who its endpoint says, and relays never teach the endpoint.
    if (!m->udpKnown) return Drop("UDP relay before the member's endpoint is known");
    if (from.sin_addr.s_addr != m->udpIp || from.sin_port != m->udpPort)
        return Drop("UDP relay from another endpoint");
    Relay(*m, data, length);
}

void ClassroomServer::HandleProbe(DWORD id, DWORD ip, UINT port) {
    std::lock_guard<std::mutex> guard(lock_);
    if (!running_) return;
    Member* m = FindMember(id);
    // A probe teaches an endpoint not known yet; it never moves a known one.
    if (m && ip == m->linkIp && !m->udpKnown) LearnUdpAddress(*m, ip, port);
    LogOutSlowReaders();
}

void ClassroomServer::LearnUdpAddress(Member& m, DWORD ip, UINT port) {
    if (m.udpKnown && m.udpIp == ip && m.udpPort == port) return;
    m.udpKnown = true;
    m.udpIp = ip;
    m.udpPort = port;
    if (m.classroom == 0) return;
    WireWriter notice;
    notice.U32(MakeWord(kKindServer, kCmdPublicAddress, 0)).U32(m.id).NetAddress(ip).NetPort(port);
    SendToClassroom(m.classroom, notice.Data(), m.id);
}

// ---- relay ----

void ClassroomServer::Relay(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD word = 0, target = 0, sender = 0, inner = 0, senderAgain = 0;
    if (!r.U32(&word) || !r.U32(&target) || !r.U32(&sender) || !r.U32(&inner) ||
        !r.U32(&senderAgain))
        return Drop("shorter than a relay header");
    if (sender != m.id || senderAgain != m.id) return Drop("relay with a forged sender");
    if (WordVersion(inner) != kProtocolVersion ||
        (WordKind(inner) != kKindPeer && WordKind(inner) != kKindServer))
        return Drop("relay carrying an unknown inner kind");
    if (m.classroom == 0) return Drop("relay from outside a classroom");
    std::vector<const Member*> to;
    if (WordKind(word) == kKindRelayOne) {
        const Member* t = FindMember(target);
        if (t && t->id != m.id && t->classroom == m.classroom) to.push_back(t);
    } else if (target == kWholeClassGroup) {
        for (Member* t : MembersIn(m.classroom))
            if (t->id != m.id) to.push_back(t);
    } else {
        Classroom* room = FindClassroom(m.classroom);
        auto g = room->groups.find(target);
        if (g != room->groups.end())
            for (DWORD id : g->second) {
                const Member* t = FindMember(id);
                if (t && t->id != m.id && t->classroom == m.classroom) to.push_back(t);
            }
    }
    // Class traffic also goes to the classroom's group, where course players watch.
    if (announcer_ && ClassAnnouncer::IsClassTraffic(word, inner))
        announcer_->Cast(m.classroom, data, length);
    if (to.empty()) return Drop("relay with nobody to reach");
    // Members that receive over TCP get relayed data on their second link when they have
    // one; UDP and multicast receivers get it over UDP once their endpoint is known.
    std::vector<CClientSocket*> links;
    links.reserve(to.size());
    std::shared_ptr<const Bytes> copy;
    for (const Member* t : to) {
        if (t->receiveProtocol != kProtocolTcp && t->udpKnown) {
            if (!copy) copy = std::make_shared<const Bytes>(data, data + length);
            QueueUdpRelay(t->udpIp, t->udpPort, inner, copy);
        } else {
            links.push_back(t->secondLink ? t->secondLink : t->mainLink);
        }
    }
    SendTcp(std::move(links), data, length, RelayStream(sender, inner));
}

// Each member's relays of one group of commands from one sender are one stream on a link:
// they keep their order, while a chat line or a class command of another stream is not held
// behind a screen frame queued before it. A media broadcast's notices share its data's group,
// so the stop notice never overtakes the frames or pictures sent before it. The server's own
// messages are stream 0.
unsigned ClassroomServer::RelayStream(DWORD sender, DWORD inner) {
    std::uint32_t h = sender * 0x9E3779B1u ^ RelayGroup(inner) * 0x85EBCA77u;
    h ^= h >> 15;
    const unsigned stream = h & CListenSocket::kMaxStream;
    return stream == 0 ? 1 : stream;
}

// The inner command's kind and code (bits 8-19), with the commands of one media broadcast
// folded onto its data command: the screen (frames 5, cursor 7, start/stop notice 10,
// annotations 28), the video (pictures 2, cast notice 8) and the media-file broadcast
// (notices 18, stream and control 19).
DWORD ClassroomServer::RelayGroup(DWORD inner) {
    const DWORD code = (inner >> 8) & 0xFFFu;
    if (WordKind(inner) != kKindPeer) return code;
    const DWORD peer = kKindPeer << 8;
    switch (code & 0xFFu) {
        case 7:
        case 10:
        case 28:
            return peer | 5;
        case 8:
            return peer | 2;
        case 18:
            return peer | 19;
        default:
            return code;
    }
}

// ---- classrooms ----

void ClassroomServer::Enter(Member& m, DWORD classroomId) {
    Classroom* room = FindClassroom(classroomId);
    if (!room) return Drop("entry to an unknown classroom");
    const bool already = m.classroom == classroomId;
    if (!already && m.account) {
        const auto kicked = room->kickedUntil.find(m.account->login);
        if (kicked != room->kickedUntil.end()) {
            const auto now = Clock::now();
            if (now < kicked->second) {
                // Refused as a kick-out is told: the seconds still to wait.
                const auto left =
                    std::chrono::ceil<std::chrono::seconds>(kicked->second - now).count();
                WireWriter refused;
                refused.U32(MakeWord(kKindServer, kCmdEnterReply, 0))
                    .U32(static_cast<DWORD>(std::max<long long>(left, 1)));
                SendTcp(m.mainLink, refused.Data());
                if (options_.verbose)
                    std::fprintf(stderr, "entry refused id %u classroom %u\n", m.id, classroomId);
                return;
            }
            room->kickedUntil.erase(kicked);
        }
    }
    if (!already) {
        if (room->config.capacity > 0 && MembersIn(classroomId).size() >= room->config.capacity)
            return Drop("classroom full");
        if (m.classroom != 0) LeaveClassroom(m);
        m.classroom = classroomId;
        m.flags |= kFlagInClassroom;
    }
    WireWriter reply;
    reply.U32(MakeWord(kKindServer, kCmdEnterReply, 1))
        .U32(classroomId)
        .NetAddress(room->config.multicastGroup)
        .NetPort(room->config.multicastPort);
    if (IsClassTeacher(m, *room)) reply.Bytes(room->classParams.data(), kClassParamBytes);
    // With the course folders served here, the course address names this server's HTTP port.
    const std::string course = web_ && room->config.course.find("http://") == std::string::npos
                                   ? web_->CourseAddress(room->config.course)
                                   : room->config.course;
    const std::size_t courseBytes = WireWriter::CutLength(course, 255);
    reply.U32(static_cast<DWORD>(room->config.bandwidthKbps))
        .U16(static_cast<WORD>(courseBytes))
        .Bytes(course.data(), courseBytes)
        .U16(static_cast<WORD>(room->notice.size()))
        .Bytes(room->notice.data(), room->notice.size());
    SendTcp(m.mainLink, reply.Data());

    const std::vector<Member*> present = MembersIn(classroomId);
    WireWriter list;
    list.U32(MakeWord(kKindServer, kCmdMemberList, 0))
        .U32(0)
        .U32(static_cast<DWORD>(present.size()));
    for (const Member* p : present)
        list.Bytes(MemberRecord(*p).data(), kMemberRecordBytes);
    SendTcp(m.mainLink, list.Data());
    if (options_.verbose) std::fprintf(stderr, "enter id %u classroom %u\n", m.id, classroomId);
    if (already) return;

    WireWriter joined;
    joined.U32(MakeWord(kKindServer, kCmdEnter, 0))
        .Bytes(MemberRecord(m).data(), kMemberRecordBytes);
    SendToClassroom(classroomId, joined.Data(), m.id);
    AnnounceClassroom(*room);
}

void ClassroomServer::AnnounceClassroom(const Classroom& room) {
    WireWriter changed;
    changed.U32(MakeWord(kKindServer, kCmdClassroomChanged, 0))
        .Bytes(ClassroomRecord(room).data(), kClassroomRecordBytes);
    SendToLoggedIn(changed.Data());
}

void ClassroomServer::LeaveClassroom(Member& m) {
    const DWORD classroomId = m.classroom;
    Classroom* room = FindClassroom(classroomId);
    m.classroom = 0;
    m.flags &= ~kFlagInClassroom;
    if (!room) return;
    for (auto& [id, group] : room->groups)
        group.erase(m.id);
    WireWriter left;
    left.U32(MakeWord(kKindServer, kCmdMemberLeft, 0)).U32(m.id);
    SendToClassroom(classroomId, left.Data(), m.id);
    AnnounceClassroom(*room);
}

void ClassroomServer::Logout(Member& m) {
    const DWORD id = m.id;
    if (m.classroom != 0) LeaveClassroom(m);
    mainLinks_.erase(m.mainLink);
    if (m.secondLink) secondLinks_.erase(m.secondLink);
    std::erase_if(videoLinks_, [id](const auto& entry) { return entry.second == id; });
    for (auto it = mediaLinks_.begin(); it != mediaLinks_.end();)
        it = it->second == id ? mediaLinks_.erase(it) : std::next(it);
    members_.erase(id);
    if (options_.verbose) std::fprintf(stderr, "logout id %u\n", id);
}

void ClassroomServer::Groups(Member& m, DWORD command, const BYTE* data, int length) {
    Classroom* room = FindClassroom(m.classroom);
    if (!room) return Drop("group command from outside a classroom");
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD group = 0, n = 0;
    if (!r.Skip(kWordBytes) || !r.U32(&group)) return Drop("short group command");
    if (group == kWholeClassGroup) return Drop("the whole class is not a group to change");
    if (command == kCmdCloseGroup) {
        room->groups.erase(group);
        return;
    }
    if (!r.U32(&n) || n > r.Remaining() / 4) return Drop("group count larger than the message");
    std::set<DWORD> ids;
    for (DWORD k = 0; k < n; ++k) {
        DWORD id = 0;
        r.U32(&id);
        const Member* t = FindMember(id);
        if (t && t->classroom == m.classroom) ids.insert(id);
    }
    if (command == kCmdOpenGroup) {
        room->groups[group] = std::move(ids);
    } else if (command == kCmdAddToGroup) {
        room->groups[group].insert(ids.begin(), ids.end());
    } else {
        auto g = room->groups.find(group);
        if (g == room->groups.end()) return;
        for (DWORD id : ids)
            g->second.erase(id);
    }
}

std::vector<DWORD> ClassroomServer::ForListedMembers(WireReader& r, DWORD n, const Member& m,
                                                     const std::function<bool(Member&)>& change) {
    std::vector<DWORD> ids;
    for (DWORD k = 0; k < n; ++k) {
        DWORD id = 0;
        r.U32(&id);
        Member* t = FindMember(id);
        if (!t || t->classroom != m.classroom) continue;
        if (change(*t)) ids.push_back(id);
    }
    return ids;
}

void ClassroomServer::Flags(Member& m, const BYTE* data, int length) {
    if (m.classroom == 0) return Drop("flags from outside a classroom");
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD bit = 0, n = 0;
    BYTE set = 0;
    if (!r.Skip(kWordBytes) || !r.U32(&bit) || !r.U8(&set) || !r.U32(&n) || n > r.Remaining() / 4)
        return Drop("flag change with a bad count");
    // Only the teacher side changes other members' flags; anyone changes its own.
    const std::vector<DWORD> ids = ForListedMembers(r, n, m, [&](Member& t) {
        if (t.id != m.id && !IsTeacherSide(m)) return false;
        t.flags = set ? (t.flags | bit) : (t.flags & ~bit);
        return true;
    });
    if (ids.empty()) return Drop("flag change for nobody");
    WireWriter out;
    out.U32(MakeWord(kKindServer, kCmdFlags, 0))
        .U32(bit)
        .U8(set)
        .U32(static_cast<DWORD>(ids.size()));
    for (DWORD id : ids)
        out.U32(id);
    SendToClassroom(m.classroom, out.Data(), 0);
}

void ClassroomServer::Feature(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    BYTE operation = 0;
    if (!r.Skip(kWordBytes) || !r.U8(&operation)) return Drop("short feature command");
    if (operation == kFeaturePassword) {
        DWORD one = 0, id = 0;
        std::string login, display, password;
        if (static_cast<std::size_t>(length) < kPasswordChangeBytes || !r.U32(&one) ||
            !r.U32(&id) || !r.Text(kNameBytes, &login) || !r.Text(kNameBytes, &display) ||
            !r.Text(kNameBytes, &password))
            return Drop("short password change");
        if (id != m.id) return Drop("password change for another member");
        for (auto& account : config_.accounts)
            if (account.id == m.id) account.password = password;
        return;
    }
    if (operation == kFeatureScore) {
        DWORD classroom = 0, delta = 0, n = 0;
        if (!r.U32(&classroom) || !r.U32(&delta) || !r.U32(&n) || n > r.Remaining() / 4)
            return Drop("score change with a bad count");
        if (!IsTeacherSide(m) || m.classroom == 0) return Drop("score change from a student");
        const auto change = static_cast<std::int32_t>(delta);
        const std::vector<DWORD> ids = ForListedMembers(r, n, m, [change](Member& t) {
            const std::int64_t score = static_cast<std::int64_t>(t.score) + change;
            t.score = static_cast<DWORD>(std::clamp<std::int64_t>(score, 0, 0xFFFFFFFF));
            return true;
        });
        if (ids.empty()) return Drop("score change for nobody");
        WireWriter out;
        out.U32(MakeWord(kKindServer, kCmdScore, 0))
            .U32(m.classroom)
            .U32(delta)
            .U32(static_cast<DWORD>(ids.size()));
        for (DWORD id : ids)
            out.U32(id);
        SendToClassroom(m.classroom, out.Data(), 0);
        return;
    }
    if (operation == kFeatureTestResult) {
        DWORD classroom = 0, n = 0;
        if (!r.U32(&classroom) || !r.U32(&n) || n > r.Remaining() / 8 ||
            static_cast<std::size_t>(length) != 13 + 8 * std::size_t{n})
            return Drop("test result of a bad length");
        if (!IsTeacherSide(m) || m.classroom == 0 || classroom != m.classroom)
            return Drop("test result from a student");
        std::vector<std::pair<DWORD, DWORD>> scores;
        for (DWORD k = 0; k < n; ++k) {
            DWORD id = 0, score = 0;
            r.U32(&id);
            r.U32(&score);
            scores.emplace_back(id, score);
        }
        if (options_.verbose) {
            std::fprintf(stderr, "test result classroom %u:", classroom);
            for (const auto& [id, score] : scores)
                std::fprintf(stderr, " %u=%u", id, score);
            std::fprintf(stderr, "\n");
        }
        testResults_[classroom] = std::move(scores);
        return;
    }
    Drop("feature operation the test server does not handle");
}

std::vector<std::pair<DWORD, DWORD>> ClassroomServer::LastTestResult(DWORD classroom) {
    std::lock_guard<std::mutex> guard(lock_);
    const auto it = testResults_.find(classroom);
    return it == testResults_.end() ? std::vector<std::pair<DWORD, DWORD>>{} : it->second;
}

void ClassroomServer::Kick(Member& m, DWORD subCode, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    r.Skip(kWordBytes);
    if (subCode == 0) {
        // The kicked member reports how long it stays out.
        DWORD minutes = 0;
        if (!r.U32(&minutes)) return Drop("short kick report");
        m.kickoutMinutes = static_cast<int>(std::min<DWORD>(minutes, 24 * 60));
        // Kept for the account too: the member may be gone before the kick-out arrives.
        if (m.account) reportedKickMinutes_[m.account->login] = m.kickoutMinutes;
        return;
    }
    DWORD n = 0;
    if (!r.U32(&n) || n > r.Remaining() / 4) return Drop("kick with a bad count");
    if (!IsTeacherSide(m) || m.classroom == 0) return Drop("kick from a student");
    Classroom* room = FindClassroom(m.classroom);
    for (DWORD k = 0; k < n; ++k) {
        DWORD id = 0;
        r.U32(&id);
        if (id == m.id) continue;
        // A kicked member may already have left on the kick notice: the account still stays
        // out of this classroom until its time has passed.
        Member* t = FindMember(id);
        const AccountConfig* account = t ? t->account : config_.FindAccountById(id);
        if (!account) continue;
        int minutes = t ? t->kickoutMinutes : -1;
        if (const auto said = reportedKickMinutes_.find(account->login);
            minutes < 0 && said != reportedKickMinutes_.end())
            minutes = said->second;
        const DWORD seconds = minutes >= 0 ? static_cast<DWORD>(minutes) * 60
                                           : static_cast<DWORD>(config_.kickoutSeconds);
        if (room) room->kickedUntil[account->login] = Clock::now() + std::chrono::seconds(seconds);
        if (!t || t->classroom != m.classroom) continue;
        WireWriter out;
        out.U32(MakeWord(kKindServer, kCmdEnterReply, 0)).U32(seconds);
        SendTcp(t->mainLink, out.Data());
        LeaveClassroom(*t);
    }
}

void ClassroomServer::ClassParams(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    DWORD classroomId = 0;
    std::vector<BYTE> params(kClassParamBytes);
    if (!r.Skip(kWordBytes) || !r.U32(&classroomId) || !r.Bytes(params.data(), params.size()))
        return Drop("short class parameters");
    Classroom* room = FindClassroom(classroomId);
    if (!room || !IsClassTeacher(m, *room)) return Drop("class parameters from another member");
    room->classParams = std::move(params);
    if (options_.verbose) std::fprintf(stderr, "class parameters id %u\n", m.id);
}

void ClassroomServer::Notice(Member& m, const BYTE* data, int length) {
    WireReader r(data, static_cast<std::size_t>(length));
    WORD n = 0;
    std::string text;
    if (!r.Skip(kWordBytes) || !r.U16(&n) || n > kMaxNoticeBytes || !r.RawText(n, &text))
        return Drop("bad class notice");
    if (!IsTeacherSide(m) || m.classroom == 0) return Drop("class notice from a student");
    Classroom* room = FindClassroom(m.classroom);
    room->notice = text;
    WireWriter out;
    out.U32(MakeWord(kKindServer, kCmdNotice, 0))
        .U16(static_cast<WORD>(text.size()))
        .Bytes(text.data(), text.size());
    SendToClassroom(m.classroom, out.Data(), 0);
}

// ---- records and look-ups ----

ClassroomServer::Bytes ClassroomServer::MemberRecord(const Member& m) const {
    WireWriter w;
    w.U32(m.id)
        .Text(m.account->login, kNameBytes)
        .Text(m.account->displayName, kNameBytes)
        .U8(static_cast<BYTE>(EffectiveRole(m)))
        .U8(0)
        .U32(m.flags)
        .U8(static_cast<BYTE>(m.speed))
        .U8(static_cast<BYTE>((m.sendProtocol & 0xF) | ((m.connectionType & 0xF) << 4)))
        .NetAddress(m.udpKnown ? m.udpIp : m.linkIp)
        .NetPort(m.udpKnown ? m.udpPort : m.privatePort)
        .NetAddress(m.privateIp)
        .NetPort(m.privatePort)
        .U16(0)
        .U32(m.score);
    return w.Take();
}

ClassroomServer::Bytes ClassroomServer::ClassroomRecord(const Classroom& c) {
    const std::vector<Member*> present = MembersIn(c.config.id);
    bool teacherOnline = false;
    for (const Member* p : present)
        teacherOnline = teacherOnline || p->id == c.config.teacherId;
    WireWriter w;
    w.U32(c.config.id)
        .Text(c.config.name, kNameBytes)
        .U32(c.config.teacherId)
        .Text(c.config.secondText, kNameBytes)
        .U8(teacherOnline ? 1 : 0)
        .U32(static_cast<DWORD>(present.size()))
        .U32(c.config.capacity)
        .U32(c.config.extra);
    return w.Take();
}

ClassroomServer::Member* ClassroomServer::FindMember(DWORD id) {
    auto it = members_.find(id);
    return it == members_.end() ? nullptr : &it->second;
}

ClassroomServer::Member* ClassroomServer::MemberOfLink(CClientSocket* link) {
    if (auto it = mainLinks_.find(link); it != mainLinks_.end()) return FindMember(it->second);
    if (auto it = secondLinks_.find(link); it != secondLinks_.end()) return FindMember(it->second);
    return nullptr;
}

ClassroomServer::Classroom* ClassroomServer::FindClassroom(DWORD id) {
    auto it = classrooms_.find(id);
    return it == classrooms_.end() ? nullptr : &it->second;
}

std::vector<ClassroomServer::Member*> ClassroomServer::MembersIn(DWORD classroomId) {
    std::vector<Member*> present;
    if (classroomId == 0) return present;
    for (auto& [id, m] : members_)
        if (m.classroom == classroomId) present.push_back(&m);
    return present;
}

bool ClassroomServer::IsTeacherSide(const Member& m) const {
    return m.role == kRoleTeacher || m.role == kRoleAssistant;
}

bool ClassroomServer::IsClassTeacher(const Member& m, const Classroom& c) const {
    return m.role == kRoleTeacher && m.id == c.config.teacherId;
}

DWORD ClassroomServer::EffectiveRole(const Member& m) const {
    if (m.role != kRoleTeacher) return m.role;
    auto it = classrooms_.find(m.classroom);
    // A teacher account in another teacher's classroom takes the assistant's place.
    if (it != classrooms_.end() && it->second.config.teacherId != m.id) return kRoleAssistant;
    return kRoleTeacher;
}

bool ClassroomServer::PeerAllowed(DWORD peerAddress) const {
    if (IsLoopback(bindAddress_)) return IsLoopback(peerAddress);
    return true;
}

// ---- sending ----

void ClassroomServer::SendTcp(CClientSocket* link, const Bytes& message) {
    if (!link || !listener_) return;
    listener_->Send(link, message.data(), static_cast<int>(message.size()), kPacketize, kForce);
    NoteBacklog(link);
}

void ClassroomServer::SendTcp(std::vector<CClientSocket*> links, const BYTE* data, int length,
                              unsigned stream) {
    links.erase(std::remove(links.begin(), links.end(), nullptr), links.end());
    if (links.empty() || !listener_) return;
    const std::vector<CClientSocket*> all = links;
    listener_->Send(links, data, length, kPacketize, CListenSocket::StreamForce(kForce, stream));
    for (CClientSocket* link : all)
        NoteBacklog(link);
}

void ClassroomServer::NoteBacklog(CClientSocket* link) {
    if (link->GetRemainSize() <= maxQueuedFrames_) return;
    if (auto it = mainLinks_.find(link); it != mainLinks_.end())
        slowReaders_.insert(it->second);
    else if (auto second = secondLinks_.find(link); second != secondLinks_.end())
        slowReaders_.insert(second->second);
}

// Members whose queues outgrew the limit have stopped reading: they are logged out and their
// links closed, which releases everything queued for them. Their departure notices may find
// more such members, hence the loop.
void ClassroomServer::LogOutSlowReaders() {
    while (!slowReaders_.empty()) {
        const DWORD id = *slowReaders_.begin();
        slowReaders_.erase(slowReaders_.begin());
        Member* m = FindMember(id);
        if (!m) continue;
        CClientSocket* links[] = {m->mainLink, m->secondLink};
        if (options_.verbose) std::fprintf(stderr, "member %u stopped reading\n", id);
        Logout(*m);
        for (CClientSocket* link : links)
            if (link) listener_->Disconnect(link);
        trimUntil_ = Clock::now() + std::chrono::milliseconds(kTrimWindowMs);
    }
}

void ClassroomServer::SendUdp(DWORD ip, UINT port, const Bytes& message) {
    if (udp_)
        udp_->Send(ip, port, message.data(), static_cast<int>(message.size()), kUdpRepeat,
                   kPacketize, kNoBandwidthCap);
}

namespace {

// Peer commands of bulk media: camera video frames, screen frames, media-file streams.
bool IsMediaCommand(DWORD inner) {
    if (WordKind(inner) != kKindPeer) return false;
    const DWORD command = WordCommand(inner);
    return command == 2 || command == 5 || command == 19;
}

}  // namespace

void ClassroomServer::QueueUdpRelay(DWORD ip, UINT port, DWORD inner,
                                    std::shared_ptr<const Bytes> message) {
    {
        std::lock_guard<std::mutex> guard(udpLock_);
        if (udpStop_) return;
        if (!IsMediaCommand(inner)) {
            classJobs_.push_back({ip, port, std::move(message)});
        } else {
            MediaQueue& q = mediaJobs_[{ip, port}];
            if (q.bytes + message->size() > kMaxMediaQueueBytes) {
                Drop("media for a member who cannot take it");
                return;
            }
            q.bytes += message->size();
            q.jobs.push_back({ip, port, std::move(message)});
        }
    }
    udpWake_.notify_all();
}

void ClassroomServer::ClassSender() {
    std::unique_lock<std::mutex> guard(udpLock_);
    for (;;) {
        udpWake_.wait(guard, [this] { return udpStop_ || !classJobs_.empty(); });
        if (udpStop_) return;
        const UdpJob job = std::move(classJobs_.front());
        classJobs_.pop_front();
        guard.unlock();
        udp_->Send(job.ip, job.port, job.message->data(), static_cast<int>(job.message->size()),
                   kUdpRepeat, kPacketize, kNoBandwidthCap);
        guard.lock();
    }
}

void ClassroomServer::MediaSender() {
    std::unique_lock<std::mutex> guard(udpLock_);
    for (;;) {
        // The next member after the one served last whose media waits and is not being sent.
        std::map<Endpoint, MediaQueue>::iterator next = mediaJobs_.end();
        const auto ready = [](const MediaQueue& q) { return !q.busy && !q.jobs.empty(); };
        udpWake_.wait(guard, [&] {
            if (udpStop_) return true;
            for (auto it = mediaJobs_.upper_bound(mediaCursor_); it != mediaJobs_.end(); ++it)
                if (ready(it->second)) return (next = it), true;
            for (auto it = mediaJobs_.begin(); it != mediaJobs_.end(); ++it)
                if (ready(it->second)) return (next = it), true;
            return false;
        });
        if (udpStop_) return;
        mediaCursor_ = next->first;
        MediaQueue& q = next->second;
        const UdpJob job = std::move(q.jobs.front());
        q.jobs.pop_front();
        q.busy = true;
        guard.unlock();
        udp_->Send(job.ip, job.port, job.message->data(), static_cast<int>(job.message->size()),
                   kUdpRepeat, kPacketize, kNoBandwidthCap);
        guard.lock();
        MediaQueue& after = mediaJobs_[{job.ip, job.port}];
        after.busy = false;
        after.bytes -= job.message->size();
        if (after.jobs.empty()) mediaJobs_.erase({job.ip, job.port});
        // Its next frame may go now, on any sender.
        udpWake_.notify_all();
    }
}

void ClassroomServer::StopUdpSenders() {
    {
        std::lock_guard<std::mutex> guard(udpLock_);
        udpStop_ = true;
    }
    udpWake_.notify_all();
    for (std::thread& t : udpSenders_)
        if (t.joinable()) t.join();
    udpSenders_.clear();
    std::lock_guard<std::mutex> guard(udpLock_);
    classJobs_.clear();
    mediaJobs_.clear();
}

void ClassroomServer::SendToClassroom(DWORD classroomId, const Bytes& message, DWORD except) {
    std::vector<CClientSocket*> links;
    for (Member* p : MembersIn(classroomId))
        if (p->id != except || except == 0) links.push_back(p->mainLink);
    SendTcp(std::move(links), message.data(), static_cast<int>(message.size()));
}

void ClassroomServer::SendToLoggedIn(const Bytes& message) {
    std::vector<CClientSocket*> links;
    links.reserve(members_.size());
    for (auto& [id, m] : members_)
        links.push_back(m.mainLink);
    SendTcp(std::move(links), message.data(), static_cast<int>(message.size()));
}

// ---- housekeeping ----

void ClassroomServer::Housekeeping(ClassroomServer* self) {
    std::unique_lock<std::mutex> guard(self->sweepLock_);
    while (!self->sweepWake_.wait_for(guard, std::chrono::milliseconds(kSweepMs),
                                      [self] { return self->sweepStop_; })) {
        guard.unlock();
        self->SweepLinks();
        guard.lock();
    }
}

// Closes links that stay without logging in too long or beyond their number, and refused
// links once their reply is out; gives freed memory back after a member was dropped.
void ClassroomServer::SweepLinks() {
    const std::vector<CClientSocket*> active = listener_->GetActiveClients();
    const Clock::time_point now = Clock::now();
    const auto preLoginLimit = std::chrono::milliseconds(options_.preLoginMs);
    bool trim = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!running_) return;
        SendDelayedLists(now);
        std::map<CClientSocket*, PendingLink> still;
        for (CClientSocket* link : active) {
            if (mainLinks_.count(link) || secondLinks_.count(link) || videoLinks_.count(link) ||
                mediaLinks_.count(link) || closing_.count(link))
                continue;
            const DWORD ip = link->GetPeerAddress();
            const int port = link->GetPeerPort();
            auto it = pending_.find(link);
            if (it != pending_.end() && it->second.ip == ip && it->second.port == port)
                still.emplace(link, it->second);
            else
                still.emplace(link, PendingLink{ip, port, now});
        }
        pending_.swap(still);
        std::vector<std::pair<Clock::time_point, CClientSocket*>> byAge;
        byAge.reserve(pending_.size());
        for (const auto& [link, p] : pending_)
            byAge.emplace_back(p.since, link);
        std::sort(byAge.begin(), byAge.end());
        const std::size_t cap = static_cast<std::size_t>(std::max(options_.maxPreLoginLinks, 0));
        const std::size_t surplus = byAge.size() > cap ? byAge.size() - cap : 0;
        for (std::size_t k = 0; k < byAge.size(); ++k) {
            if (k >= surplus && now - byAge[k].first < preLoginLimit) continue;
            Drop(k < surplus ? "too many links without a login" : "no login in time");
            pending_.erase(byAge[k].second);
            listener_->Disconnect(byAge[k].second);
        }
        for (auto it = closing_.begin(); it != closing_.end();) {
            const bool sent = it->first->GetRemainSize() == 0 &&
                              now - it->second >= std::chrono::milliseconds(kSweepMs);
            if (sent || now - it->second >= std::chrono::milliseconds(kRefusedLingerMs)) {
                listener_->Disconnect(it->first);
                it = closing_.erase(it);
            } else {
                ++it;
            }
        }
        trim = now < trimUntil_;
    }
    if (trim) malloc_trim(0);
}

void ClassroomServer::Drop(const char* why) {
    if (options_.verbose) std::fprintf(stderr, "dropped: %s\n", why);
}
