#include "transport/CMultiCastSocket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/Pacing.h"
#include "transport/internal/PacketDispatch.h"
#include "transport/internal/SocketUtil.h"
#include "transport/internal/ThreadExit.h"
#include "transport/internal/WireFormat.h"

using namespace bmnet;

namespace {

constexpr int kMaxTtl = 255;
// Datagrams taken in one go before the receive thread looks at its stop flag again.
constexpr int kMaxDatagramsPerTurn = 256;
constexpr int kPollRetryMs = 10;

std::atomic<int>& SendSpeed() {
    static std::atomic<int> speed{CMultiCastSocket::kDefaultSendSpeed};
    return speed;
}

bool ParseInterface(const char* ifaceIp, in_addr* out) {
    out->s_addr = htonl(INADDR_ANY);
    if (!ifaceIp || !*ifaceIp) return true;
    return ::inet_pton(AF_INET, ifaceIp, out) == 1;
}

}  // namespace

struct CMultiCastSocket::Link {
    CMultiCastSocket* owner = nullptr;
    RECEIVE_CALLBACK callback = nullptr;
    CMemCellPool* pool = CMemCellPool::Library();
    int usePool = 1;
    UniqueFd fd;
    WakeEvent wake;
    std::atomic<bool> stop{false};
    UINT port = 0;  // network byte order
    sockaddr_in group{};
    // Guards the thread handle between its start and a Close on any thread.
    std::mutex threadLock;
    std::thread receiver;
    // Signalled by the receive thread when it is done with the link and its owner.
    std::shared_ptr<ThreadExit> receiveExit = std::make_shared<ThreadExit>();

    // Owned by the receive thread.
    std::vector<BYTE> buffer;
    sockaddr_in lastSender{};
    CAssemblyList assembly;
};

namespace {
thread_local CMultiCastSocket::Link* t_receiveLink = nullptr;
}

CMultiCastSocket::CMultiCastSocket()
    : detached_(std::make_unique<DetachedThreads>()),
      receiveBufferBytes_(kReceiveBufferPackets * PacketSize()) {
    SendSpeed().store(kDefaultSendSpeed);
}

CMultiCastSocket::~CMultiCastSocket() {
    Close();
}

void CMultiCastSocket::SetSendSpeed(int speed) {
    SendSpeed().store(std::clamp(speed, 0, kMaxSendSpeed));
}

int CMultiCastSocket::GetSendSpeed() {
    return SendSpeed().load();
}

std::shared_ptr<CMultiCastSocket::Link> CMultiCastSocket::CurrentLink() {
    std::lock_guard<std::mutex> guard(linkLock_);
    return link_;
}

BOOL CMultiCastSocket::IsRunning() {
    std::shared_ptr<Link> link = CurrentLink();
    return link && !link->stop.load();
}

bool CMultiCastSocket::Fail(int error) {
    lastError_.store(error != 0 ? error : EINVAL);
    return false;
}

BOOL CMultiCastSocket::Create(RECEIVE_CALLBACK cb, const char* group, UINT port,
                              const char* ifaceIp, int ttl, int receive, int usePool) {
    Close();
    in_addr parsed{};
    if (!group || ::inet_pton(AF_INET, group, &parsed) != 1) return Fail(EINVAL);
    return Create(cb, parsed.s_addr, port, ifaceIp, ttl, receive, usePool);
}

BOOL CMultiCastSocket::Create(RECEIVE_CALLBACK cb, DWORD group, UINT port, const char* ifaceIp,
                              int ttl, int receive, int usePool) {
    Close();
    lastError_.store(0);
    in_addr iface{};
    if (!ParseInterface(ifaceIp, &iface)) return Fail(EINVAL);

    auto link = std::make_shared<Link>();
    if (!link->wake.valid()) return Fail(errno);
    link->owner = this;
    link->callback = cb;
    link->usePool = usePool;
    link->port = port;
    link->group = MakeAddress(group, port);
    link->fd.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    const int fd = link->fd.get();
    if (fd < 0) return Fail(errno);

    const int one = 1;
    const int zero = 0;
    if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) return Fail(errno);
    // A receiver binds to the group itself: on this system a socket bound to an interface
    // address never sees datagrams sent to a group, and one bound to any address would also
    // see other groups on the same port. Which interface receives is chosen by the join.
    const sockaddr_in local = receive ? MakeAddress(group, port) : MakeAddress(iface.s_addr, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        return Fail(errno);

    const int buffer = kSocketBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const int hops = std::clamp(ttl, 0, kMaxTtl);
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_TTL, &hops, sizeof hops) != 0) return Fail(errno);
    if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &iface, sizeof iface) != 0)
        return Fail(errno);
    // Only the groups this socket joined reach it.
    ::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_ALL, &zero, sizeof zero);

    if (receive) {
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &one, sizeof one) != 0)
            return Fail(errno);
        ip_mreq join{};
        join.imr_multiaddr.s_addr = group;
        join.imr_interface = iface;
        if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &join, sizeof join) != 0)
            return Fail(errno);
        link->buffer.resize(static_cast<size_t>(receiveBufferBytes_));
    } else {
        if (::setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &zero, sizeof zero) != 0)
            return Fail(errno);
    }

    {
        std::lock_guard<std::mutex> guard(linkLock_);
        link_ = link;
    }
    if (receive) {
        try {
            std::lock_guard<std::mutex> guard(link->threadLock);
            link->receiver = std::thread(&CMultiCastSocket::ReceiveThread, link);
        } catch (const std::system_error& e) {
            Close();
            return Fail(e.code().value());
        }
    }
    return 1;
}

