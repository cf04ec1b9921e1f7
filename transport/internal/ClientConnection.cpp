#include "transport/internal/ClientConnection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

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
    // The kernel keeps little unsent, so that the turns of the streams decide what goes next.
    const int unsent = kKernelUnsentBytes;
    ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsent, sizeof unsent);
}

ClientConnection::~ClientConnection() {
    for (Item& item : batch_)
        item.cell->Release(1);
    batch_.clear();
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
    std::deque<Stream> dropped;
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        dropped.swap(streams_);
        queued_ = 0;
        turnUsed_ = 0;
    }
    for (Stream& stream : dropped)
        for (Item& item : stream.items)
            item.cell->Release(1);
}

bool ClientConnection::Enqueue(MemCell* cell, int offset, int length, int force, int limit,
                               bool* wakeWriter) {
    *wakeWriter = false;
    if (!cell || offset < 0 || length <= 0 || offset > cell->length - length) return false;
    const bool forced = (force & kForceMask) != 0;
    const std::uint32_t key = static_cast<std::uint32_t>(force) >> kStreamShift;
    std::lock_guard<std::mutex> guard(queueLock_);
    if (stop_.load() || !connected.load()) return false;
    if (!forced && queued_ + batchCount_.load() > limit) return false;
    Stream* stream = nullptr;
    for (Stream& s : streams_)
        if (s.key == key) {
            stream = &s;
            break;
        }
    if (!stream) {
        // A stream with nothing waiting joins the end of the turns.
        streams_.push_back(Stream{key, {}});
        stream = &streams_.back();
    }
    cell->AddRef(1);
    stream->items.push_back({cell, offset, length});
    ++queued_;
    if (sendIdle_) {
        sendIdle_ = false;
        *wakeWriter = true;
    }
    return true;
}

int ClientConnection::Waiting() {
    std::lock_guard<std::mutex> guard(queueLock_);
    return queued_ + batchCount_.load();
}

void ClientConnection::TakeBatchLocked() {
    int bytes = 0;
    while (!streams_.empty() && static_cast<int>(batch_.size()) < kMaxFramesPerWrite &&
           bytes < kMaxBytesPerWrite) {
        Stream& front = streams_.front();
        if (front.items.empty() || turnUsed_ >= kStreamTurnBytes) {
            // Its turn is over: to the back while it has more, else out.
            turnUsed_ = 0;
            if (front.items.empty()) {
                streams_.pop_front();
            } else {
                Stream moved = std::move(front);
                streams_.pop_front();
                streams_.push_back(std::move(moved));
            }
            continue;
        }
        const Item item = front.items.front();
        front.items.pop_front();
        --queued_;
        batch_.push_back(item);
        bytes += item.length;
        turnUsed_ += item.length;
    }
    batchCount_.store(static_cast<int>(batch_.size()));
}

ClientConnection::FlushResult ClientConnection::Flush(int budget) {
    int written = 0;
    for (;;) {
        if (batch_.empty()) {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (stop_.load() || queued_ == 0) {
                sendIdle_ = true;
                return kFlushed;
            }
            if (budget > 0 && written >= budget) return kTurnUsed;
            TakeBatchLocked();
            batchSent_ = 0;
        }
        iovec parts[kMaxFramesPerWrite];
        int count = 0;
        for (const Item& item : batch_) {
            if (count == kMaxFramesPerWrite) break;
            const int skip = count == 0 ? batchSent_ : 0;
            parts[count].iov_base = item.cell->data + item.offset + skip;
            parts[count].iov_len = static_cast<size_t>(item.length - skip);
            ++count;
        }
        msghdr message{};
        message.msg_iov = parts;
        message.msg_iovlen = static_cast<size_t>(count);
        const ssize_t n = ::sendmsg(fd_.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return kBlocked;
            return kBroken;
        }
        written += static_cast<int>(n);
        // Whole frames written leave the batch; a frame written in part stays first.
        std::size_t left = static_cast<std::size_t>(n);
        while (!batch_.empty()) {
            Item& first = batch_.front();
            const std::size_t rest = static_cast<std::size_t>(first.length - batchSent_);
            if (left < rest) {
                batchSent_ += static_cast<int>(left);
                break;
            }
            left -= rest;
            first.cell->Release(1);
            batch_.pop_front();
            batchSent_ = 0;
        }
        batchCount_.store(static_cast<int>(batch_.size()));
        if (stop_.load()) return kFlushed;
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
