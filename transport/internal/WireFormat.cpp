#include "transport/internal/WireFormat.h"

#include <cstring>
#include <mutex>

#include "base/ByteOrder.h"
#include "transport/TransportSettings.h"
#include "transport/internal/CMemCellPool.h"

namespace bmnet {
namespace {

// Serialises id assignment and cutting across every socket of the process.
std::mutex g_packetizerLock;
WORD g_singleCounter = 1;
WORD g_fragmentCounter = 1;

DWORD MakeId(WORD counter) {
    return (OwnId() & 0xFFFFu) << 16 | counter;
}

// The header every fragment of one message carries (message id, whole length, fragment
// count, the full fragment size), built once: each fragment copies it, writes its own index
// and its piece of the message behind it.
class FragmentHeader {
  public:
    FragmentHeader(DWORD id, int length, int count, int fragmentSize) {
        PutU32(bytes_, kMagic);
        bytes_[4] = kTypeFragment;
        PutU32(bytes_ + 5, id);
        PutU32(bytes_ + 9, static_cast<DWORD>(length));
        PutU16(bytes_ + 13, static_cast<WORD>(count));
        PutU16(bytes_ + kIndexAt, 0);
        PutU16(bytes_ + 17, static_cast<WORD>(fragmentSize));
    }
    // Fragment index at out, carrying piece bytes from data. Returns the end of what it wrote.
    BYTE* Put(BYTE* out, int index, const BYTE* data, int piece) const {
        std::memcpy(out, bytes_, kFragmentHeaderBytes);
        PutU16(out + kIndexAt, static_cast<WORD>(index));
        std::memcpy(out + kFragmentHeaderBytes, data, static_cast<std::size_t>(piece));
        return out + kFragmentHeaderBytes + piece;
    }

