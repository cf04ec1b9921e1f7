#include "transport/CUDPSocket.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/Pacing.h"
#include "transport/internal/PeerDatagram.h"
#include "transport/internal/SocketUtil.h"
#include "transport/internal/Socks5.h"
#include "transport/internal/ThreadExit.h"

using namespace bmnet;

struct CUDPSocket::Link {
    CUDPSocket* owner = nullptr;
    RECEIVE_CALLBACK callback = nullptr;
    RAW_RECEIVE_CALLBACK rawCallback = nullptr;
    UDP_TEST_CALLBACK testCallback = nullptr;
    CMemCellPool* pool = CMemCellPool::Library();
    int usePool = 1;
    int mode = kModeDirect;

    UniqueFd fd;
    // Signalled once, never drained: every thread of the link polls it and sees the stop.
    WakeEvent wake;
    std::atomic<bool> stop{false};
    std::mutex stopLock;
    std::condition_variable stopCv;

    UINT localPort = 0;  // network byte order
    sockaddr_in localAddress{};

    // SOCKS5: the control connection (owned by the watch thread while it runs) and the
    // relay the UDP socket is connected to.
    UniqueFd control;
    sockaddr_in relay{};

    std::thread receive;
    std::thread keepAlive;
    std::thread watch;
    // Signalled by the receive thread when it is done with the link and its owner.
    std::shared_ptr<ThreadExit> receiveExit = std::make_shared<ThreadExit>();

    bool Stopped() const { return stop.load(std::memory_order_acquire); }

    void Stop() {
        stop.store(true, std::memory_order_release);
        wake.Signal();
        { std::lock_guard<std::mutex> guard(stopLock); }
        stopCv.notify_all();
    }

    // Waits up to ms for the stop; true when stopped.
    bool WaitStop(int ms) {
        std::unique_lock<std::mutex> lock(stopLock);
        return stopCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Stopped(); });
    }
};

struct CUDPSocket::ReceivePath {
    Link* link = nullptr;
    sockaddr_in lastSender{};
};

namespace {

// The process-wide settings every socket reads (TransportSettings.h).
std::atomic<int> g_packetSize{kDefaultPacketSize};
std::atomic<int> g_bandWidth{0};
std::atomic<DWORD> g_ownId{kDefaultOwnId};

thread_local CUDPSocket::ReceivePath* t_path = nullptr;

// Restores the thread's receive path on scope exit, so that a handler may run inside
// another socket's callback.
class PathScope {
  public:
    explicit PathScope(CUDPSocket::ReceivePath* path) : saved_(t_path) { t_path = path; }
    ~PathScope() { t_path = saved_; }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

  private:
    CUDPSocket::ReceivePath* saved_;
};

bool IsLoopback(DWORD ipNetworkOrder) {
    return (ntohl(ipNetworkOrder) >> 24) == 127;
}

bool SameEndpoint(const sockaddr_in& a, DWORD ip, UINT port) {
    return a.sin_addr.s_addr == ip && a.sin_port == static_cast<in_port_t>(port);
}

bool SamePort(DWORD a, UINT b) {
    return (a & 0xFFFFu) == (b & 0xFFFFu);
}

int NormalMode(int mode) {
    return mode == CUDPSocket::kModeNatGateway || mode == CUDPSocket::kModeSocks5
               ? mode
               : CUDPSocket::kModeDirect;
}

}  // namespace

CUDPSocket::CUDPSocket() : detached_(std::make_unique<DetachedThreads>()) {}

CUDPSocket::~CUDPSocket() {
    Close();
}

void CUDPSocket::Init(DWORD ownId) {
    g_ownId.store(ownId, std::memory_order_relaxed);
}

void CUDPSocket::SetPackSize(int size) {
    g_packetSize.store(std::clamp(size, kMinPacketSize, kMaxPacketSize), std::memory_order_relaxed);
}

void CUDPSocket::SetBandWidth(int kbps) {
    if (kbps < 0) return;
    g_bandWidth.store(kbps, std::memory_order_relaxed);
}

DWORD CUDPSocket::GetOwnId() {
    return g_ownId.load(std::memory_order_relaxed);
}

int CUDPSocket::GetPackSize() {
    return g_packetSize.load(std::memory_order_relaxed);
}

int CUDPSocket::GetBandWidth() {
    return g_bandWidth.load(std::memory_order_relaxed);
}

