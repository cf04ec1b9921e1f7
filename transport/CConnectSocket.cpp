#include "transport/CConnectSocket.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <system_error>
#include <thread>
#include <vector>

#include "base/Clock.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CBlockCache.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/Pacing.h"
#include "transport/internal/SocketUtil.h"
#include "transport/internal/Socks5.h"
#include "transport/internal/ThreadExit.h"
#include "transport/internal/WireFormat.h"

using namespace bmnet;

namespace {

constexpr int kConnectLowDelayTos = 0x10;
constexpr BYTE kKeepAliveByte = 0x43;  // "C": read by the far end as a header without magic
// Frames read in one go before the I/O thread looks at its send queue again.
constexpr int kMaxFramesPerRead = 64;
// Queued pieces handed to the kernel in one sendmsg.
constexpr int kMaxSendPieces = 64;

struct SendItem {
    MemCell* cell = nullptr;
    int offset = 0;
    int length = 0;
};

}  // namespace

struct CConnectSocket::Link {
    CConnectSocket* owner = nullptr;
    RECEIVE_CALLBACK callback = nullptr;
    CMemCellPool* pool = CMemCellPool::Library();
    int usePool = 1;
    // Large private buffers of this connection, sent and received, reused between messages.
    std::shared_ptr<CBlockCache> blocks = CBlockCache::Make();
    UniqueFd fd;
    WakeEvent wake;
    std::atomic<bool> connected{true};
    std::atomic<bool> stop{false};

    std::mutex queueLock;
    std::deque<SendItem> queue;
    bool sendIdle = true;

    std::mutex keepAliveLock;
    std::condition_variable keepAliveCv;

    std::mutex threadLock;
    std::thread io;
    std::thread keepAlive;
    // Signalled by the I/O thread when it is done with the link and its owner.
    std::shared_ptr<ThreadExit> ioExit = std::make_shared<ThreadExit>();

    // Owned by the I/O thread.
    std::unique_ptr<CFrameReader> reader;
    SendItem tx;
    int txSent = 0;
    CAssemblyList assembly;

    ~Link() {
        if (tx.cell) tx.cell->Release(1);
        ReleaseQueue();
        reader.reset();
        blocks->Close();
    }

    void ReleaseQueue() {
        std::deque<SendItem> dropped;
        {
            std::lock_guard<std::mutex> guard(queueLock);
            dropped.swap(queue);
        }
        for (SendItem& item : dropped)
            item.cell->Release(1);
    }

    bool Enqueue(MemCell* cell, int offset, int length) {
        std::lock_guard<std::mutex> guard(queueLock);
        if (!connected.load()) return false;
        cell->AddRef(1);
        queue.push_back({cell, offset, length});
        if (sendIdle) {
            sendIdle = false;
            wake.Signal();
        }
        return true;
    }

    int Waiting() {
        std::lock_guard<std::mutex> guard(queueLock);
        return static_cast<int>(queue.size());
    }
};

namespace {
thread_local CConnectSocket::Link* t_ioLink = nullptr;
}

CConnectSocket::CConnectSocket() : detached_(std::make_unique<DetachedThreads>()) {}

CConnectSocket::~CConnectSocket() {
    Close();
}

std::shared_ptr<CConnectSocket::Link> CConnectSocket::CurrentLink() {
    std::lock_guard<std::mutex> guard(linkLock_);
    return link_;
}

BOOL CConnectSocket::Create(RECEIVE_CALLBACK cb, const char* host, UINT port, int proxyType,
                            const char* proxyHost, UINT proxyPort, const char* user,
                            const char* password, int usePool) {
    DWORD ip = 0;
    DWORD proxyIp = 0;
    if (!ResolveIPv4(host, &ip)) {
        Close();
        return 0;
    }
    if (proxyHost && *proxyHost && !ResolveIPv4(proxyHost, &proxyIp)) {
        Close();
        return 0;
    }
    return Create(cb, ip, port, proxyType, proxyIp, proxyPort, user, password, usePool);
}

