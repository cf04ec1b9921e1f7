#include "transport/CListenSocket.h"

#include <arpa/inet.h>

#include "transport/CClientSocket.h"
#include "transport/internal/ClientConnection.h"
#include "transport/internal/ListenCore.h"

static_assert(CListenSocket::kStreamShift == bmnet::ClientConnection::kStreamShift &&
                  (1 << CListenSocket::kStreamShift) - 1 == bmnet::ClientConnection::kForceMask,
              "the stream bits of force as the connection reads them");

using bmnet::ListenCore;

CListenSocket::CListenSocket() : detached_(std::make_unique<bmnet::DetachedThreads>()) {}

CListenSocket::~CListenSocket() {
    Close();
}

std::shared_ptr<ListenCore> CListenSocket::CurrentCore() {
    std::lock_guard<std::mutex> guard(coreLock_);
    return core_;
}

BOOL CListenSocket::SetBindIP(const char* ip) {
    in_addr parsed{};
    if (!ip || ::inet_pton(AF_INET, ip, &parsed) != 1) return 0;
    bindIp_ = parsed.s_addr;
    return 1;
}

BOOL CListenSocket::Create(RECEIVE_CALLBACK cb, UINT port, RAW_RECEIVE_CALLBACK rawCb,
                           int useSendThread, int usePool) {
    Close();
    auto core = std::make_shared<ListenCore>(this, cb, rawCb, useSendThread, usePool);
    {
        // Published before the threads start, so that a client made at once finds it.
        std::lock_guard<std::mutex> guard(coreLock_);
        core_ = core;
    }
    if (!core->Start(bindIp_, port)) {
        Close();
        return 0;
    }
    return 1;
}

void CListenSocket::Close() {
    std::shared_ptr<ListenCore> core;
    std::vector<std::shared_ptr<bmnet::ThreadExit>> ended;
    {
        std::lock_guard<std::mutex> guard(coreLock_);
        core = std::move(core_);
        ended = detached_->TakeOthers();
    }
    // A dispatch thread that stopped its own listener earlier is waited for here, so that
    // nothing it still runs outlives the owner.
    bmnet::DetachedThreads::WaitAll(ended);
    if (core && core->Stop()) {
        std::lock_guard<std::mutex> guard(coreLock_);
        detached_->Add(core->DispatchExit());
    }
}

int CListenSocket::Send(void* client, const BYTE* data, int len, int packetize, int force) {
    std::shared_ptr<ListenCore> core = CurrentCore();
    if (!core) return 0;
    if (!client) return core->SendToAll(data, len, packetize, force);
    return core->Send(static_cast<CClientSocket*>(client), data, len, packetize, force);
}

int CListenSocket::Send(std::vector<CClientSocket*>& clients, const BYTE* data, int len,
                        int packetize, int force) {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core ? core->Send(clients, data, len, packetize, force) : 0;
}

void CListenSocket::Disconnect(CClientSocket* client) {
    if (std::shared_ptr<ListenCore> core = CurrentCore()) core->Disconnect(client);
}

void CListenSocket::FreeSktClt(CClientSocket* client) {
    if (std::shared_ptr<ListenCore> core = CurrentCore()) core->FreeSktClt(client);
}

BOOL CListenSocket::PostRecvRequestToIO(CClientSocket* client) {
    std::shared_ptr<ListenCore> core = CurrentCore();
    if (!core || !core->Running() || !client) return 0;
    std::shared_ptr<bmnet::ClientConnection> connection = client->Connection();
    if (!connection) return 0;
    core->PostReceive(connection);
    return 1;
}

BOOL CListenSocket::PostSendRequestToIO(CClientSocket* client) {
    std::shared_ptr<ListenCore> core = CurrentCore();
    if (!core || !core->Running() || !client) return 0;
    std::shared_ptr<bmnet::ClientConnection> connection = client->Connection();
    if (!connection) return 0;
    core->PostSend(connection);
    return 1;
}

BOOL CListenSocket::IsRunning() {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core && core->Running();
}

UINT CListenSocket::GetPort() {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core && core->Running() ? core->Port() : 0;
}

int CListenSocket::GetActiveCount() {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core ? core->ActiveCount() : 0;
}

int CListenSocket::GetClosedCount() {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core ? core->ClosedCount() : 0;
}

int CListenSocket::GetReusableCount() {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core ? core->ReusableCount() : 0;
}

std::vector<CClientSocket*> CListenSocket::GetActiveClients() {
    std::shared_ptr<ListenCore> core = CurrentCore();
    return core ? core->ActiveClients() : std::vector<CClientSocket*>{};
}