std::shared_ptr<CUDPSocket::Link> CUDPSocket::CurrentLink() const {
    std::lock_guard<std::mutex> guard(linkLock_);
    return link_;
}

BOOL CUDPSocket::IsRunning() const {
    std::shared_ptr<Link> link = CurrentLink();
    return link && !link->Stopped();
}

UINT CUDPSocket::GetLocalPort() const {
    std::shared_ptr<Link> link = CurrentLink();
    return link ? link->localPort : 0;
}

DWORD CUDPSocket::GetPublicIP() const {
    return publicIp_.load();
}

void CUDPSocket::SetBindIP(const char* ip) {
    std::lock_guard<std::mutex> guard(linkLock_);
    bindIp_ = ip && *ip ? std::string(ip).substr(0, INET_ADDRSTRLEN) : "0.0.0.0";
}

DWORD CUDPSocket::LocalIPAddress() {
    DWORD fromName = 0;
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) == 0) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* result = nullptr;
        if (::getaddrinfo(name, nullptr, &hints, &result) == 0 && result) {
            fromName = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
            ::freeaddrinfo(result);
        }
    }
    if (fromName != 0 && !IsLoopback(fromName)) return fromName;
    // Many systems give their own name a loopback address, which no peer can reach: the
    // first interface that is up and not loopback serves better.
    DWORD fromInterface = 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) == 0) {
        for (ifaddrs* i = list; i; i = i->ifa_next) {
            if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
            if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
            fromInterface = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
            if (fromInterface != 0) break;
        }
        ::freeifaddrs(list);
    }
    return fromInterface != 0 ? fromInterface : fromName;
}

BOOL CUDPSocket::Create(RECEIVE_CALLBACK cb, UDP_TEST_CALLBACK testCb, UINT port,
                        RAW_RECEIVE_CALLBACK rawCb, int mode, const char* proxyHost, UINT proxyPort,
                        const char* user, const char* password, int usePool) {
    std::string bindIp;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        // Callers close first; a socket still open is not silently replaced.
        if (link_) return 0;
        bindIp = bindIp_;
    }
    in_addr bindAddress{};
    if (::inet_pton(AF_INET, bindIp.c_str(), &bindAddress) != 1) return 0;

    auto link = std::make_shared<Link>();
    if (!link->wake.valid()) return 0;
    link->owner = this;
    link->callback = cb;
    link->rawCallback = rawCb;
    link->testCallback = testCb;
    link->usePool = usePool;
    link->mode = NormalMode(mode);

    link->fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!link->fd.valid()) return 0;
    sockaddr_in local = MakeAddress(bindAddress.s_addr, port);
    if (::bind(link->fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 0;
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(link->fd.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0)
        return 0;
    link->localPort = bound.sin_port;
    const int bufferBytes = kSocketBufferBytes;
    ::setsockopt(link->fd.get(), SOL_SOCKET, SO_SNDBUF, &bufferBytes, sizeof bufferBytes);
    ::setsockopt(link->fd.get(), SOL_SOCKET, SO_RCVBUF, &bufferBytes, sizeof bufferBytes);
    // The private address peers are told: the one bound to when it is a particular one,
    // else the host's own.
    DWORD localIp = bindAddress.s_addr;
    if (localIp == 0) localIp = LocalIPAddress();
    link->localAddress = MakeAddress(localIp, link->localPort);

    if (link->mode == kModeSocks5) {
        std::string host = proxyHost ? std::string(proxyHost).substr(0, kMaxProxyHostLength) : "";
        std::string proxyUser =
            user ? std::string(user).substr(0, socks5::kMaxCredentialLength) : "";
        std::string proxyPassword =
            password ? std::string(password).substr(0, socks5::kMaxCredentialLength) : "";
        const bool linked = LinkSOCKSServer(*link, host, proxyPort, proxyUser, proxyPassword);
        std::fill(proxyPassword.begin(), proxyPassword.end(), '\0');
        if (!linked) return 0;
    }

    {
        std::lock_guard<std::mutex> guard(linkLock_);
        if (link_) return 0;  // another thread created it meanwhile
        link_ = link;
    }
    try {
        link->receive = std::thread(&CUDPSocket::ReceiveThread, link);
        if (link->mode != kModeDirect)
            link->keepAlive = std::thread(&CUDPSocket::KeepAliveThread, link);
        if (link->control.valid()) link->watch = std::thread(&CUDPSocket::WatchThread, link);
    } catch (const std::system_error&) {
        Close();
        return 0;
    }
    return 1;
}

bool CUDPSocket::LinkSOCKSServer(Link& link, const std::string& proxyHost, UINT proxyPort,
                                 const std::string& user, const std::string& password) {
    DWORD proxyIp = 0;
    if (!ResolveIPv4(proxyHost.c_str(), &proxyIp)) return false;
    UniqueFd control(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!control.valid()) return false;
    std::atomic<int> countdown{kProxyConnectSeconds};
    if (!ConnectWithCountdown(control.get(), MakeAddress(proxyIp, proxyPort), countdown))
        return false;
    if (!socks5::Negotiate(control.get(), user, password)) return false;
    DWORD relayIp = 0;
    UINT relayPort = 0;
    if (!socks5::UdpAssociate(control.get(), link.localPort, &relayIp, &relayPort)) return false;
    if (relayIp == 0) relayIp = proxyIp;
    if (relayPort == 0) return false;
    link.relay = MakeAddress(relayIp, relayPort);
    // Plain sends now go to the relay, and only the relay's datagrams come in.
    if (::connect(link.fd.get(), reinterpret_cast<const sockaddr*>(&link.relay),
                  sizeof link.relay) != 0)
        return false;
    link.control = std::move(control);
    return true;
}

BOOL CUDPSocket::Close() {
    std::shared_ptr<Link> link;
    std::vector<std::shared_ptr<ThreadExit>> ended;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        link = std::move(link_);
        // Closed from inside a callback: the receive thread ends by itself on return, and a
        // Close from another thread (the destructor's too) waits for it.
        if (link && link->receive.joinable() &&
            link->receive.get_id() == std::this_thread::get_id())
            detached_->Add(link->receiveExit);
        ended = detached_->TakeOthers();
    }
    DetachedThreads::WaitAll(ended);
    if (link) {
        link->Stop();
        if (link->receive.joinable()) {
            if (link->receive.get_id() == std::this_thread::get_id())
                link->receive.detach();
            else
                link->receive.join();
        }
        if (link->keepAlive.joinable()) link->keepAlive.join();
        if (link->watch.joinable()) link->watch.join();
        link->control.reset();
    }
    publicIp_.store(0);
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        probing_ = false;
        probeAnswered_ = false;
        probedCount_ = 0;
        ++probeGeneration_;
        users_.clear();
        reachable_.clear();
        keepAlivePosition_ = 0;
    }
    probeDone_.notify_all();
    return 1;
}

