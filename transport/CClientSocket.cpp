#include "transport/CClientSocket.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "transport/CListenSocket.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/ClientConnection.h"
#include "transport/internal/ListenCore.h"
#include "transport/internal/PacketDispatch.h"
#include "transport/internal/SocketUtil.h"

using namespace bmnet;

namespace {

constexpr int kLowDelayTos = 0x10;

// The connection whose payload the listener's receive thread is delivering.
thread_local ClientConnection* t_delivering = nullptr;

}  // namespace

CClientSocket::CClientSocket() = default;

CClientSocket::~CClientSocket() {
    Close();
}

std::shared_ptr<ClientConnection> CClientSocket::Connection() {
    std::lock_guard<std::mutex> guard(connectionLock_);
    return connection_;
}

BOOL CClientSocket::Create(RECEIVE_CALLBACK cb, int s, DWORD peerAddress, int peerPort,
                           RAW_RECEIVE_CALLBACK rawCb, CListenSocket* listener, int usePool) {
    std::shared_ptr<ListenCore> core = listener ? listener->CurrentCore() : nullptr;
    if (!core || !core->Running()) {
        Close();
        UniqueFd refused(s);
        return 0;
    }
    return Attach(core, listener, cb, s, peerAddress, peerPort, rawCb, usePool);
}

BOOL CClientSocket::Attach(const std::shared_ptr<ListenCore>& core, CListenSocket* listener,
                           RECEIVE_CALLBACK cb, int s, DWORD peerAddress, int peerPort,
                           RAW_RECEIVE_CALLBACK rawCb, int usePool) {
    Close();
    UniqueFd fd(s);
    if (!fd.valid() || !SetNonBlocking(fd.get())) return 0;
    const int tos = kLowDelayTos;
    ::setsockopt(fd.get(), IPPROTO_IP, IP_TOS, &tos, sizeof tos);
    // Small control messages must not wait behind Nagle's algorithm.
    const int one = 1;
    ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    auto connection = std::make_shared<ClientConnection>(
        std::move(fd), this, cb, rawCb, core->Pool(), usePool, CListenSocket::kMaxFrameBytes);
    // The first header cell is had before the connection counts as made.
    if (!connection->StartReading()) return 0;
    listener_.store(listener);
    peerAddress_.store(peerAddress);
    peerPort_.store(peerPort);
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        core_ = core;
        connection_ = connection;
    }
    core->PostReceive(connection);
    return 1;
}

void CClientSocket::Close() {
    std::shared_ptr<ClientConnection> connection;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        connection = std::move(connection_);
    }
    // The socket itself closes with the last holder (the listener's threads drop it when
    // they see it stopped); the reassembly entries go with it.
    if (connection) connection->Stop();
}

void CClientSocket::CloseSocketHandle() {
    if (std::shared_ptr<ClientConnection> connection = Connection()) connection->Shutdown();
}

BOOL CClientSocket::IsConnected() {
    std::shared_ptr<ClientConnection> connection = Connection();
    return connection && connection->connected.load() && !connection->Stopped();
}

BOOL CClientSocket::IsDisconnected() {
    std::shared_ptr<ClientConnection> connection = Connection();
    if (!connection) return 1;  // no connection at all
    pollfd p{connection->fd(), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) return 0;
    BYTE byte = 0;
    const ssize_t n = ::recv(connection->fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n > 0) return 0;
    if (n == 0) return 1;
    const int error = errno;
    return error == ENETRESET || error == ECONNABORTED || error == ECONNRESET || error == EINVAL;
}

void CClientSocket::SetTempBufSize(int limit) {
    queueLimit_.store(limit);
}

int CClientSocket::GetRemainSize() {
    std::shared_ptr<ClientConnection> connection = Connection();
    return connection ? connection->Waiting() : 0;
}

int CClientSocket::Send(MemCell* frame, int force) {
    if (!frame) return 0;
    return SendFrame(frame, 0, frame->length, force);
}

int CClientSocket::SendFrame(MemCell* cell, int offset, int length, int force) {
    std::shared_ptr<ClientConnection> connection;
    std::weak_ptr<ListenCore> core;
    {
        std::lock_guard<std::mutex> guard(connectionLock_);
        connection = connection_;
        core = core_;
    }
    if (!connection) return 0;
    bool wakeWriter = false;
    if (!connection->Enqueue(cell, offset, length, force, queueLimit_.load(), &wakeWriter))
        return 0;
    if (wakeWriter) {
        if (std::shared_ptr<ListenCore> owner = core.lock()) owner->PostSend(connection);
    }
    return length;
}

void CClientSocket::Deliver(ClientConnection& connection, MemCell* payload) {
    ClientConnection* previous = t_delivering;
    t_delivering = &connection;
    connection.owner->OnReceiveData(payload);
    t_delivering = previous;
}

void CClientSocket::OnReceiveData(MemCell* payload) {
    ClientConnection* connection = t_delivering;
    if (!connection || connection->owner != this) return;
    if (!payload) {
        if (connection->callback) connection->callback(nullptr, 0, this);
        return;
    }
    DispatchPacket(payload->data, payload->length, kMinServerPayloadBytes, nullptr,
                   &connection->assembly, connection->pool, connection->usePool, connection->raw,
                   this, &CClientSocket::DeliverMessage, this);
}

void CClientSocket::DeliverMessage(void* context, BYTE* data, int length) {
    ClientConnection* connection = t_delivering;
    if (connection && connection->callback)
        connection->callback(data, length, static_cast<CClientSocket*>(context));
}
