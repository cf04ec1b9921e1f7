// Helpers of the listener and multicast tests: inboxes that plain receive callbacks fill and
// tests wait on, loopback raw sockets, test payloads.
#pragma once

#include <netinet/in.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "tcp_peer_fixture.h"
#include "transport/BmTypes.h"

namespace listentest {

using testpeer::kWaitMs;
// How long "nothing arrives" is watched.
constexpr int kQuietMs = 300;

struct Received {
    void* context = nullptr;
    std::vector<BYTE> data;
    bool lost = false;     // (null, 0, context)
    sockaddr_in sender{};  // filled when the context is a sender address
};

// Messages handed to one receive callback, in arrival order.
class MessageInbox {
  public:
    void Add(BYTE* data, int length, void* context, bool contextIsAddress);
    // Waits until pred holds for the messages so far; false on time-out.
    bool WaitFor(const std::function<bool(const std::vector<Received>&)>& pred,
                 int timeoutMs = kWaitMs);
    bool WaitForCount(size_t count, int timeoutMs = kWaitMs);
    std::vector<Received> Snapshot();
    size_t Count();
    void Clear();
    // Runs on the receive thread for every message before it is recorded.
    void SetHook(std::function<void(const Received&)> hook);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Received> messages_;
    std::function<void(const Received&)> hook_;
};

constexpr int kInboxes = 8;
MessageInbox& GetInbox(int index);
// A receive callback filling GetInbox(index); context taken as an object pointer.
RECEIVE_CALLBACK ObjectCallback(int index);
// The same for multicast, whose context is the sender's sockaddr_in.
RECEIVE_CALLBACK AddressCallback(int index);
void ClearInboxes();

// Polls state that no callback announces (every few milliseconds, bounded by timeoutMs).
bool Eventually(const std::function<bool()>& condition, int timeoutMs = kWaitMs);

// A message of that length whose bytes follow from seed; it never starts like a packet.
std::vector<BYTE> PlainMessage(int length, int seed);
DWORD LoopbackAddress();  // network byte order

// A blocking TCP socket connected to 127.0.0.1:portNet, or -1.
int RawConnect(UINT portNet);
bool WriteAll(int fd, const std::vector<BYTE>& bytes);
// One frame: magic, length, payload.
using testpeer::Frame;
// A single packet ("0") holding message.
std::vector<BYTE> SinglePacket(const std::vector<BYTE>& message, DWORD id = 7);

// A UDP port free on 127.0.0.1 at the time of the call, network byte order.
UINT FreeUdpPort();
// A datagram socket that sends multicast only through loopback, with the given TTL.
int LoopbackMulticastSender(int ttl);

}  // namespace listentest