bool CUDPSocket::SendRaw(Link& link, DWORD ip, UINT port, const BYTE* data, int len, bool wait) {
    if (len < 0 || (len > 0 && !data)) return false;
    const int flags = MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT);
    if (link.mode == kModeSocks5) {
        if (len + peer::kRelayHeaderBytes > peer::kDatagramBufferBytes) return false;
        BYTE buffer[peer::kDatagramBufferBytes];
        peer::PutRelayHeader(buffer, ip, port);
        if (len > 0) std::memcpy(buffer + peer::kRelayHeaderBytes, data, len);
        const int total = len + peer::kRelayHeaderBytes;
        return ::send(link.fd.get(), buffer, total, flags) == total;
    }
    const sockaddr_in to = MakeAddress(ip, port);
    return ::sendto(link.fd.get(), data, len, flags, reinterpret_cast<const sockaddr*>(&to),
                    sizeof to) == len;
}

int CUDPSocket::Send(DWORD ip, UINT port, const BYTE* data, int len) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || link->Stopped()) return 0;
    if (link->mode != kModeSocks5) {
        const DWORD me = publicIp_.load();
        if (OwnId() != 0 && me != 0) {
            // Both behind the same NAT: the peer's public address is not reachable from
            // inside, its private one is.
            std::lock_guard<std::mutex> guard(tableLock_);
            for (const USER_TABLE& u : users_) {
                if (u.publicIp == me && ip == u.publicIp && SamePort(u.publicPort, port)) {
                    ip = u.privateIp;
                    port = u.privatePort & 0xFFFFu;
                    break;
                }
            }
        }
    }
    return SendRaw(*link, ip, port, data, len, true) ? len : 0;
}

BOOL CUDPSocket::AddUser(const USER_TABLE& user) {
    std::lock_guard<std::mutex> guard(tableLock_);
    users_.push_back(user);
    return 1;
}

