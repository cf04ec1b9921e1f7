// Client end of a framed TCP connection to the classroom server (or to another member),
// direct or through a SOCKS5 proxy. One I/O thread per connection sends and receives;
// messages are queued in order, cut into packets when asked and paced to a bandwidth.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"

class MemCell;
namespace bmnet {
class DetachedThreads;
}

class BMNET_API CConnectSocket {
  public:
    static constexpr int kProxySocks5 = 2;
    static constexpr int kDefaultQueueLimit = 100;
    static constexpr int kConnectSeconds = 8;
    static constexpr int kKeepAliveIntervalMs = 10000;
    // Frames announcing more than this are taken for a bad header, never allocated.
    static constexpr int kMaxFrameBytes = 16 * 1024 * 1024;

    CConnectSocket();
    virtual ~CConnectSocket();
    CConnectSocket(const CConnectSocket&) = delete;
    CConnectSocket& operator=(const CConnectSocket&) = delete;

    // host and proxyHost are dotted addresses or names; an empty proxy host is allowed for a
    // direct connection. Ports in network byte order.
    BOOL Create(RECEIVE_CALLBACK cb, const char* host, UINT port, int proxyType,
                const char* proxyHost, UINT proxyPort, const char* user, const char* password,
                int usePool);
    // Addresses and ports in network byte order.
    BOOL Create(RECEIVE_CALLBACK cb, DWORD ip, UINT port, int proxyType, DWORD proxyIp,
                UINT proxyPort, const char* user, const char* password, int usePool);

    // Queues one message, all or nothing: len, or 0 when not connected, when more than the
    // queue limit cells wait and force is 0, or when no cell could be had. The caller keeps
    // its buffer. packetize cuts the message into packets; pacing sleeps on this thread.
    int Send(const BYTE* data, int len, int packetize, int bandwidthKbps, int force);
    // Appends a ready frame cell (one reference taken); returns its length, 0 when not
    // connected.
    int Send(MemCell* frame, int force);

    // Ends the connection; safe from any thread, also from inside the receive callback.
    void Close();
    // Aborts a direct connect in progress at its next one-second step.
    void Disconnect();
    int GetRemainSize();
    void SetTempBufSize(int limit);
    BOOL IsConnected();

    // A value for the owner, so a plain callback can find its way back from the context.
    void SetUserData(void* data) { userData_ = data; }
    void* GetUserData() const { return userData_; }

    // The state of one connection, shared with its threads so that a socket closed or
    // destroyed from inside its own callback stays sound until the I/O thread returns.
    struct BMNET_LOCAL Link;

  protected:
    // Receives each frame payload on the I/O thread; null reports the loss of the link.
    virtual void OnReceiveData(MemCell* payload);

  private:
    std::shared_ptr<Link> CurrentLink();
    void DeliverPayload(Link& link, MemCell* payload);
    static void IoThread(std::shared_ptr<Link> link);
    BMNET_LOCAL static void IoLoop(Link& link);
    static void KeepAliveThread(std::shared_ptr<Link> link);

    std::mutex linkLock_;
    std::shared_ptr<Link> link_;
    // I/O threads of links closed from inside their own callback (under linkLock_).
    std::unique_ptr<bmnet::DetachedThreads> detached_;
    std::atomic<int> countdown_{0};
    std::atomic<int> queueLimit_{kDefaultQueueLimit};
    void* userData_ = nullptr;
};
