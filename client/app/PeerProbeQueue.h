// Reachability probes of UDP peers, one after another on a thread of their own: a probe waits
// seconds for the member's answer (the socket runs one probe at a time), so the interface
// thread only queues members and never waits for a probe that runs. Stop, at close, drops the
// members still waiting and joins the probe under way.
//
// Threads: Add and Stop on one thread (the interface thread); the probes on the queue's own.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "base/BaseTypes.h"

class CUDPCastSocket;

class PeerProbeQueue {
  public:
    explicit PeerProbeQueue(CUDPCastSocket& udp) : udp_(udp) {}
    ~PeerProbeQueue() { Stop(); }
    PeerProbeQueue(const PeerProbeQueue&) = delete;
    PeerProbeQueue& operator=(const PeerProbeQueue&) = delete;

    // The member is probed once the probes queued before have ended; nothing after Stop.
    void Add(DWORD member);
    // Later probes are dropped; the one under way ends (joined) before this returns.
    void Stop();

  private:
    void Loop();

    CUDPCastSocket& udp_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<DWORD> members_;  // guarded by lock_
    bool stop_ = false;          // guarded by lock_
    std::thread thread_;
};