bool CUDPSocket::HasUser(UINT id) const {
    std::lock_guard<std::mutex> guard(tableLock_);
    return std::any_of(users_.begin(), users_.end(),
                       [id](const USER_TABLE& u) { return u.userId == id; });
}

BOOL CUDPSocket::DeleteUser(UINT id) {
    std::lock_guard<std::mutex> guard(tableLock_);
    auto user = std::find_if(users_.begin(), users_.end(),
                             [id](const USER_TABLE& u) { return u.userId == id; });
    if (user != users_.end()) users_.erase(user);
    // Parts of the program add the same peer each for its own use (video, screen, private
    // talk); one of them letting go must not stop keeping the mapping open for the others.
    if (std::any_of(users_.begin(), users_.end(),
                    [id](const USER_TABLE& u) { return u.userId == id; }))
        return 1;
    auto peer = std::find_if(reachable_.begin(), reachable_.end(),
                             [id](const PEER_ADDRESS& p) { return p.id == id; });
    if (peer != reachable_.end()) {
        const std::size_t index = static_cast<std::size_t>(peer - reachable_.begin());
        reachable_.erase(peer);
        // The position names the next peer to keep alive; on the removed one it steps back
        // to the entry before it.
        if (index < keepAlivePosition_ || (index == keepAlivePosition_ && index > 0))
            --keepAlivePosition_;
    }
    return 1;
}

BOOL CUDPSocket::CallUser(UINT id) {
    std::shared_ptr<Link> link = CurrentLink();
    std::unique_lock<std::mutex> lock(tableLock_);
    auto listed = std::find_if(users_.begin(), users_.end(),
                               [id](const USER_TABLE& u) { return u.userId == id; });
    if (listed == users_.end()) return 0;
    if (probing_) return 0;
    if (!link || link->Stopped()) return 0;
    // A direct or relayed peer counts as reachable.
    if (id != 0 && (link->mode == kModeDirect || link->mode == kModeSocks5)) return 1;

    const USER_TABLE user = *listed;
    probing_ = true;
    probeAnswered_ = false;
    probeSelfTest_ = id == 0;
    probeTarget_ = id != 0 ? id : OwnId();
    const unsigned generation = ++probeGeneration_;
    probedCount_ = 0;
    probed_[probedCount_++] = MakeAddress(user.publicIp, user.publicPort & 0xFFFFu);
    const DWORD me = publicIp_.load();
    if (me != 0 && user.publicIp == me)
        probed_[probedCount_++] = MakeAddress(user.privateIp, user.privatePort & 0xFFFFu);
    const sockaddr_in probed[2] = {probed_[0], probed_[1]};
    const int probedCount = probedCount_;

    peer::ProbeFields fields;
    fields.probeId = probeTarget_;
    fields.targetIp = user.publicIp;
    fields.targetPort = user.publicPort;
    fields.localIp = link->localAddress.sin_addr.s_addr;
    fields.localPort = link->localPort;
    BYTE probe[peer::kProbeBytes];
    peer::BuildProbe(probe, peer::kProbeRequest, fields);

    auto finished = [&] {
        return probeAnswered_ || probeGeneration_ != generation || link->Stopped();
    };
    for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
        lock.unlock();
        for (int i = 0; i < probedCount; ++i)
            SendRaw(*link, probed[i].sin_addr.s_addr, probed[i].sin_port, probe, sizeof probe,
                    true);
        lock.lock();
        if (probeDone_.wait_for(lock, std::chrono::milliseconds(kProbeWaitMs), finished)) break;
    }
    if (probeGeneration_ != generation) return 0;  // closed meanwhile
    const bool answered = probeAnswered_;
    probing_ = false;
    probeAnswered_ = false;
    probedCount_ = 0;
    return answered ? 1 : 0;
}

