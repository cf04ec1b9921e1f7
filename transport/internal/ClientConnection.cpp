#include "transport/internal/ClientConnection.h"

#include <sys/socket.h>

#include <cerrno>

namespace bmnet {
namespace {

std::atomic<std::uint64_t> g_nextSerial{1};

}  // namespace

ClientConnection::ClientConnection(UniqueFd fd, CClientSocket* owner_, RECEIVE_CALLBACK callback_,
                                   RAW_RECEIVE_CALLBACK raw_, CMemCellPool* pool_, int usePool_,
                                   int maxFrameBytes)
    : serial(g_nextSerial.fetch_add(1)),
      owner(owner_),
      callback(callback_),
      raw(raw_),
      pool(pool_),
      usePool(usePool_),
      fd_(std::move(fd)),
      reader_(pool_, usePool_, maxFrameBytes) {
    // One connection is one link: its incomplete messages hold at most a link's share.
    assembly.SetLinkShare(kMaxLinkPendingBytes);
}

ClientConnection::~ClientConnection() {
    if (tx_.cell) tx_.cell->Release(1);
    ReleaseQueue();
}

void ClientConnection::Shutdown() {
    if (fd_.valid()) ::shutdown(fd_.get(), SHUT_RDWR);
}

void ClientConnection::Stop() {
    stop_.store(true);
    Shutdown();
    ReleaseQueue();
}

void ClientConnection::ReleaseQueue() {
    std::deque<Item> dropped;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        dropped.swap(queue_);
    }
    for (Item& item : dropped)
        item.cell->Release(1);
}

bool ClientConnection::Enqueue(MemCell* cell, int offset, int length, int force, int limit,
                               bool* wakeWriter) {
    *wakeWriter = false;
    if (!cell || offset < 0 || length <= 0 || offset > cell->length - length) return false;
    std::lock_guard<std::mutex> guard(queueLock_);
    if (stop_.load() || !connected.load()) return false;
    if (!force && static_cast<int>(queue_.size()) > limit) return false;
    cell->AddRef(1);
    queue_.push_back({cell, offset, length});
    if (sendIdle_) {
        sendIdle_ = false;
        *wakeWriter = true;
    }
    return true;
}

int ClientConnection::Waiting() {
    std::lock_guard<std::mutex> guard(queueLock_);
    return static_cast<int>(queue_.size());
}

ClientConnection::FlushResult ClientConnection::Flush() {
    for (;;) {
        if (!tx_.cell) {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (stop_.load() || queue_.empty()) {
                sendIdle_ = true;
                return kFlushed;
            }
            tx_ = queue_.front();
            queue_.pop_front();
            txSent_ = 0;
        }
        const int left = tx_.length - txSent_;
        if (left > 0) {
            const ssize_t n = ::send(fd_.get(), tx_.cell->data + tx_.offset + txSent_,
                                     static_cast<size_t>(left), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return kBlocked;
                tx_.cell->Release(1);
                tx_ = Item{};
                return kBroken;
            }
            txSent_ += static_cast<int>(n);
            if (txSent_ < tx_.length) continue;
        }
        tx_.cell->Release(1);
        tx_ = Item{};
    }
}

bool ClientConnection::StartReading() {
    return reader_.Start();
}

ClientConnection::ReadResult ClientConnection::Read(int budget, PayloadFn onPayload) {
    ReceiveBatch batch;
    for (int i = 0; i < budget; ++i) {
        if (stop_.load()) return kDrained;
        const int space = reader_.WriteSpace();
        if (space <= 0) return kLost;
        const ssize_t n =
            ::recv(fd_.get(), reader_.WritePointer(), static_cast<size_t>(space), MSG_DONTWAIT);
        if (n > 0) {
            // Every frame already read is handed on before the next read.
            CFrameReader::Result result = reader_.Advance(static_cast<int>(n));
            while (result == CFrameReader::kPayload) {
                CellRef payload(reader_.TakePayload());
                onPayload(*this, payload.get());
                if (stop_.load()) return kDrained;
                result = reader_.Next();
            }
            if (result == CFrameReader::kLost) return kLost;
            continue;
        }
        if (n == 0) return kLost;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return kDrained;
        return kLost;
    }
    return kMore;
}

}  // namespace bmnet