BOOL CConnectSocket::Create(RECEIVE_CALLBACK cb, DWORD ip, UINT port, int proxyType, DWORD proxyIp,
                            UINT proxyPort, const char* user, const char* password, int usePool) {
    Close();
    const bool proxied = proxyType == kProxySocks5;
    std::string proxyUser = user ? std::string(user).substr(0, socks5::kMaxCredentialLength) : "";
    std::string proxyPassword =
        password ? std::string(password).substr(0, socks5::kMaxCredentialLength) : "";

    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return 0;
    sockaddr_in local = MakeAddress(htonl(INADDR_ANY), 0);
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return 0;
    const int tos = kConnectLowDelayTos;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    // Small control messages must not wait behind Nagle's algorithm.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    countdown_.store(kConnectSeconds);
    bool ok = false;
    if (proxied) {
        ok = proxyIp != 0 &&
             ConnectWithCountdown(fd.get(), MakeAddress(proxyIp, proxyPort), countdown_) &&
             socks5::Negotiate(fd.get(), proxyUser, proxyPassword) &&
             socks5::Connect(fd.get(), ip, port);
    } else {
        ok = ConnectWithCountdown(fd.get(), MakeAddress(ip, port), countdown_);
    }
    std::fill(proxyPassword.begin(), proxyPassword.end(), '\0');
    if (!ok) return 0;

    auto link = std::make_shared<Link>();
    if (!link->wake.valid()) return 0;
    link->owner = this;
    link->callback = cb;
    link->usePool = usePool;
    link->fd = std::move(fd);
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        link_ = link;
    }
    bool started = true;
    {
        // The threads wait for their handles to be stored, so that a Close from the first
        // callback finds them.
        std::lock_guard<std::mutex> guard(link->threadLock);
        try {
            link->io = std::thread(&CConnectSocket::IoThread, link);
            if (proxied) link->keepAlive = std::thread(&CConnectSocket::KeepAliveThread, link);
        } catch (const std::system_error&) {
            started = false;
        }
    }
    if (!started) {
        Close();
        return 0;
    }
    return 1;
}

void CConnectSocket::Close() {
    std::shared_ptr<Link> link;
    std::vector<std::shared_ptr<ThreadExit>> ended;
    {
        std::lock_guard<std::mutex> guard(linkLock_);
        link = std::move(link_);
        // Closed from inside the receive callback: the I/O thread ends by itself after the
        // callback returns, and a Close from another thread (the destructor's too) waits.
        if (link && t_ioLink == link.get()) detached_->Add(link->ioExit);
        ended = detached_->TakeOthers();
    }
    DetachedThreads::WaitAll(ended);
    if (!link) return;
    link->connected.store(false);
    link->stop.store(true);
    link->wake.Signal();
    { std::lock_guard<std::mutex> guard(link->keepAliveLock); }
    link->keepAliveCv.notify_all();
    if (link->fd.valid()) ::shutdown(link->fd.get(), SHUT_RDWR);
    if (link->io.joinable()) {
        // Closed from inside the receive callback: the I/O thread ends by itself on return
        // and holds the link until then.
        if (link->io.get_id() == std::this_thread::get_id())
            link->io.detach();
        else
            link->io.join();
    }
    if (link->keepAlive.joinable()) link->keepAlive.join();
    link->ReleaseQueue();
}

void CConnectSocket::Disconnect() {
    countdown_.store(0);
}

int CConnectSocket::GetRemainSize() {
    std::shared_ptr<Link> link = CurrentLink();
    return link ? link->Waiting() : 0;
}

void CConnectSocket::SetTempBufSize(int limit) {
    queueLimit_.store(limit);
}

BOOL CConnectSocket::IsConnected() {
    std::shared_ptr<Link> link = CurrentLink();
    return link && link->connected.load();
}

int CConnectSocket::Send(MemCell* frame, int /*force*/) {
    if (!frame) return 0;
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || !link->Enqueue(frame, 0, frame->length)) return 0;
    return frame->length;
}

