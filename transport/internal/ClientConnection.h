// The state of one accepted TCP connection, shared by its CClientSocket and the listener's
// threads: the socket, the ordered send queue, the frame reader and the reassembly list. It
// lives as long as any of them holds it, so a client closed or reused on one thread never
// pulls the socket from under another.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/MemCell.h"
#include "transport/internal/SocketUtil.h"

class CClientSocket;
class CMemCellPool;

namespace bmnet {

class ClientConnection {
  public:
    enum FlushResult { kFlushed, kBlocked, kBroken };
    enum ReadResult { kDrained, kMore, kLost };
    using PayloadFn = void (*)(ClientConnection& connection, MemCell* payload);

    ClientConnection(UniqueFd fd, CClientSocket* owner, RECEIVE_CALLBACK callback,
                     RAW_RECEIVE_CALLBACK raw, CMemCellPool* pool, int usePool, int maxFrameBytes);
    ~ClientConnection();
    ClientConnection(const ClientConnection&) = delete;
    ClientConnection& operator=(const ClientConnection&) = delete;

    int fd() const { return fd_.get(); }
    // Unique for the life of the process; names the connection in the poll sets.
    const std::uint64_t serial;
    CClientSocket* const owner;
    const RECEIVE_CALLBACK callback;
    const RAW_RECEIVE_CALLBACK raw;
    CMemCellPool* const pool;
    const int usePool;

    // Cleared once, by whoever reports the loss of the connection.
    std::atomic<bool> connected{true};

    // The owner closed the connection: no more delivery and no loss notice; the socket is
    // shut down and the queue released. The socket closes with the last holder.
    void Stop();
    bool Stopped() const { return stop_.load(); }
    void Shutdown();

    // Any thread. Appends length bytes of cell at offset (one reference taken). Refused when
    // stopped or lost, or when more than limit items wait and force is 0. *wakeWriter is set
    // when no send was going on, so the writer thread must be told.
    bool Enqueue(MemCell* cell, int offset, int length, int force, int limit, bool* wakeWriter);
    int Waiting();

    // Writer thread only: sends what is queued until done or the socket is full.
    FlushResult Flush();
    bool writeArmed = false;

    // Reader thread only: reads at most budget times; every complete frame payload goes to
    // onPayload.
    bool StartReading();
    ReadResult Read(int budget, PayloadFn onPayload);
    // Its incomplete messages, held to kMaxLinkPendingBytes. Reader thread only.
    CAssemblyList assembly;

  private:
    struct Item {
        MemCell* cell = nullptr;
        int offset = 0;
        int length = 0;
    };
    void ReleaseQueue();

    UniqueFd fd_;
    std::atomic<bool> stop_{false};
    std::mutex queueLock_;
    std::deque<Item> queue_;
    bool sendIdle_ = true;
    Item tx_;
    int txSent_ = 0;
    CFrameReader reader_;
};

}  // namespace bmnet
