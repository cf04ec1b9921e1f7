// The accepting side of the framed TCP protocol: accepts connections on a port, makes one
// CClientSocket per connection (reusing released ones), receives for all of them on one
// thread and sends a message to one, several or all of them.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"

class CClientSocket;
namespace bmnet {
class DetachedThreads;
}

class BMNET_API CListenSocket {
  public:
    // Disconnected clients kept before the oldest is deleted.
    static constexpr int kMaxClosedClients = 500;
    // Frames announcing more are taken for a bad header, never allocated.
    static constexpr int kMaxFrameBytes = 1048576;

    CListenSocket();
    ~CListenSocket();
    CListenSocket(const CListenSocket&) = delete;
    CListenSocket& operator=(const CListenSocket&) = delete;

    // Closes a previous listener, then listens on the bind address at port (network byte order;
    // 0 picks a free port, see GetPort). useSendThread moves the sending of every client to
    // a thread of its own. Messages go to cb with the CClientSocket as context; rawCb (may be
    // null) sees every packet first. 0 when the socket cannot be made, bound or listened on,
    // or a thread cannot be started.
    BOOL Create(RECEIVE_CALLBACK cb, UINT port, RAW_RECEIVE_CALLBACK rawCb, int useSendThread,
                int usePool);
    // The local address the next Create listens on (dotted text; default "0.0.0.0"). False,
    // and no change, for text that is not an IPv4 address.
    BOOL SetBindIP(const char* ip);
    // Stops every thread, then deletes every client. Safe from any thread, also from inside
    // the receive callback.
    void Close();

    // Messages to a client go out in the order they were sent within each stream; the streams
    // of a client take turns of a few kilobytes, so a short message is not held behind a long
    // one of another stream. The stream is named in the bits of a send's force above the
    // lowest byte (StreamForce); plain force values 0 and 1 send on stream 0.
    static constexpr int kStreamShift = 8;
    static constexpr unsigned kMaxStream = (1u << 23) - 1;
    static constexpr int StreamForce(int force, unsigned stream) {
        return (force ? 1 : 0) | static_cast<int>((stream & kMaxStream) << kStreamShift);
    }

    // To one client, or to every active client when client is null: len, or 0 when not
    // running, when no cell could be had, or when the one client refused the message.
    int Send(void* client, const BYTE* data, int len, int packetize, int force);
    // To every client of the array, frame by frame; a client that refuses a frame (queue
    // full, connection gone, not one of this listener's clients) is removed from the array
    // and the next one still gets it. len, or 0 when not running or no cell could be had.
    int Send(std::vector<CClientSocket*>& clients, const BYTE* data, int len, int packetize,
             int force);

    // Shuts the client's connection down and moves it to the closed clients; null does so
    // for every active client. Beyond kMaxClosedClients the oldest closed client is deleted.
    void Disconnect(CClientSocket* client);
    // Closes the client and keeps it for reuse by a later connection.
    void FreeSktClt(CClientSocket* client);

    // Starts receiving on the client's connection; 1, or 0 when not running.
    BOOL PostRecvRequestToIO(CClientSocket* client);
    // Tells the sending thread that the client has cells queued; FALSE when not running.
    BOOL PostSendRequestToIO(CClientSocket* client);

    BOOL IsRunning();
    // The bound port, network byte order; 0 when not running.
    UINT GetPort();
    int GetActiveCount();
    int GetClosedCount();
    int GetReusableCount();
    std::vector<CClientSocket*> GetActiveClients();

  private:
    friend class CClientSocket;
    std::shared_ptr<bmnet::ListenCore> CurrentCore();

    DWORD bindIp_ = 0;  // network byte order; 0 = any address
    std::mutex coreLock_;
    std::shared_ptr<bmnet::ListenCore> core_;
    // Dispatch threads of listeners stopped from inside their own callback (under coreLock_).
    std::unique_ptr<bmnet::DetachedThreads> detached_;
};
