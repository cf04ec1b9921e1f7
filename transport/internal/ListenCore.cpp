#include "transport/internal/ListenCore.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <new>
#include <system_error>

#include "transport/CClientSocket.h"
#include "transport/CListenSocket.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/ClientConnection.h"
#include "transport/internal/Pacing.h"
#include "transport/internal/WireFormat.h"

namespace bmnet {
namespace {

// Poll-set key of the wake-up; connections use their serial, which starts at 1.
constexpr std::uint64_t kWakeKey = 0;
constexpr std::uint32_t kReadEvents = EPOLLIN | EPOLLRDHUP;

bool Contains(const std::vector<CClientSocket*>& array, CClientSocket* client) {
    return std::find(array.begin(), array.end(), client) != array.end();
}

void Erase(std::vector<CClientSocket*>& array, CClientSocket* client) {
    array.erase(std::remove(array.begin(), array.end(), client), array.end());
}

// Errors after which the same accept may well succeed a little later.
bool IsResourceShortage(int error) {
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// Errors that mean the listening socket itself is gone.
bool IsListenerGone(int error) {
    return error == EBADF || error == ENOTSOCK || error == EINVAL || error == EFAULT;
}

bool AddToPoll(int pollFd, int fd, std::uint32_t events, std::uint64_t key) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = key;
    return ::epoll_ctl(pollFd, EPOLL_CTL_ADD, fd, &ev) == 0;
}

void ChangeInPoll(int pollFd, int fd, std::uint32_t events, std::uint64_t key) {
    epoll_event ev{};
    ev.events = events;
    ev.data.u64 = key;
    ::epoll_ctl(pollFd, EPOLL_CTL_MOD, fd, &ev);
}

void RemoveFromPoll(int pollFd, int fd) {
    epoll_event ev{};
    ::epoll_ctl(pollFd, EPOLL_CTL_DEL, fd, &ev);
}

thread_local std::atomic<bool>* t_dispatchStop = nullptr;

}  // namespace

ListenCore::ListenCore(CListenSocket* owner, RECEIVE_CALLBACK callback, RAW_RECEIVE_CALLBACK raw,
                       int useSendThread, int usePool)
    : owner_(owner),
      callback_(callback),
      raw_(raw),
      useSendThread_(useSendThread != 0),
      usePool_(usePool),
      pool_(CMemCellPool::Library()) {}

ListenCore::~ListenCore() {
    DeleteAllClients();
}

bool ListenCore::Start(DWORD bindIp, UINT port) {
    if (!acceptWake_.valid() || !dispatchWake_.valid() || !sendWake_.valid()) return false;
    listenFd_.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!listenFd_.valid()) return false;
    // A listener restarted on its port must not wait for old connections to time out.
    const int one = 1;
    ::setsockopt(listenFd_.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in local = MakeAddress(bindIp, port);
    if (::bind(listenFd_.get(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
        return false;
    if (::listen(listenFd_.get(), SOMAXCONN) != 0) return false;
    sockaddr_in bound{};
    socklen_t boundLength = sizeof bound;
    if (::getsockname(listenFd_.get(), reinterpret_cast<sockaddr*>(&bound), &boundLength) != 0)
        return false;
    port_ = bound.sin_port;

    dispatchPoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!dispatchPoll_.valid() ||
        !AddToPoll(dispatchPoll_.get(), dispatchWake_.fd(), EPOLLIN, kWakeKey))
        return false;
    if (useSendThread_) {
        sendPoll_.reset(::epoll_create1(EPOLL_CLOEXEC));
        if (!sendPoll_.valid() || !AddToPoll(sendPoll_.get(), sendWake_.fd(), EPOLLIN, kWakeKey))
            return false;
    }

    running_.store(true);
    try {
        std::lock_guard<std::mutex> guard(threadLock_);
        if (useSendThread_) sendThread_ = std::thread(&ListenCore::SendThread, shared_from_this());
        dispatchThread_ = std::thread(&ListenCore::DispatchThread, shared_from_this());
        acceptThread_ = std::thread(&ListenCore::AcceptThread, shared_from_this());
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

bool ListenCore::Stop() {
    running_.store(false);
    stop_.store(true);
    acceptWake_.Signal();
    dispatchWake_.Signal();
    sendWake_.Signal();
    if (listenFd_.valid()) ::shutdown(listenFd_.get(), SHUT_RDWR);
    std::thread acceptThread;
    std::thread sendThread;
    std::thread dispatchThread;
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        acceptThread = std::move(acceptThread_);
        sendThread = std::move(sendThread_);
        dispatchThread = std::move(dispatchThread_);
    }
    // Neither of these threads ever runs a callback, so they are never the caller.
    if (acceptThread.joinable()) acceptThread.join();
    if (sendThread.joinable()) sendThread.join();
    listenFd_.reset();
    if (dispatchThread.joinable()) {
        if (dispatchThread.get_id() == std::this_thread::get_id()) {
            // Closed from inside a receive callback: the clients stay until the thread has
            // come back out of it.
            deleteClientsOnExit_.store(true);
            dispatchThread.detach();
            return true;
        }
        dispatchThread.join();
    }
    DeleteAllClients();
    return false;
}

void ListenCore::DeleteAllClients() {
    std::vector<CClientSocket*> all;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        for (auto* array : {&active_, &closed_, &reusable_, &doomed_}) {
            all.insert(all.end(), array->begin(), array->end());
            array->clear();
        }
        known_.clear();
    }
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        newConnections_.clear();
        dispatchSends_.clear();
        threadSends_.clear();
    }
    for (CClientSocket* client : all)
        delete client;
}

// ---- accepting ----

void ListenCore::AcceptThread(std::shared_ptr<ListenCore> self) {
    ListenCore& core = *self;
    while (!core.stop_.load()) {
        pollfd fds[2] = {
            {core.listenFd_.get(), POLLIN, 0},
            {core.acceptWake_.fd(), POLLIN, 0},
        };
        if (::poll(fds, 2, -1) < 0) {
            // Short of memory for the wait itself: pause a little and go on.
            if (errno != EINTR) SleepMs(kAcceptBackoffMs);
            continue;
        }
        if (core.stop_.load()) break;
        if (fds[1].revents & POLLIN) core.acceptWake_.Drain();
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;

        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const int fd = ::accept4(core.listenFd_.get(), reinterpret_cast<sockaddr*>(&peer),
                                 &peerLength, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            core.AcceptOne(fd, peer);
            continue;
        }
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) continue;
        if (core.stop_.load() || IsListenerGone(error)) break;
        // Out of descriptors or memory: the connection waits in the backlog while we pause
        // (woken at once by Close), then the listener goes on.
        if (IsResourceShortage(error)) {
            pollfd wake{core.acceptWake_.fd(), POLLIN, 0};
            ::poll(&wake, 1, kAcceptBackoffMs);
        }
    }
}

void ListenCore::AcceptOne(int fd, const sockaddr_in& peer) {
    std::lock_guard<std::mutex> guard(clientLock_);
    CClientSocket* client = nullptr;
    if (!reusable_.empty()) {
        client = reusable_.front();
        reusable_.erase(reusable_.begin());
    } else {
        client = new (std::nothrow) CClientSocket;
        if (!client) {
            UniqueFd refused(fd);
            return;
        }
        known_.insert(client);
    }
    if (client->Attach(shared_from_this(), owner_, callback_, fd, peer.sin_addr.s_addr,
                       peer.sin_port, raw_, usePool_)) {
        active_.push_back(client);
    } else {
        client->Close();
        reusable_.push_back(client);
    }
}

// ---- client arrays ----

void ListenCore::Disconnect(CClientSocket* client) {
    std::lock_guard<std::mutex> guard(clientLock_);
    if (!client) {
        const std::vector<CClientSocket*> all = active_;
        for (CClientSocket* c : all)
            DisconnectLocked(c);
        return;
    }
    if (known_.count(client)) DisconnectLocked(client);
}

void ListenCore::DisconnectLocked(CClientSocket* client) {
    client->CloseSocketHandle();
    if (!Contains(active_, client)) return;
    Erase(active_, client);
    closed_.push_back(client);
    EvictClosedLocked();
}

void ListenCore::EvictClosedLocked() {
    bool any = false;
    while (static_cast<int>(closed_.size()) > CListenSocket::kMaxClosedClients) {
        CClientSocket* oldest = closed_.front();
        closed_.erase(closed_.begin());
        known_.erase(oldest);
        oldest->Close();
        doomed_.push_back(oldest);
        any = true;
    }
    if (any) dispatchWake_.Signal();
}

void ListenCore::FreeSktClt(CClientSocket* client) {
    std::lock_guard<std::mutex> guard(clientLock_);
    if (!client || !known_.count(client)) return;
    // A client kept for reuse never holds a live connection.
    client->Close();
    Erase(active_, client);
    Erase(closed_, client);
    if (!Contains(reusable_, client)) reusable_.push_back(client);
}

void ListenCore::ReleaseLost(CClientSocket* client, ClientConnection* connection) {
    std::lock_guard<std::mutex> guard(clientLock_);
    // Reused for a new connection meanwhile (the callback freed it): leave it alone.
    const std::shared_ptr<ClientConnection> current = client->Connection();
    if (current && current.get() != connection) return;
    client->Close();
    if (!known_.count(client)) return;
    Erase(active_, client);
    Erase(closed_, client);
    if (!Contains(reusable_, client)) reusable_.push_back(client);
}

int ListenCore::ActiveCount() {
    std::lock_guard<std::mutex> guard(clientLock_);
    return static_cast<int>(active_.size());
}

int ListenCore::ClosedCount() {
    std::lock_guard<std::mutex> guard(clientLock_);
    return static_cast<int>(closed_.size());
}

int ListenCore::ReusableCount() {
    std::lock_guard<std::mutex> guard(clientLock_);
    return static_cast<int>(reusable_.size());
}

std::vector<CClientSocket*> ListenCore::ActiveClients() {
    std::lock_guard<std::mutex> guard(clientLock_);
    return active_;
}

// ---- sending ----

int ListenCore::Send(CClientSocket* client, const BYTE* data, int len, int packetize, int force) {
    std::lock_guard<std::mutex> guard(clientLock_);
    std::vector<CClientSocket*> one{client};
    const int sent = SendLocked(one, data, len, packetize, force);
    return one.empty() ? 0 : sent;
}

int ListenCore::SendToAll(const BYTE* data, int len, int packetize, int force) {
    std::lock_guard<std::mutex> guard(clientLock_);
    // A copy, so that a client refusing the message stays active.
    std::vector<CClientSocket*> all = active_;
    return SendLocked(all, data, len, packetize, force);
}

int ListenCore::Send(std::vector<CClientSocket*>& clients, const BYTE* data, int len, int packetize,
                     int force) {
    std::lock_guard<std::mutex> guard(clientLock_);
    return SendLocked(clients, data, len, packetize, force);
}

int ListenCore::SendLocked(std::vector<CClientSocket*>& clients, const BYTE* data, int len,
                           int packetize, int force) {
    if (!running_.load() || len < 0 || (len > 0 && !data)) return 0;
    // A frame announcing 0 bytes would end the connection at the far end.
    if (len == 0 && !packetize) return 0;

    // Offers one frame to every client in order; a refusing client leaves the array.
    auto offer = [this, &clients, force](MemCell* cell, int offset, int length) {
        for (auto it = clients.begin(); it != clients.end();) {
            if (known_.count(*it) && (*it)->SendFrame(cell, offset, length, force) > 0)
                ++it;
            else
                it = clients.erase(it);
        }
    };

    if (!packetize) {
        int frameLength = 0;
        CellRef frame(BuildFrame(data, len, &frameLength, pool_, usePool_));
        if (!frame.get()) return 0;
        offer(frame.get(), 0, frameLength);
        return len;
    }
    const int P = PacketSize();
    int bufferLength = 0;
    // All frames are made (in one pass from the message) before the first is offered, so no
    // client gets half a message for want of a cell.
    CellRef frames(PacketizeFramed(data, len, &bufferLength, pool_, usePool_, P, nullptr, false));
    if (!frames.get()) return 0;
    int offset = 0;
    for (int done = 0; done < bufferLength && !clients.empty(); done += P) {
        const int chunk = std::min(P, bufferLength - done);
        offer(frames.get(), offset, chunk + kFrameHeaderBytes);
        offset += chunk + kFrameHeaderBytes;
    }
    return len;
}

void ListenCore::PostReceive(const std::shared_ptr<ClientConnection>& connection) {
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        newConnections_.push_back(connection);
    }
    dispatchWake_.Signal();
}

