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
    if (view_) {
        if (view_->IsShared() && !view_->OwnData()) view_->length = 0;
        view_->Release(1);
    }
}

void CFrameReader::ReleaseView() {
    if (!view_) return;
    if (view_->IsShared()) {
        // Kept beyond its delivery: it becomes an ordinary cell with its own bytes (or, short
        // of memory, empty), and the next frame gets a new view.
        if (!view_->OwnData()) view_->length = 0;
        view_->Release(1);
        view_ = nullptr;
    }
}

bool CFrameReader::Start() {
    return true;
}

BYTE* CFrameReader::ThreadBuffer() {
    thread_local std::unique_ptr<BYTE[]> buffer;
    if (!buffer) buffer.reset(new (std::nothrow) BYTE[kBufferBytes]);
    return buffer.get();
}

BYTE* CFrameReader::WritePointer() const {
    if (cell_) return cell_->data + got_;
    BYTE* buffer = ThreadBuffer();
    if (!buffer) return nullptr;
    if (pendingLength_ > 0) std::memcpy(buffer, pending_, pendingLength_);
    return buffer + pendingLength_;
}

int CFrameReader::WriteSpace() const {
    if (cell_) return cell_->length - got_;
    return ThreadBuffer() ? kBufferBytes - pendingLength_ : 0;
}

CFrameReader::Result CFrameReader::Advance(int n) {
    if (n < 0 || n > WriteSpace()) return kLost;
    ReleaseView();
    if (cell_) {
        got_ += n;
        if (got_ < cell_->length) return kNeedMore;
        if (payload_) payload_->Release(1);
        payload_ = cell_;
        cell_ = nullptr;
        expectHeader_ = true;
        return kPayload;
    }
    buffer_ = ThreadBuffer();
    begin_ = 0;
    end_ = pendingLength_ + n;
    pendingLength_ = 0;
    return Parse();
}

CFrameReader::Result CFrameReader::Next() {
    ReleaseView();
    if (cell_ || !buffer_) return kNeedMore;
    return Parse();
}

CFrameReader::Result CFrameReader::Parse() {
    for (;;) {
        const int available = end_ - begin_;
        if (available < kFrameHeaderBytes) {
            // The piece of a header left over leads the next read.
            if (available > 0) std::memcpy(pending_, buffer_ + begin_, available);
            pendingLength_ = available;
            buffer_ = nullptr;
            begin_ = end_ = 0;
            return kNeedMore;
        }
        const BYTE* header = buffer_ + begin_;
        begin_ += kFrameHeaderBytes;
        // A header without the magic or with an impossible length is skipped: the stream
        // resynchronises 8 bytes at a time.
        if (!HasMagic(header, kFrameHeaderBytes)) continue;
        const DWORD announced = GetU32(header + 4);
        if (announced == 0) return kLost;
        if (announced > static_cast<DWORD>(maxFrameBytes_)) continue;
        const int size = static_cast<int>(announced);
        if (size <= end_ - begin_) {
            if (!view_) NewCell(0, &view_);
            if (view_) {
                view_->data = buffer_ + begin_;
                view_->capacity = view_->length = size;
                view_->AddRef(1);
                begin_ += size;
                if (payload_) payload_->Release(1);
                payload_ = view_;
                expectHeader_ = true;
                return kPayload;
            }
        }
        MemCell* payload = AllocateReceiveCell(size, pool_, usePool_, blocks_);
        if (!payload) return kLost;
        const int here = std::min(size, end_ - begin_);
        if (here > 0) std::memcpy(payload->data, buffer_ + begin_, here);
        begin_ += here;
        if (here == size) {
            if (payload_) payload_->Release(1);
            payload_ = payload;
            expectHeader_ = true;
            return kPayload;
        }
        // The rest of this payload is read straight into its cell; nothing else is buffered.
        cell_ = payload;
        got_ = here;
        buffer_ = nullptr;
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
