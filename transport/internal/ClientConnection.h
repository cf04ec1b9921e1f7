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
    // kTurnUsed: the byte budget of the turn is spent and more waits.
    enum FlushResult { kFlushed, kBlocked, kBroken, kTurnUsed };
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

    // Frames queue by stream: each stream keeps its order, and the streams take turns of at
    // most kStreamTurnBytes, so a short message of one stream waits for at most a turn of
    // each other stream, not for everything queued before it.
    static constexpr int kStreamTurnBytes = 16 * 1024;
    // One system call writes at most this many frames and bytes.
    static constexpr int kMaxFramesPerWrite = 64;
    static constexpr int kMaxBytesPerWrite = 64 * 1024;
    // Unsent bytes the kernel may hold for the connection: beyond it a write stops short, so
    // the order of what follows is still ours to choose.
    static constexpr int kKernelUnsentBytes = 64 * 1024;
    // How a send's force argument carries the stream (CListenSocket::StreamForce).
    static constexpr int kForceMask = 0xFF;
    static constexpr int kStreamShift = 8;

    // Any thread. Appends length bytes of cell at offset (one reference taken) to the stream
    // the bits of force above kForceMask name (see CListenSocket::kStreamShift). Refused when
    // stopped or lost, or when more than limit items wait and the low byte of force is 0.
    // *wakeWriter is set when no send was going on, so the writer thread must be told.
    bool Enqueue(MemCell* cell, int offset, int length, int force, int limit, bool* wakeWriter);
    int Waiting();

    // Writer thread only: sends what is queued until done, the socket is full or budget bytes
    // have gone (budget <= 0: no limit).
    FlushResult Flush(int budget = 0);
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
    struct Stream {
        std::uint32_t key = 0;
        std::deque<Item> items;
    };
    void ReleaseQueue();
    // Moves the next frames by the streams' turns into the batch. Under queueLock_.
    void TakeBatchLocked();

    UniqueFd fd_;
    std::atomic<bool> stop_{false};
    std::mutex queueLock_;
    // Streams with frames waiting, in the order of their turns; the front one is served.
    std::deque<Stream> streams_;
    int turnUsed_ = 0;  // bytes the front stream has had in its turn
    int queued_ = 0;    // frames in streams_
    bool sendIdle_ = true;
    // Writer thread only: frames taken for writing, in wire order; the first may be partly
    // written (batchSent_ bytes), so it always goes first.
    std::deque<Item> batch_;
    int batchSent_ = 0;
    std::atomic<int> batchCount_{0};  // batch_.size(), for Waiting on other threads
    CFrameReader reader_;
};

}  // namespace bmnet
