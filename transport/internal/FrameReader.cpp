#include "transport/internal/FrameReader.h"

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
    if (cell_) return true;
    return StartHeader();
}

bool CFrameReader::StartHeader() {
    // Header cells always come from the pool.
    cell_ = pool_->GetCell(kFrameHeaderBytes);
    got_ = 0;
    expectHeader_ = true;
    return cell_ != nullptr;
}

BYTE* CFrameReader::WritePointer() const {
    return cell_ ? cell_->data + got_ : nullptr;
}

int CFrameReader::WriteSpace() const {
    return cell_ ? cell_->length - got_ : 0;
}

CFrameReader::Result CFrameReader::Advance(int n) {
    if (!cell_ || n < 0 || n > WriteSpace()) return kLost;
    got_ += n;
    if (got_ < cell_->length) return kNeedMore;
    if (expectHeader_) {
        if (!HasMagic(cell_->data, kFrameHeaderBytes)) {
            got_ = 0;  // resynchronise 8 bytes at a time
            return kNeedMore;
        }
        const DWORD announced = GetU32(cell_->data + 4);
        if (announced == 0) return kLost;
        if (announced > static_cast<DWORD>(maxFrameBytes_)) {
            got_ = 0;
            return kNeedMore;
        }
        const int size = static_cast<int>(announced);
        if (cell_->capacity >= size) {
            cell_->length = size;
        } else {
            MemCell* payload = AllocateReceiveCell(size, pool_, usePool_, blocks_);
            if (!payload) return kLost;
            cell_->Release(1);
            cell_ = payload;
        }
        got_ = 0;
        expectHeader_ = false;
        return kNeedMore;
    }
    MemCell* payload = cell_;
    cell_ = nullptr;
    // The next header is asked for before the payload is handed on.
    if (!StartHeader()) {
        payload->Release(1);
        return kLost;
    }
    if (payload_) payload_->Release(1);
    payload_ = payload;
    return kPayload;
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