void ListenCore::PostSend(const std::shared_ptr<ClientConnection>& connection) {
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        (useSendThread_ ? threadSends_ : dispatchSends_).push_back(connection);
    }
    (useSendThread_ ? sendWake_ : dispatchWake_).Signal();
}

// ---- receive-dispatch thread ----

void ListenCore::OnPayload(ClientConnection& connection, MemCell* payload) {
    // Nothing more is delivered once the listener or the client has been closed.
    if (connection.Stopped() || (t_dispatchStop && t_dispatchStop->load())) return;
    CClientSocket::Deliver(connection, payload);
}

void ListenCore::Forget(int pollFd, ConnectionMap& connections,
                        const std::shared_ptr<ClientConnection>& connection) {
    if (connections.erase(connection->serial)) RemoveFromPoll(pollFd, connection->fd());
}

void ListenCore::ForgetReading(ConnectionMap& connections,
                               const std::shared_ptr<ClientConnection>& connection) {
    Forget(dispatchPoll_.get(), connections, connection);
    connection->assembly.Clear();
}

void ListenCore::SweepAssemblies(ConnectionMap& connections, std::uint32_t nowMs,
                                 AssemblySweep& sweep) {
    if (!sweep.pending) return;
    if (sweep.done && static_cast<std::uint32_t>(nowMs - sweep.lastMs) < kAssemblySweepIntervalMs)
        return;
    sweep.done = true;
    sweep.lastMs = nowMs;
    sweep.pending = false;
    for (auto& entry : connections) {
        CAssemblyList& list = entry.second->assembly;
        list.SweepExpired(nowMs);
        if (list.GetCount() > 0) sweep.pending = true;
    }
}