  private:
    static constexpr int kIndexAt = 15;
    BYTE bytes_[kFragmentHeaderBytes];
};

}  // namespace

bool HasMagic(const BYTE* p, int len) {
    return len >= 4 && GetU32(p) == kMagic;
}

MemCell* BuildFrame(const BYTE* source, int length, int* frameLength, CMemCellPool* pool,
                    int usePool, CBlockCache* blocks) {
    if (length < 0 || (length > 0 && !source)) return nullptr;
    MemCell* cell = AllocateCell(length + kFrameHeaderBytes, pool, usePool, blocks);
    if (!cell) return nullptr;
    PutU32(cell->data, kMagic);
    PutU32(cell->data + 4, static_cast<DWORD>(length));
    if (length > 0) std::memcpy(cell->data + kFrameHeaderBytes, source, length);
    if (frameLength) *frameLength = cell->length;
    return cell;
}

MemCell* BuildSinglePacket(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                           int usePool, CBlockCache* blocks) {
    if (length < 0 || (length > 0 && !source)) return nullptr;
    std::lock_guard<std::mutex> guard(g_packetizerLock);
    MemCell* cell = AllocateCell(length + kSingleHeaderBytes, pool, usePool, blocks);
    if (!cell) return nullptr;
    PutU32(cell->data, kMagic);
    cell->data[4] = kTypeSingle;
    PutU32(cell->data + 5, MakeId(++g_singleCounter));
    if (length > 0) std::memcpy(cell->data + kSingleHeaderBytes, source, length);
    if (bufferLength) *bufferLength = cell->length;
    return cell;
}

MemCell* BuildFragments(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                        int usePool, int packetSize, CBlockCache* blocks) {
    if (length <= 0 || !source) return nullptr;
    const int P = packetSize > 0 ? packetSize : PacketSize();
    const int D = P - kFragmentHeaderBytes;
    const int full = length / D;
    const int rest = length % D;
    const int count = full + (rest > 0 ? 1 : 0);
    // A message no receiver would ever put together again is refused here, not sent.
    if (count > kMaxFragments) return nullptr;
    const long long total = static_cast<long long>(count) * kFragmentHeaderBytes + length;
    if (total > 0x7FFFFFFF) return nullptr;

    std::lock_guard<std::mutex> guard(g_packetizerLock);
    MemCell* cell = AllocateCell(static_cast<int>(total), pool, usePool, blocks);
    if (!cell) return nullptr;
    const FragmentHeader header(MakeId(++g_fragmentCounter), length, count, D);
    BYTE* out = cell->data;
    for (int index = 0; index < count; ++index)
        out = header.Put(out, index, source + static_cast<long long>(index) * D,
                         index < full ? D : rest);
    if (bufferLength) *bufferLength = cell->length;
    return cell;
}

MemCell* Packetize(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                   int usePool, int packetSize, CBlockCache* blocks) {
    const int P = packetSize > 0 ? packetSize : PacketSize();
    if (length <= P - kSingleHeaderBytes)
        return BuildSinglePacket(source, length, bufferLength, pool, usePool, blocks);
    return BuildFragments(source, length, bufferLength, pool, usePool, P, blocks);
}

MemCell* PacketizeFramed(const BYTE* source, int length, int* bufferLength, CMemCellPool* pool,
                         int usePool, int packetSize, CBlockCache* blocks,
                         bool privateWhenPoolRefuses) {
    if (length < 0 || (length > 0 && !source)) return nullptr;
    const int P = packetSize > 0 ? packetSize : PacketSize();
    const bool single = length <= P - kSingleHeaderBytes;
    const int D = P - kFragmentHeaderBytes;
    // Every fragment fills exactly one packetSize chunk of the unframed buffer (the last one
    // what is left), so there is one frame per packet.
    const int count = single ? 1 : length / D + (length % D > 0 ? 1 : 0);
    if (!single && (length <= 0 || count > kMaxFragments)) return nullptr;
    const long long packed = single ? length + kSingleHeaderBytes
                                    : static_cast<long long>(count) * kFragmentHeaderBytes + length;
    const long long framed = packed + static_cast<long long>(count) * kFrameHeaderBytes;
    if (framed > 0x7FFFFFFF) return nullptr;
    const bool pooled = usePool && pool;
    if (pooled && packed > CMemCellPool::kLargestRequestBytes) return nullptr;

    std::lock_guard<std::mutex> guard(g_packetizerLock);
    MemCell* cell = pooled ? pool->GetCell(static_cast<int>(framed)) : nullptr;
    if (!cell && (!pooled || privateWhenPoolRefuses))
        cell = AllocateCell(static_cast<int>(framed), nullptr, 0, blocks);
    if (!cell) return nullptr;
    BYTE* out = cell->data;
    if (single) {
        PutU32(out, kMagic);
        PutU32(out + 4, static_cast<DWORD>(packed));
        out += kFrameHeaderBytes;
        PutU32(out, kMagic);
        out[4] = kTypeSingle;
        PutU32(out + 5, MakeId(++g_singleCounter));
        if (length > 0) std::memcpy(out + kSingleHeaderBytes, source, length);
    } else {
        const FragmentHeader header(MakeId(++g_fragmentCounter), length, count, D);
        const int full = length / D;
        for (int index = 0; index < count; ++index) {
            const int piece = index < full ? D : length - full * D;
            PutU32(out, kMagic);
            PutU32(out + 4, static_cast<DWORD>(kFragmentHeaderBytes + piece));
            out = header.Put(out + kFrameHeaderBytes, index,
                             source + static_cast<long long>(index) * D, piece);
        }
    }
    if (bufferLength) *bufferLength = static_cast<int>(packed);
    return cell;
}

MemCell* FramePackets(const MemCell* packets, int bufferLength, int packetSize, CMemCellPool* pool,
                      int usePool) {
    if (!packets || packetSize <= 0 || bufferLength <= 0 || bufferLength > packets->length)
        return nullptr;
    const int chunks = (bufferLength + packetSize - 1) / packetSize;
    const long long total = static_cast<long long>(chunks) * kFrameHeaderBytes + bufferLength;
    if (total > 0x7FFFFFFF) return nullptr;
    MemCell* cell = AllocateCell(static_cast<int>(total), pool, usePool);
    if (!cell) return nullptr;
    BYTE* out = cell->data;
    for (int offset = 0; offset < bufferLength; offset += packetSize) {
        const int piece = bufferLength - offset < packetSize ? bufferLength - offset : packetSize;
        PutU32(out, kMagic);
        PutU32(out + 4, static_cast<DWORD>(piece));
        std::memcpy(out + kFrameHeaderBytes, packets->data + offset, piece);
        out += kFrameHeaderBytes + piece;
    }
    return cell;
}

MemCell* UnpackSingle(const BYTE* packet, int length, CMemCellPool* pool, int usePool) {
    if (!packet || length < 4) return nullptr;
    MemCell* cell = AllocateCell(length - 4, pool, usePool);
    if (!cell) return nullptr;
    if (length > 4) std::memcpy(cell->data, packet + 4, length - 4);
    return cell;
}

}  // namespace bmnet