int CConnectSocket::Send(const BYTE* data, int len, int packetize, int bandwidthKbps, int force) {
    std::shared_ptr<Link> link = CurrentLink();
    if (!link || !link->connected.load()) return 0;
    if (len < 0 || (len > 0 && !data)) return 0;
    // A frame announcing 0 bytes ends the link at the far end.
    if (len == 0 && !packetize) return 0;
    if (!force && link->Waiting() > queueLimit_.load()) return 0;

    const int bandwidth = EffectiveBandwidth(BandWidth(), bandwidthKbps);
    const std::uint32_t start = NowMs();
    const int P = PacketSize();
    if (!packetize) {
        int frameLength = 0;
        CellRef frame(
            BuildFrame(data, len, &frameLength, link->pool, link->usePool, link->blocks.get()));
        if (!frame.get() || !link->Enqueue(frame.get(), 0, frameLength)) return 0;
    } else {
        int bufferLength = 0;
        // Every frame is made before the first is queued, so a message is never half sent
        // for want of a cell.
        CellRef frames(PacketizeFramed(data, len, &bufferLength, link->pool, link->usePool, P,
                                       link->blocks.get()));
        if (!frames.get()) return 0;
        const int full = bufferLength / P;
        const int rest = bufferLength % P;
        const int gap = TcpChunkGapMs(P, bandwidth, full);
        int offset = 0;
        for (int i = 0; i <= full; ++i) {
            const int chunk = i < full ? P : rest;
            if (chunk == 0) break;
            if (!link->Enqueue(frames.get(), offset, chunk + kFrameHeaderBytes)) return 0;
            offset += chunk + kFrameHeaderBytes;
            if (i > 0 && i % 3 == 0) SleepMs(gap);
        }
    }
    if (bandwidth > 0 && len > P) {
        const int elapsed = static_cast<int>(NowMs() - start);
        const int t = MessageSleepMs(len, bandwidth, elapsed, TcpCarry().load(), kTcpSleepRule);
        SleepWithCarry(t, TcpCarry());
    }
    return len;
}

void CConnectSocket::OnReceiveData(MemCell* payload) {
    Link* link = t_ioLink;
    if (!link) return;
    if (!payload) {
        if (link->callback) link->callback(nullptr, 0, this);
        return;
    }
    DeliverPayload(*link, payload);
}

void CConnectSocket::DeliverPayload(Link& link, MemCell* payload) {
    if (!link.callback) return;
    DispatchClientPayload(
        payload->data, payload->length, &link.assembly, link.pool, link.usePool,
        [](void* context, BYTE* data, int length) {
            auto* socket = static_cast<CConnectSocket*>(context);
            t_ioLink->callback(data, length, socket);
        },
        this);
}

namespace {

// Reports the loss once, unless the owner already closed the link.
void ReportLoss(CConnectSocket::Link& link, void (*deliver)(CConnectSocket::Link&)) {
    if (link.stop.load()) return;
    if (!link.connected.exchange(false)) return;
    deliver(link);
}

}  // namespace

void CConnectSocket::IoThread(std::shared_ptr<Link> self) {
    { std::lock_guard<std::mutex> started(self->threadLock); }
    t_ioLink = self.get();
    IoLoop(*self);
    t_ioLink = nullptr;
    // The link goes first (this thread may hold its last reference), then the signal; after
    // it this thread touches nothing of the socket.
    const std::shared_ptr<ThreadExit> exit = self->ioExit;
    self.reset();
    exit->Signal();
}