std::shared_ptr<ClientConnection> ListenCore::ConnectionOf(CClientSocket* client) {
    return client ? client->Connection() : nullptr;
}

template <typename Serve>
bool ListenCore::ServeEvents(int pollFd, WakeEvent& wake, ConnectionMap& connections, Serve serve,
                             int timeoutMs) {
    epoll_event events[kMaxEventsPerWait];
    const int n = ::epoll_wait(pollFd, events, kMaxEventsPerWait, timeoutMs);
    if (n < 0) return errno == EINTR;
    for (int i = 0; i < n && !stop_.load(); ++i) {
        const std::uint64_t key = events[i].data.u64;
        if (key == kWakeKey) {
            wake.Drain();
            continue;
        }
        auto found = connections.find(key);
        if (found == connections.end()) continue;
        const std::shared_ptr<ClientConnection> connection = found->second;
        if (connection->Stopped()) {
            Forget(pollFd, connections, connection);
            // Only the receive thread touches the incomplete messages.
            if (pollFd == dispatchPoll_.get()) connection->assembly.Clear();
            continue;
        }
        serve(connection, events[i].events);
    }
    return true;
}

void ListenCore::Lose(ConnectionMap& connections,
                      const std::shared_ptr<ClientConnection>& connection) {
    ForgetReading(connections, connection);
    if (connection->Stopped() || stop_.load()) return;
    if (!connection->connected.exchange(false)) return;
    connection->Shutdown();
    CClientSocket::Deliver(*connection, nullptr);
    // The callback may have closed the listener; then the clients are left to Stop.
    if (stop_.load()) return;
    ReleaseLost(connection->owner, connection.get());
}

