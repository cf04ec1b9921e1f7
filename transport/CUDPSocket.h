// UDP endpoint of a classroom member: keeps the table of peers it may talk to, sends
// datagrams to them, probes whether a peer is reachable through NAT ("A" answered by "B"),
// learns its own public address from the reflector (the endpoint whose own id is 0), keeps
// NAT mappings open ("C" echoed as "D") and can run through a SOCKS5 proxy by UDP
// ASSOCIATE. Every datagram that is not a probe or keep-alive goes to OnReceiveData, which
// the derived cast socket implements.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"

class CMemCellPool;

// A peer that answered a probe. Address and port in network byte order.
struct PEER_ADDRESS {
    DWORD id;  // 0 for the reflector
    DWORD ip;
    DWORD port;
};

namespace bmnet {
class DetachedThreads;
}

class BMNET_API CUDPSocket {
  public:
    static constexpr int kModeDirect = 0;
    static constexpr int kModeNatGateway = 1;
    static constexpr int kModeSocks5 = 2;

    static constexpr int kSocketBufferBytes = 1048576;
    static constexpr int kReceiveStepMs = 1000;
    static constexpr int kProbeAttempts = 10;
    static constexpr int kProbeWaitMs = 500;
    static constexpr int kNatKeepAliveIntervalMs = 5000;
    static constexpr int kRelayKeepAliveIntervalMs = 10000;
    static constexpr int kControlWatchStepMs = 1000;
    static constexpr int kProxyConnectSeconds = 8;
    static constexpr std::size_t kMaxProxyHostLength = 255;

    CUDPSocket();
    virtual ~CUDPSocket();
    CUDPSocket(const CUDPSocket&) = delete;
    CUDPSocket& operator=(const CUDPSocket&) = delete;

    // Opens the socket on the bind address and port (network byte order; 0 lets the system
    // choose) and starts its threads. mode: kModeDirect, kModeNatGateway or kModeSocks5
    // (through the proxy, a dotted address or a name; proxyPort in network byte order).
    // Does not close a previous socket: a socket still open refuses (0).
    BOOL Create(RECEIVE_CALLBACK cb, UDP_TEST_CALLBACK testCb, UINT port,
                RAW_RECEIVE_CALLBACK rawCb, int mode, const char* proxyHost, UINT proxyPort,
                const char* user, const char* password, int usePool = 1);
    // Stops the threads, closes the socket and forgets the peers; safe from any thread, also
    // from inside a callback. Returns 1.
    BOOL Close();

    // One datagram to ip:port (network byte order). Returns the data bytes sent, 0 when not
    // running or on failure.
    int Send(DWORD ip, UINT port, const BYTE* data, int len);

    // Appends a copy; entries with the same id are not merged. Returns 1.
    BOOL AddUser(const USER_TABLE& user);
    // Whether a peer with that id is listed.
    bool HasUser(UINT id) const;
    // Removes the first entry with that id from the peers, and from the reachable peers once
    // no entry with that id is left.
    BOOL DeleteUser(UINT id);
    // Probes whether the listed peer answers (id 0: learn my public address from the
    // reflector). Blocks up to kProbeAttempts × kProbeWaitMs. 1 when reachable.
    BOOL CallUser(UINT id);

    // The first IPv4 address of the host's own name (network byte order), 0 when none.
    static DWORD LocalIPAddress();
    // The local address Create binds to, dotted; default "0.0.0.0".
    void SetBindIP(const char* ip);

    // Process-wide settings shared by every socket of the library (TransportSettings.h).
    // Own id: 0 makes this process the probe reflector.
    static void Init(DWORD ownId);
    // Packet size, clamped to 300..2048.
    static void SetPackSize(int size);
    // kbit/s, 0 for no cap; negative values are ignored.
    static void SetBandWidth(int kbps);
    static DWORD GetOwnId();
    static int GetPackSize();
    static int GetBandWidth();

    BOOL IsRunning() const;
    // The port actually bound (network byte order), 0 when closed.
    UINT GetLocalPort() const;
    // My address as the reflector saw it (network byte order), 0 until learned.
    DWORD GetPublicIP() const;

    // The state one Create opens, shared with the socket's threads so that closing or
    // destroying the socket from inside a callback stays sound; and the receive path of one
    // thread (the link and the datagram's sender).
    struct BMNET_LOCAL Link;
    struct BMNET_LOCAL ReceivePath;

  protected:
    // Every datagram that is not a probe, a probe answer or a keep-alive; runs on the
    // receive thread. Empty here.
    virtual void OnReceiveData(BYTE* datagram, int length);
    // On the reflector, for each probe answered: calls the test callback with the entry's
    // id, public address and public port.
    virtual void OnUDPTest(USER_TABLE* entry);

    // Handles one datagram exactly as the receive thread does, as if it came from source.
    // For derived classes that feed datagrams of their own and for tests.
    void ProcessDatagram(BYTE* datagram, int length, const sockaddr_in& source);

    // What the datagram being handled came with; valid on the receive path (inside
    // OnReceiveData) only, null or 0 elsewhere. Static so that they stay sound even when a
    // callback has destroyed the socket.
    static sockaddr_in* LastSender();
    static RECEIVE_CALLBACK ReceiveCallback();
    static RAW_RECEIVE_CALLBACK RawCallback();
    static CMemCellPool* ReceivePool();
    static int ReceiveUsePool();
    // True once the socket whose datagram is being handled was closed (perhaps by the
    // callback just called): the handler must not touch the socket any more.
    static bool ReceiveClosed();

    // Sleeps on a sending thread; returns early, with false, when the socket is closed.
    bool PauseMs(int ms);

  private:
    std::shared_ptr<Link> CurrentLink() const;
    bool LinkSOCKSServer(Link& link, const std::string& proxyHost, UINT proxyPort,
                         const std::string& user, const std::string& password);
    void HandleDatagram(ReceivePath& path, BYTE* datagram, int length, const sockaddr_in& source);
    void HandleProbeAnswer(const BYTE* datagram, int length, const sockaddr_in& source);
    bool SendRaw(Link& link, DWORD ip, UINT port, const BYTE* data, int len, bool wait);
    static void ReceiveThread(std::shared_ptr<Link> link);
    BMNET_LOCAL static void ReceiveLoop(Link& link);
    static void KeepAliveThread(std::shared_ptr<Link> link);
    static void WatchThread(std::shared_ptr<Link> link);

    mutable std::mutex linkLock_;
    std::shared_ptr<Link> link_;
    // Receive threads of links closed from inside their own callback (under linkLock_).
    std::unique_ptr<bmnet::DetachedThreads> detached_;
    std::string bindIp_ = "0.0.0.0";

    // Guards the peers, the reachable peers, the keep-alive position and the probe state.
    mutable std::mutex tableLock_;
    std::vector<USER_TABLE> users_;
    std::vector<PEER_ADDRESS> reachable_;
    std::size_t keepAlivePosition_ = 0;

    // The one probe in progress.
    std::condition_variable probeDone_;
    bool probing_ = false;
    bool probeAnswered_ = false;
    bool probeSelfTest_ = false;
    DWORD probeTarget_ = 0;
    unsigned probeGeneration_ = 0;
    // Where the probe went: only answers from these count.
    sockaddr_in probed_[2] = {};
    int probedCount_ = 0;

    std::atomic<DWORD> publicIp_{0};
};