void CConnectSocket::IoLoop(Link& link) {
    auto lose = [](Link& l) { l.owner->OnReceiveData(nullptr); };

    // Reads what the socket has. Returns false when the link is lost.
    auto readAvailable = [&link]() {
        ReceiveBatch batch;
        CFrameReader& reader = *link.reader;
        int frames = 0;
        while (!link.stop.load() && frames < kMaxFramesPerRead) {
            const ssize_t n = ::recv(link.fd.get(), reader.WritePointer(), reader.WriteSpace(), 0);
            if (n > 0) {
                // Everything read is handed on before the socket is read again: the frames
                // already buffered would not wake the poll.
                CFrameReader::Result result = reader.Advance(static_cast<int>(n));
                while (result == CFrameReader::kPayload) {
                    CellRef payload(reader.TakePayload());
                    link.owner->OnReceiveData(payload.get());
                    ++frames;
                    if (link.stop.load()) return true;
                    result = reader.Next();
                }
                if (result == CFrameReader::kLost) return false;
                continue;
            }
            if (n == 0) return false;
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;
        }
        return true;
    };

    // 1: nothing left to send, 0: the socket is full, -1: the link is lost. The piece being
    // sent and the pieces queued behind it go out together in one sendmsg; pieces that lie
    // back to back in one cell (the frames of one message) make a single iovec.
    auto writePending = [&link]() {
        for (;;) {
            iovec pieces[kMaxSendPieces];
            int used = 0;
            {
                std::lock_guard<std::mutex> guard(link.queueLock);
                if (!link.tx.cell) {
                    if (link.queue.empty()) {
                        link.sendIdle = true;
                        return 1;
                    }
                    link.sendIdle = false;
                    link.tx = link.queue.front();
                    link.queue.pop_front();
                    link.txSent = 0;
                }
                pieces[used++] = {link.tx.cell->data + link.tx.offset + link.txSent,
                                  static_cast<size_t>(link.tx.length - link.txSent)};
                const BYTE* end = link.tx.cell->data + link.tx.offset + link.tx.length;
                for (const SendItem& item : link.queue) {
                    const BYTE* start = item.cell->data + item.offset;
                    if (start == end) {
                        pieces[used - 1].iov_len += static_cast<size_t>(item.length);
                    } else {
                        if (used == kMaxSendPieces) break;
                        pieces[used++] = {item.cell->data + item.offset,
                                          static_cast<size_t>(item.length)};
                    }
                    end = start + item.length;
                }
            }
            std::size_t n = 0;
            if (pieces[0].iov_len > 0 || used > 1) {
                msghdr message{};
                message.msg_iov = pieces;
                message.msg_iovlen = static_cast<size_t>(used);
                const ssize_t sent =
                    ::sendmsg(link.fd.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
                if (sent < 0) {
                    if (errno == EINTR) continue;
                    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
                    return -1;
                }
                n = static_cast<std::size_t>(sent);
            }
            // Account what went: finished pieces are released in queue order.
            for (;;) {
                const std::size_t left = static_cast<std::size_t>(link.tx.length - link.txSent);
                if (n < left) {
                    link.txSent += static_cast<int>(n);
                    break;
                }
                n -= left;
                link.tx.cell->Release(1);
                link.tx = SendItem{};
                if (n == 0) break;
                std::lock_guard<std::mutex> guard(link.queueLock);
                if (link.queue.empty()) break;
                link.tx = link.queue.front();
                link.queue.pop_front();
                link.txSent = 0;
            }
        }
    };

    link.reader =
        std::make_unique<CFrameReader>(link.pool, link.usePool, kMaxFrameBytes, link.blocks.get());
    if (!link.reader->Start()) {
        ReportLoss(link, lose);
        return;
    }
    bool wantWrite = false;
    while (!link.stop.load()) {
        pollfd fds[2] = {
            {link.fd.get(), static_cast<short>(POLLIN | (wantWrite ? POLLOUT : 0)), 0},
            {link.wake.fd(), POLLIN, 0},
        };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ReportLoss(link, lose);
            break;
        }
        if (link.stop.load()) break;
        if (fds[1].revents & POLLIN) link.wake.Drain();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            if (!readAvailable()) {
                ReportLoss(link, lose);
                break;
            }
            if (link.stop.load()) break;
        }
        const int written = writePending();
        if (written < 0) {
            ReportLoss(link, lose);
            break;
        }
        wantWrite = written == 0;
    }
}

void CConnectSocket::KeepAliveThread(std::shared_ptr<Link> self) {
    Link& link = *self;
    { std::lock_guard<std::mutex> started(link.threadLock); }
    while (!link.stop.load()) {
        MemCell* block = AllocateCell(kFrameHeaderBytes, link.pool, link.usePool);
        if (block) {
            std::memset(block->data, 0, kFrameHeaderBytes);
            block->data[0] = kKeepAliveByte;
            link.Enqueue(block, 0, kFrameHeaderBytes);
            block->Release(1);
        }
        std::unique_lock<std::mutex> lock(link.keepAliveLock);
        link.keepAliveCv.wait_for(lock, std::chrono::milliseconds(kKeepAliveIntervalMs),
                                  [&link] { return link.stop.load(); });
    }
}