void CMultiCastSocket::Close() {
    std::shared_ptr<Link> link;
    std::vector<std::shared_ptr<ThreadExit>> ended;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        link = std::move(link_);
        // Closed from inside the receive callback: the thread ends by itself on return, and
        // a Close from another thread (the destructor's too) waits for it.
        if (link && t_receiveLink == link.get()) detached_->Add(link->receiveExit);
        ended = detached_->TakeOthers();
    }
    DetachedThreads::WaitAll(ended);
    if (!link) return;
    link->stop.store(true);
    link->wake.Signal();
    std::thread receiver;
    {
        std::lock_guard<std::mutex> guard(link->threadLock);
        receiver = std::move(link->receiver);
    }
    if (receiver.joinable()) {
        // Closed from inside the receive callback: the thread ends by itself on return and
        // holds the link until then.
        if (receiver.get_id() == std::this_thread::get_id())
            receiver.detach();
        else
            receiver.join();
    }
    // The socket closes with the last holder of the link (a send still running on another
    // thread keeps it until it returns).
}

int CMultiCastSocket::Send(UINT port, const BYTE* data, int len) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || link->stop.load() || len < 0 || (len > 0 && !data)) return 0;
    sockaddr_in to = link->group;
    if (port != 0) to.sin_port = static_cast<in_port_t>(port);
    const ssize_t n = ::sendto(link->fd.get(), data, static_cast<size_t>(len), MSG_NOSIGNAL,
                               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n > 0 ? static_cast<int>(n) : 0;
}

int CMultiCastSocket::Send(UINT port, const BYTE* data, int len, int repeat, int packetize) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || link->stop.load() || len < 0 || (len > 0 && !data)) return 0;
    sockaddr_in to = link->group;
    if (port != 0) to.sin_port = static_cast<in_port_t>(port);
    auto sendOne = [&link, &to](const BYTE* p, int n) {
        const ssize_t sent = ::sendto(link->fd.get(), p, static_cast<size_t>(n), MSG_NOSIGNAL,
                                      reinterpret_cast<const sockaddr*>(&to), sizeof to);
        return sent > 0 ? static_cast<int>(sent) : 0;
    };

    if (!packetize) {
        bool anySent = false;
        for (int i = 0; i < repeat && !link->stop.load(); ++i)
            anySent = sendOne(data, len) > 0 || anySent;
        // A datagram that never left is not reported as sent.
        return anySent || repeat <= 0 ? len : 0;
    }

    const int P = PacketSize();
    int bufferLength = 0;
    // The packets always come from the pool.
    CellRef packets(Packetize(data, len, &bufferLength, link->pool, 1, P));
    if (!packets.get()) return 0;
    const int full = bufferLength / P;
    const int rest = bufferLength % P;
    const int speed = SendSpeed().load();
    int total = 0;
    for (int r = 0; r < repeat; ++r) {
        for (int j = 0; j < full; ++j) {
            if (link->stop.load()) return total;
            total += sendOne(packets.get()->data + static_cast<long long>(j) * P, P);
            if (PausesAfter(j, speed)) SleepMs(kPacketPauseMs);
        }
        if (rest > 0 && !link->stop.load())
            total += sendOne(packets.get()->data + static_cast<long long>(full) * P, rest);
    }
    return total;
}

void CMultiCastSocket::OnReceiveData(BYTE* datagram, int length) {
    Link* link = t_receiveLink;
    if (!link || link->owner != this || !link->callback) return;
    DispatchPacket(
        datagram, length, kMinDatagramBytes, &link->lastSender, &link->assembly, link->pool,
        link->usePool, nullptr, nullptr,
        [](void* context, BYTE* data, int n) {
            auto* l = static_cast<Link*>(context);
            l->callback(data, n, &l->lastSender);
        },
        link);
}

void CMultiCastSocket::ReceiveThread(std::shared_ptr<Link> self) {
    t_receiveLink = self.get();
    ReceiveLoop(*self);
    t_receiveLink = nullptr;
    // The link goes first (this thread may hold its last reference), then the signal.
    const std::shared_ptr<ThreadExit> exit = self->receiveExit;
    self.reset();
    exit->Signal();
}

void CMultiCastSocket::ReceiveLoop(Link& link) {
    while (!link.stop.load()) {
        pollfd fds[2] = {
            {link.fd.get(), POLLIN, 0},
            {link.wake.fd(), POLLIN, 0},
        };
        if (::poll(fds, 2, -1) < 0) {
            // Short of memory for the wait itself: pause a little and go on.
            if (errno != EINTR) SleepMs(kPollRetryMs);
            continue;
        }
        if (link.stop.load()) break;
        if (fds[1].revents & POLLIN) link.wake.Drain();
        if (fds[0].revents & POLLNVAL) break;
        if (!(fds[0].revents & (POLLIN | POLLERR))) continue;
        ReceiveBatch batch;
        for (int i = 0; i < kMaxDatagramsPerTurn && !link.stop.load(); ++i) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            // A datagram longer than the buffer is cut to it; an empty one is taken off the
            // socket too, so that it cannot keep the socket readable.
            const ssize_t n =
                ::recvfrom(link.fd.get(), link.buffer.data(), link.buffer.size(), MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0) {
                if (errno == EINTR) continue;
                break;  // drained, or an error report consumed
            }
            link.lastSender = from;
            link.owner->OnReceiveData(link.buffer.data(), static_cast<int>(n));
        }
    }
}