void CUDPSocket::HandleProbeAnswer(const BYTE* datagram, int length, const sockaddr_in& source) {
    peer::ProbeFields fields;
    if (!peer::ParseProbe(datagram, length, &fields)) return;
    {
        std::lock_guard<std::mutex> guard(tableLock_);
        if (!probing_ || probeAnswered_ || fields.probeId != probeTarget_) return;
        // Only the endpoints the probe went to can answer it; anyone else could otherwise
        // plant a reachable peer or a false public address.
        bool probed = false;
        for (int i = 0; i < probedCount_; ++i)
            probed = probed || SameEndpoint(probed_[i], source.sin_addr.s_addr, source.sin_port);
        if (!probed) return;
        const PEER_ADDRESS reached{probeSelfTest_ ? 0 : probeTarget_, source.sin_addr.s_addr,
                                   source.sin_port};
        const bool known =
            std::any_of(reachable_.begin(), reachable_.end(), [&](const PEER_ADDRESS& p) {
                return p.id == reached.id && p.ip == reached.ip && p.port == reached.port;
            });
        if (!known) reachable_.push_back(reached);
        if (probeSelfTest_) publicIp_.store(fields.targetIp);
        // The prober clears the probe when it wakes; until then further answers are
        // ignored and no second probe can start.
        probeAnswered_ = true;
    }
    probeDone_.notify_all();
}

void CUDPSocket::HandleDatagram(ReceivePath& path, BYTE* datagram, int length,
                                const sockaddr_in& source) {
    Link& link = *path.link;
    path.lastSender = source;
    if (link.mode == kModeSocks5) {
        DWORD ip = 0;
        UINT port = 0;
        switch (peer::ReadRelayHeader(datagram, length, &ip, &port)) {
            case peer::RelayHeader::kDrop:
                return;
            case peer::RelayHeader::kStripped:
                // The header names the far end; the relay itself is only the messenger.
                path.lastSender.sin_addr.s_addr = ip;
                path.lastSender.sin_port = static_cast<in_port_t>(port);
                datagram += peer::kRelayHeaderBytes;
                length -= peer::kRelayHeaderBytes;
                break;
            case peer::RelayHeader::kNone:
                break;
        }
    }
    if (length <= 0) return;
    const DWORD fromIp = path.lastSender.sin_addr.s_addr;
    const UINT fromPort = path.lastSender.sin_port;

    switch (datagram[0]) {
        case peer::kProbeAnswer:
            HandleProbeAnswer(datagram, length, path.lastSender);
            return;
        case peer::kProbeRequest: {
            if (length < peer::kProbeBytes) return;
            datagram[0] = peer::kProbeAnswer;
            if (link.mode == kModeSocks5) {
                SendRaw(link, fromIp, fromPort, datagram, length, false);
            } else if (OwnId() == 0) {
                // The reflector tells the prober where its datagram came from.
                peer::SetProbeTarget(datagram, fromIp, fromPort);
                SendRaw(link, fromIp, fromPort, datagram, length, false);
                peer::ProbeFields fields;
                peer::ParseProbe(datagram, length, &fields);
                USER_TABLE entry{fields.probeId,  0,
                                 fields.targetIp, fields.targetPort,
                                 fields.localIp,  fields.localPort};
                OnUDPTest(&entry);
            } else {
                SendRaw(link, fromIp, fromPort, datagram, length, false);
            }
            return;
        }
        case peer::kKeepAliveRequest:
            if (length < peer::kKeepAliveBytes) return;
            datagram[0] = peer::kKeepAliveAnswer;
            SendRaw(link, fromIp, fromPort, datagram, length, false);
            return;
        default:
            OnReceiveData(datagram, length);
            return;
    }
}

void CUDPSocket::ProcessDatagram(BYTE* datagram, int length, const sockaddr_in& source) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || link->Stopped() || !datagram || length <= 0) return;
    if (length > peer::kDatagramBufferBytes) return;
    ReceivePath path;
    path.link = link.get();
    PathScope scope(&path);
    HandleDatagram(path, datagram, length, source);
}

namespace {
// Datagrams read in one turn before the receive thread looks at its stop flag and the clock
// again.
constexpr int kUdpDatagramsPerTurn = 256;
}  // namespace

void CUDPSocket::ReceiveThread(std::shared_ptr<Link> self) {
    ReceiveLoop(*self);
    // The link goes first (this thread may hold its last reference), then the signal.
    const std::shared_ptr<ThreadExit> exit = self->receiveExit;
    self.reset();
    exit->Signal();
}

