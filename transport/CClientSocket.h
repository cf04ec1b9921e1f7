// One accepted connection of a CListenSocket: an ordered send queue with a length limit, and
// delivery of every complete received message to the receive callback with this client as
// context. The listener's threads do the socket work; clients are made, reused and deleted by
// the listener.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"

class CListenSocket;
class MemCell;

class BMNET_API CClientSocket {
  public:
    static constexpr int kDefaultQueueLimit = 50;

    CClientSocket();
    virtual ~CClientSocket();
    CClientSocket(const CClientSocket&) = delete;
    CClientSocket& operator=(const CClientSocket&) = delete;

    // Takes over the accepted socket s (closed here when this fails) of the peer at
    // peerAddress:peerPort (network byte order) and starts receiving on the listener's
    // thread. A previous connection is closed first. 1 on success, 0 when the listener is not
    // running or no cell could be had.
    BOOL Create(RECEIVE_CALLBACK cb, int s, DWORD peerAddress, int peerPort,
                RAW_RECEIVE_CALLBACK rawCb, CListenSocket* listener, int usePool);

    // Queues a ready frame cell (one reference taken): its length, or 0 for a null cell, when
    // not connected, or when more than the queue limit cells wait and force is 0.
    int Send(MemCell* frame, int force);

    // Ends the connection: no more delivery, queued cells released, socket shut down.
    void Close();
    // Shuts the connection down both ways, nothing else; the listener then reports the loss.
    void CloseSocketHandle();
    // Looks without waiting whether the peer has closed or reset the connection.
    BOOL IsDisconnected();
    BOOL IsConnected();

    void SetTempBufSize(int limit);
    int GetRemainSize();
    DWORD GetPeerAddress() const { return peerAddress_.load(); }
    int GetPeerPort() const { return peerPort_.load(); }
    CListenSocket* GetListener() const { return listener_.load(); }

    // A value for the owner, so a plain callback can find its way back from the context.
    void SetUserData(void* data) { userData_.store(data); }
    void* GetUserData() const { return userData_.load(); }

  protected:
    // Takes each received frame payload on the listener's receive thread; null reports the
    // loss of the connection.
    virtual void OnReceiveData(MemCell* payload);

  private:
    friend class bmnet::ListenCore;
    friend class CListenSocket;

    BOOL Attach(const std::shared_ptr<bmnet::ListenCore>& core, CListenSocket* listener,
                RECEIVE_CALLBACK cb, int s, DWORD peerAddress, int peerPort,
                RAW_RECEIVE_CALLBACK rawCb, int usePool);
    int SendFrame(MemCell* cell, int offset, int length, int force);
    std::shared_ptr<bmnet::ClientConnection> Connection();
    // Called by the listener's receive thread for each payload of connection (null: lost).
    static void Deliver(bmnet::ClientConnection& connection, MemCell* payload);
    static void DeliverMessage(void* context, BYTE* data, int length);

    std::mutex connectionLock_;
    std::shared_ptr<bmnet::ClientConnection> connection_;
    std::weak_ptr<bmnet::ListenCore> core_;
    std::atomic<CListenSocket*> listener_{nullptr};
    std::atomic<DWORD> peerAddress_{0};
    std::atomic<int> peerPort_{0};
    std::atomic<int> queueLimit_{kDefaultQueueLimit};
    std::atomic<void*> userData_{nullptr};
};