void ListenCore::WriteFromDispatch(ConnectionMap& connections,
                                   const std::shared_ptr<ClientConnection>& connection) {
    const ClientConnection::FlushResult result = connection->Flush(kLinkTurnBytes);
    switch (result) {
        case ClientConnection::kBlocked:
            if (!connection->writeArmed) {
                connection->writeArmed = true;
                ChangeInPoll(dispatchPoll_.get(), connection->fd(), kReadEvents | EPOLLOUT,
                             connection->serial);
            }
            break;
        case ClientConnection::kFlushed:
        case ClientConnection::kTurnUsed:
            if (connection->writeArmed) {
                connection->writeArmed = false;
                ChangeInPoll(dispatchPoll_.get(), connection->fd(), kReadEvents,
                             connection->serial);
            }
            // The other links (and the reads) have their turn before this one goes on.
            if (result == ClientConnection::kTurnUsed) {
                {
                    std::lock_guard<std::mutex> guard(requestLock_);
                    dispatchSends_.push_back(connection);
                }
                dispatchWake_.Signal();
            }
            break;
        case ClientConnection::kBroken:
            Lose(connections, connection);
            break;
    }
}

void ListenCore::DispatchPending(ConnectionMap& connections) {
    std::vector<CClientSocket*> doomed;
    {
        std::lock_guard<std::mutex> guard(clientLock_);
        doomed.swap(doomed_);
    }
    for (CClientSocket* client : doomed) {
        if (std::shared_ptr<ClientConnection> c = client->Connection())
            ForgetReading(connections, c);
        delete client;
    }

    std::vector<std::shared_ptr<ClientConnection>> fresh;
    std::vector<std::shared_ptr<ClientConnection>> sends;
    {
        std::lock_guard<std::mutex> guard(requestLock_);
        fresh.swap(newConnections_);
        sends.swap(dispatchSends_);
    }
    for (const auto& connection : fresh) {
        if (connection->Stopped() || connections.count(connection->serial)) continue;
        connections.emplace(connection->serial, connection);
        if (!AddToPoll(dispatchPoll_.get(), connection->fd(), kReadEvents, connection->serial)) {
            // Cannot be served: reported lost like any other.
            Lose(connections, connection);
        }
    }
    for (const auto& connection : sends) {
        if (stop_.load()) return;
        if (connection->Stopped() || !connections.count(connection->serial)) continue;
        WriteFromDispatch(connections, connection);
    }
}

