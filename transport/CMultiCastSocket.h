// Sends to or receives from one IPv4 multicast group. Messages are cut into packets and put
// together again as on every datagram socket of the library; sending is throttled by a
// process-wide send speed rather than by bandwidth.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"

namespace bmnet {
class DetachedThreads;
}

class BMNET_API CMultiCastSocket {
  public:
    static constexpr int kSocketBufferBytes = 1048576;
    // The receive buffer holds this many packets of the size set at construction.
    static constexpr int kReceiveBufferPackets = 100;
    static constexpr int kDefaultSendSpeed = 2;
    static constexpr int kMaxSendSpeed = 5;
    // Pause after every (speed + 1) packets of a message.
    static constexpr int kPacketPauseMs = 3;

    // Resets the process-wide send speed to its default.
    CMultiCastSocket();
    virtual ~CMultiCastSocket();
    CMultiCastSocket(const CMultiCastSocket&) = delete;
    CMultiCastSocket& operator=(const CMultiCastSocket&) = delete;

    // Opens the socket for group:port (network byte order) on the interface ifaceIp (a dotted
    // address; null or empty: the system's choice). receive != 0 joins the group and starts
    // the receive thread, which calls cb once per complete message with a pointer to the
    // sender's sockaddr_in as context; receive == 0 opens a send-only socket. A previous
    // socket is closed first. Returns 0 on failure; LastError() then tells why.
    BOOL Create(RECEIVE_CALLBACK cb, DWORD group, UINT port, const char* ifaceIp, int ttl,
                int receive, int usePool = 1);
    // The group as a dotted address.
    BOOL Create(RECEIVE_CALLBACK cb, const char* group, UINT port, const char* ifaceIp, int ttl,
                int receive, int usePool = 1);

    // Stops the receive thread and closes the socket; safe to call twice, from any thread,
    // also from inside the receive callback.
    void Close();

    // One datagram to the group at port (0: the port given to Create); bytes sent.
    int Send(UINT port, const BYTE* data, int len);
    // packetize == 0: the data goes repeat times as one datagram; len, or 0 when no datagram
    // could be sent. Otherwise the message is cut into packets and all of them go repeat
    // times, pausing after every (speed + 1) packets; returns the bytes sent, 0 when not open
    // or no cell could be had.
    int Send(UINT port, const BYTE* data, int len, int repeat, int packetize);

    // Clamped to 0..kMaxSendSpeed; shared by every multicast socket of the process.
    static void SetSendSpeed(int speed);
    static int GetSendSpeed();
    // Whether a message pauses after its packet number packetIndex at the given speed.
    static constexpr bool PausesAfter(int packetIndex, int speed) {
        return packetIndex > 0 && packetIndex % (speed + 1) == 0;
    }

    BOOL IsRunning();
    // The errno of the step that made the last Create fail, 0 after a success.
    int LastError() const { return lastError_.load(); }
    int GetReceiveBufferSize() const { return receiveBufferBytes_; }

    // The state of one open socket, shared with its receive thread so that a socket closed or
    // destroyed from inside its own callback stays sound until the thread returns.
    struct BMNET_LOCAL Link;

  protected:
    // Takes one received datagram on the receive thread (already cut to the receive buffer).
    virtual void OnReceiveData(BYTE* datagram, int length);

  private:
    std::shared_ptr<Link> CurrentLink();
    bool Fail(int error);
    static void ReceiveThread(std::shared_ptr<Link> link);
    BMNET_LOCAL static void ReceiveLoop(Link& link);

    std::mutex linkLock_;
    std::shared_ptr<Link> link_;
    // Receive threads of links closed from inside their own callback (under linkLock_).
    std::unique_ptr<bmnet::DetachedThreads> detached_;
    int receiveBufferBytes_ = 0;
    std::atomic<int> lastError_{0};
};
