#include "transport/internal/FrameReader.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/ByteOrder.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/WireFormat.h"

namespace bmnet {

CFrameReader::CFrameReader(CMemCellPool* pool, int usePool, int maxFrameBytes, CBlockCache* blocks)
    : pool_(pool), usePool_(usePool), maxFrameBytes_(maxFrameBytes), blocks_(blocks) {}

CFrameReader::~CFrameReader() {
    if (cell_) cell_->Release(1);
    if (payload_) payload_->Release(1);
}

bool CFrameReader::Start() {
    if (!buffer_) buffer_.reset(new (std::nothrow) BYTE[kBufferBytes]);
    return buffer_ != nullptr;
}

BYTE* CFrameReader::WritePointer() const {
    if (cell_) return cell_->data + got_;
    return buffer_ ? buffer_.get() + end_ : nullptr;
}

int CFrameReader::WriteSpace() const {
    if (cell_) return cell_->length - got_;
    return buffer_ ? kBufferBytes - end_ : 0;
}

CFrameReader::Result CFrameReader::Advance(int n) {
    if (n < 0 || n > WriteSpace() || !buffer_) return kLost;
    if (cell_) {
        got_ += n;
        if (got_ < cell_->length) return kNeedMore;
        if (payload_) payload_->Release(1);
        payload_ = cell_;
        cell_ = nullptr;
        expectHeader_ = true;
        return kPayload;
    }
    end_ += n;
    return Parse();
}

CFrameReader::Result CFrameReader::Parse() {
    for (;;) {
        const int available = end_ - begin_;
        if (available < kFrameHeaderBytes) {
            // Keep the piece of a header at the front, so the buffer always has room.
            if (available > 0 && begin_ > 0)
                std::memmove(buffer_.get(), buffer_.get() + begin_, available);
            begin_ = 0;
            end_ = available;
            return kNeedMore;
        }
        const BYTE* header = buffer_.get() + begin_;
        begin_ += kFrameHeaderBytes;
        // A header without the magic or with an impossible length is skipped: the stream
        // resynchronises 8 bytes at a time.
        if (!HasMagic(header, kFrameHeaderBytes)) continue;
        const DWORD announced = GetU32(header + 4);
        if (announced == 0) return kLost;
        if (announced > static_cast<DWORD>(maxFrameBytes_)) continue;
        const int size = static_cast<int>(announced);
        MemCell* payload = AllocateReceiveCell(size, pool_, usePool_, blocks_);
        if (!payload) return kLost;
        const int here = std::min(size, end_ - begin_);
        if (here > 0) std::memcpy(payload->data, buffer_.get() + begin_, here);
        begin_ += here;
        if (here == size) {
            if (payload_) payload_->Release(1);
            payload_ = payload;
            expectHeader_ = true;
            return kPayload;
        }
        // The rest of this payload is read straight into its cell; the buffer is empty now.
        cell_ = payload;
        got_ = here;
        begin_ = end_ = 0;
        expectHeader_ = false;
        return kNeedMore;
    }
}

MemCell* CFrameReader::TakePayload() {
    MemCell* payload = payload_;
    payload_ = nullptr;
    return payload;
}

void DispatchClientPayload(BYTE* data, int length, CAssemblyList* assembly, CMemCellPool* pool,
                           int usePool, DeliverFn deliver, void* context) {
    if (length < 5 || !HasMagic(data, length)) {
        // The server sends most of its messages as plain frames.
        deliver(context, data, length);
        return;
    }
    if (data[4] == kTypeSingle) {
        if (length >= kSingleHeaderBytes)
            deliver(context, data + kSingleHeaderBytes, length - kSingleHeaderBytes);
    } else if (data[4] == kTypeFragment) {
        const sockaddr_in noSender{};
        FragmentAssembly* done =
            AssembleFragment(data + 5, length - 5, &noSender, assembly, pool, usePool);
        if (done) {
            deliver(context, done->message->data, static_cast<int>(done->total));
            assembly->Remove(done);
        }
    }
}

}  // namespace bmnet