void ListenCore::DispatchThread(std::shared_ptr<ListenCore> self) {
    ListenCore& core = *self;
    t_dispatchStop = &core.stop_;
    ConnectionMap connections;
    AssemblySweep sweep;
    const int pollFd = core.dispatchPoll_.get();
    const auto serve = [&](const std::shared_ptr<ClientConnection>& connection,
                           std::uint32_t what) {
        if ((what & EPOLLOUT) && !core.useSendThread_) {
            core.WriteFromDispatch(connections, connection);
            if (!connections.count(connection->serial)) return;
        }
        if (what & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) {
            const ClientConnection::ReadResult result =
                connection->Read(kReadBudget, &ListenCore::OnPayload);
            if (core.stop_.load()) return;
            if (result == ClientConnection::kLost)
                core.Lose(connections, connection);
            else if (connection->Stopped())
                core.ForgetReading(connections, connection);
            else if (connection->assembly.GetCount() > 0)
                sweep.pending = true;
        }
    };
    while (!core.stop_.load()) {
        core.DispatchPending(connections);
        if (core.stop_.load()) break;
        // While entries are held the wait is bounded, so that they are swept on time even on
        // links that have gone quiet.
        if (!core.ServeEvents(pollFd, core.dispatchWake_, connections, serve,
                              sweep.pending ? static_cast<int>(kAssemblySweepIntervalMs) : -1))
            break;
        SweepAssemblies(connections, BatchNowMs(), sweep);
    }
    for (auto& entry : connections) {
        RemoveFromPoll(core.dispatchPoll_.get(), entry.second->fd());
        entry.second->assembly.Clear();
    }
    connections.clear();
    t_dispatchStop = nullptr;
    if (core.deleteClientsOnExit_.load()) core.DeleteAllClients();
    // The core goes first (this thread may hold its last reference), then the signal.
    const std::shared_ptr<ThreadExit> exit = core.dispatchExit_;
    self.reset();
    exit->Signal();
}

