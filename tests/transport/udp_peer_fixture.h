// Helpers for the UDP socket tests: a plain UDP endpoint on loopback that the test drives by
// hand, inboxes that collect what the library's callbacks deliver, and a reflector (own id
// 0) running in a child process of its own, since the own id is process-wide.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "tcp_peer_fixture.h"
#include "transport/BmTypes.h"

class CUDPSocket;

namespace udptest {

constexpr int kUdpWaitMs = 5000;    // generous bound for something that must happen
constexpr int kUdpQuietMs = 300;    // how long "nothing arrives" is watched
constexpr int kProbeSpanMs = 5000;  // 10 × 500 ms probe
constexpr int kKeepAliveWaitMs = 15000;

// 127.0.0.1 in network byte order.
using testpeer::Loopback;
std::string Text(const sockaddr_in& a);

// A UDP socket bound to 127.0.0.1 on a port of the system's choice.
class RawUdpEndpoint {
  public:
    RawUdpEndpoint();
    ~RawUdpEndpoint();
    RawUdpEndpoint(const RawUdpEndpoint&) = delete;
    RawUdpEndpoint& operator=(const RawUdpEndpoint&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    UINT Port() const { return port_; }  // network byte order
    DWORD Ip() const { return Loopback(); }
    sockaddr_in Address() const;

    bool SendTo(DWORD ip, UINT port, const void* data, int length) const;
    bool SendTo(const sockaddr_in& to, const std::vector<BYTE>& data) const;
    // One datagram within timeoutMs.
    bool Receive(std::vector<BYTE>* data, sockaddr_in* from, int timeoutMs) const;
    // Datagrams until none arrives for quietMs (at most maxCount).
    std::vector<std::vector<BYTE>> ReceiveAll(int quietMs, int maxCount = 100000) const;

  private:
    int fd_ = -1;
    UINT port_ = 0;
};

// What one callback call delivered.
struct Delivery {
    std::vector<BYTE> data;
    sockaddr_in from{};
    int single = -1;  // raw callback only
};

class DeliveryInbox {
  public:
    void Push(const BYTE* data, int length, const void* context, int single);
    // True when at least count deliveries are in within timeoutMs.
    bool WaitFor(size_t count, int timeoutMs);
    std::vector<Delivery> Take();
    size_t Count();
    void Clear();

  private:
    std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<Delivery> items_;
};

// One inbox per N, so that callbacks (plain function pointers) of several sockets can be
// told apart.
template <int N>
DeliveryInbox& InboxOf() {
    static DeliveryInbox inbox;
    return inbox;
}

template <int N>
void Deliver(BYTE* data, int length, void* context) {
    InboxOf<N>().Push(data, length, context, -1);
}

template <int N>
void DeliverRaw(BYTE* packet, int length, void* context, int single) {
    InboxOf<N>().Push(packet, length, context, single);
}

// Opens a socket bound to 127.0.0.1 (port of the system's choice) in a mode without proxy.
bool OpenOnLoopback(CUDPSocket& socket, int mode, RECEIVE_CALLBACK cb = nullptr,
                    RAW_RECEIVE_CALLBACK raw = nullptr, UDP_TEST_CALLBACK test = nullptr);

USER_TABLE Peer(DWORD id, DWORD publicIp, UINT publicPort, DWORD privateIp, UINT privatePort);

// A 25-byte probe ("A" or "B") with the given fields.
std::vector<BYTE> Probe(BYTE type, DWORD probeId, DWORD targetIp, UINT targetPort, DWORD localIp,
                        UINT localPort);

// A message whose bytes show where they belong.
std::vector<BYTE> Pattern(int length, int seed = 0);

// The probe reflector: a CUDPCastSocket with own id 0 on 127.0.0.1 in a forked child.
// Start it before the test opens sockets of its own (a fork copies only the calling
// thread).
class ReflectorProcess {
  public:
    ReflectorProcess() = default;
    ~ReflectorProcess();
    ReflectorProcess(const ReflectorProcess&) = delete;
    ReflectorProcess& operator=(const ReflectorProcess&) = delete;

    bool Start();
    void Stop();
    UINT Port() const { return port_; }  // network byte order
    // The next probe the reflector's test callback reported, within timeoutMs.
    bool NextProbe(DWORD* id, DWORD* ip, UINT* port, int timeoutMs);

  private:
    pid_t pid_ = -1;
    int control_ = -1;  // closing it tells the child to end
    int reports_ = -1;
    UINT port_ = 0;
};

}  // namespace udptest