void CUDPSocket::ReceiveLoop(Link& link) {
    ReceivePath path;
    path.link = &link;
    PathScope scope(&path);
    // One byte more than the largest datagram taken, so that a longer one shows as such.
    static constexpr int kReadBytes = peer::kDatagramBufferBytes + 1;
    auto buffer = std::make_unique<BYTE[]>(kReadBytes);
    while (!link.Stopped()) {
        pollfd fds[2] = {{link.fd.get(), POLLIN, 0}, {link.wake.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, kReceiveStepMs);
        if (link.Stopped()) break;
        if (ready < 0) {
            if (errno != EINTR) SleepMs(1);
            continue;
        }
        if (ready == 0 || !(fds[0].revents & (POLLIN | POLLERR))) continue;
        // Everything waiting is read in one turn, with one look at the clock for all of it.
        ReceiveBatch batch;
        for (int i = 0; i < kUdpDatagramsPerTurn && !link.Stopped(); ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(link.fd.get(), buffer.get(), kReadBytes, MSG_DONTWAIT,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n <= 0) {
                SleepMs(1);
                break;
            }
            // A datagram cut to the buffer would be handled as a corrupted one: drop it whole.
            if (n > peer::kDatagramBufferBytes) continue;
            if (from.sin_family != AF_INET) continue;
            link.owner->HandleDatagram(path, buffer.get(), static_cast<int>(n), from);
            // The owner may be gone now (closed and destroyed in its callback): only the link
            // is looked at from here on.
        }
    }
}

void CUDPSocket::KeepAliveThread(std::shared_ptr<Link> self) {
    Link& link = *self;
    if (link.mode == kModeSocks5) {
        // The relay forgets an association that stays silent.
        BYTE header[peer::kRelayHeaderBytes];
        peer::PutRelayHeader(header, 0, 0);
        while (!link.WaitStop(kRelayKeepAliveIntervalMs))
            ::send(link.fd.get(), header, sizeof header, MSG_NOSIGNAL | MSG_DONTWAIT);
        return;
    }
    BYTE keepAlive[peer::kKeepAliveBytes];
    peer::BuildKeepAlive(keepAlive);
    CUDPSocket& owner = *link.owner;
    while (!link.WaitStop(kNatKeepAliveIntervalMs)) {
        PEER_ADDRESS next{};
        {
            std::lock_guard<std::mutex> guard(owner.tableLock_);
            if (owner.reachable_.empty()) continue;
            if (owner.keepAlivePosition_ >= owner.reachable_.size()) owner.keepAlivePosition_ = 0;
            next = owner.reachable_[owner.keepAlivePosition_++];
        }
        owner.SendRaw(link, next.ip, next.port, keepAlive, sizeof keepAlive, false);
    }
}

void CUDPSocket::WatchThread(std::shared_ptr<Link> self) {
    Link& link = *self;
    BYTE discard[256];
    while (!link.Stopped()) {
        pollfd fds[2] = {{link.control.get(), POLLIN, 0}, {link.wake.fd(), POLLIN, 0}};
        const int ready = ::poll(fds, 2, kControlWatchStepMs);
        if (link.Stopped()) break;
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) continue;
        if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(link.control.get(), discard, sizeof discard, MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
        break;  // the proxy closed the control connection or it failed
    }
    if (!link.Stopped()) link.control.reset();
}

void CUDPSocket::OnReceiveData(BYTE* /*datagram*/, int /*length*/) {}

void CUDPSocket::OnUDPTest(USER_TABLE* entry) {
    const ReceivePath* path = t_path;
    if (!entry || !path || !path->link || !path->link->testCallback) return;
    path->link->testCallback(entry->userId, entry->publicIp, entry->publicPort);
}

sockaddr_in* CUDPSocket::LastSender() {
    return t_path ? &t_path->lastSender : nullptr;
}

RECEIVE_CALLBACK CUDPSocket::ReceiveCallback() {
    return t_path && t_path->link ? t_path->link->callback : nullptr;
}

RAW_RECEIVE_CALLBACK CUDPSocket::RawCallback() {
    return t_path && t_path->link ? t_path->link->rawCallback : nullptr;
}

CMemCellPool* CUDPSocket::ReceivePool() {
    return t_path && t_path->link ? t_path->link->pool : CMemCellPool::Library();
}

int CUDPSocket::ReceiveUsePool() {
    return t_path && t_path->link ? t_path->link->usePool : 1;
}

bool CUDPSocket::ReceiveClosed() {
    return !t_path || !t_path->link || t_path->link->Stopped();
}

bool CUDPSocket::PauseMs(int ms) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || link->Stopped()) return false;
    if (ms <= 0) return true;
    return !link->WaitStop(ms);
}