// ---- send-dispatch thread ----

bool ListenCore::WriteFromSendThread(ConnectionMap& armed,
                                     const std::shared_ptr<ClientConnection>& connection) {
    const bool wasArmed = armed.count(connection->serial) != 0;
    const ClientConnection::FlushResult result = connection->Flush(kLinkTurnBytes);
    switch (result) {
        case ClientConnection::kBlocked:
            if (!wasArmed) {
                armed.emplace(connection->serial, connection);
                if (!AddToPoll(sendPoll_.get(), connection->fd(), EPOLLOUT, connection->serial)) {
                    armed.erase(connection->serial);
                    connection->Shutdown();  // the receive thread reports the loss
                }
            }
            return false;
        case ClientConnection::kBroken:
            // The receive thread sees the shut-down connection and reports the loss.
            connection->Shutdown();
            break;
        case ClientConnection::kFlushed:
        case ClientConnection::kTurnUsed:
            break;
    }
    if (wasArmed) {
        RemoveFromPoll(sendPoll_.get(), connection->fd());
        armed.erase(connection->serial);
    }
    return result == ClientConnection::kTurnUsed;
}

void ListenCore::SendThread(std::shared_ptr<ListenCore> self) {
    ListenCore& core = *self;
    ConnectionMap armed;
    // Links with more to send than their last turn took, in the order of their next turns.
    std::deque<std::shared_ptr<ClientConnection>> ready;
    while (!core.stop_.load()) {
        {
            std::lock_guard<std::mutex> guard(core.requestLock_);
            for (auto& connection : core.threadSends_)
                ready.push_back(std::move(connection));
            core.threadSends_.clear();
        }
        // One turn of at most kLinkTurnBytes for each link, then the next link.
        for (std::size_t n = ready.size(); n > 0 && !core.stop_.load(); --n) {
            std::shared_ptr<ClientConnection> connection = std::move(ready.front());
            ready.pop_front();
            if (connection->Stopped()) continue;
            if (core.WriteFromSendThread(armed, connection)) ready.push_back(std::move(connection));
        }
        if (core.stop_.load()) break;
        // Links that became writable join the turns; with turns still due the wait is a look.
        if (!core.ServeEvents(
                core.sendPoll_.get(), core.sendWake_, armed,
                [&](const std::shared_ptr<ClientConnection>& connection, std::uint32_t) {
                    if (core.WriteFromSendThread(armed, connection)) ready.push_back(connection);
                },
                ready.empty() ? -1 : 0))
            break;
    }
    for (auto& entry : armed)
        RemoveFromPoll(core.sendPoll_.get(), entry.second->fd());
}

}  // namespace bmnet
