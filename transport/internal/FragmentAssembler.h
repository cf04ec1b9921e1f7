// Reassembly of fragmented messages on a receiving socket.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "base/ByteOrder.h"
#include "base/Clock.h"
#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"
#include "transport/internal/CBlockCache.h"
#include "transport/internal/CKeyedPtrList.h"
#include "transport/internal/MemCell.h"
#include "transport/internal/WireFormat.h"

class CMemCellPool;

namespace bmnet {

// An incomplete entry untouched for this long is swept out when another message starts, and
// by the receive loop's periodic sweep.
constexpr std::uint32_t kAssemblyExpiryMs = 60000;
// The receive loops sweep expired entries at most this often, whether or not anything new
// starts.
constexpr std::uint32_t kAssemblySweepIntervalMs = 1000;
// Bounds on what one socket holds for incomplete messages, so that a flood of fake
// fragments cannot exhaust memory or the cell pool.
constexpr int kMaxPendingAssemblies = 256;
constexpr long long kMaxPendingBytes = 64LL * 1024 * 1024;
// Largest message a receiver puts together: the most fragments of the most data.
constexpr long long kMaxAssembledBytes = 1LL * 4096 * 4096;
// What the incomplete messages of one link (an accepted connection, or one sender of a
// datagram socket) may hold: a quarter of the socket's bound, so that one link flooding first
// fragments cannot crowd out the others, and still room for the largest message.
constexpr long long kMaxLinkPendingBytes = kMaxPendingBytes / 4;
static_assert(kMaxLinkPendingBytes >= kMaxAssembledBytes);

// memcpy kept a call: where a caller's packet length is known to be small, an inline copy
// the compiler would pick there is slower than the library's vector copy.
void CopyFragmentData(BYTE* to, const BYTE* from, int length);

struct FragmentAssembly {
    sockaddr_in sender{};  // zero on TCP
    DWORD messageId = 0;
    DWORD total = 0;
    WORD count = 0;
    WORD size = 0;
    MemCell* message = nullptr;  // buffer of the announced total length
    BYTE* bytes = nullptr;       // message->data, kept beside the fields each fragment reads
    std::vector<std::uint64_t> received;  // one bit per fragment index
    int receivedCount = 0;
    std::uint32_t lastUpdate = 0;
    CKeyedPtrList::POSITION node = nullptr;  // its place in the list
    int nextIndex = 0;                       // the index after the one put last

    // True when fragment (the header fields after the type byte) belongs to this message
    // from this sender and carries the total, count and size it was started with.
    bool Continues(const BYTE* fragment, const sockaddr_in* from) const {
        const std::uint32_t address = from ? from->sin_addr.s_addr : 0;
        const std::uint16_t port = from ? from->sin_port : 0;
        return GetU32(fragment) == messageId && GetU32(fragment + 4) == total &&
               GetU16(fragment + 8) == count && GetU16(fragment + 12) == size &&
               sender.sin_addr.s_addr == address && sender.sin_port == port;
    }
    // The data length fragment index of this message must carry: size for every fragment
    // but the last, the rest of total for the last; -1 for an index beyond the count.
    long long ExpectedLength(int index) const {
        if (index >= count) return -1;
        return index + 1 < count ? size : total - static_cast<long long>(index) * size;
    }
    // Copies a fragment's data, already checked against ExpectedLength, into its place and
    // marks its index; returns this entry once every fragment is in, else null.
    FragmentAssembly* Put(int index, const BYTE* data, int length) {
        CopyFragmentData(bytes + static_cast<long long>(index) * size, data, length);
        nextIndex = index + 1;
        std::uint64_t& word = received[static_cast<std::size_t>(index) / 64];
        const std::uint64_t bit = std::uint64_t{1} << (index % 64);
        if (!(word & bit)) {
            word |= bit;
            ++receivedCount;
        }
        return receivedCount == count ? this : nullptr;
    }
};

// Header fields of a fragment after its magic and type byte: id, total, count, index, size.
constexpr int kFragmentFieldBytes = kFragmentHeaderBytes - 5;

// The socket's list of messages being put together. Owns its entries and their cells.
// Entries are indexed by sender and id, and kept in the order of their last update (least
// recent first), so that a fragment, a sweep and the making of room cost the same however
// many messages are in flight. Large message buffers come from the socket's block cache.
class CAssemblyList {
  public:
    CAssemblyList();
    CAssemblyList(const CAssemblyList&) = delete;
    CAssemblyList& operator=(const CAssemblyList&) = delete;
    ~CAssemblyList();

    // Inline for the entry found last, the usual case (every fragment of a message).
    FragmentAssembly* Find(DWORD messageId, const sockaddr_in& sender) const {
        if (last_ && last_->messageId == messageId &&
            last_->sender.sin_addr.s_addr == sender.sin_addr.s_addr &&
            last_->sender.sin_port == sender.sin_port)
            return last_;
        return FindIndexed(messageId, sender);
    }
    // The entry a fragment was last accepted for (null when none, or once it is deleted):
    // the next fragment of that message is put in place without a lookup. It is the most
    // recent entry (the list's tail): only Touch sets it, after moving it there, and a new
    // entry is always touched once added.
    FragmentAssembly* LastUpdated() const { return last_; }
    // Touch of LastUpdated(): it is the most recent already.
    static void TouchLast(FragmentAssembly* entry, std::uint32_t nowMs) {
        entry->lastUpdate = nowMs;
    }
    FragmentAssembly* Add(FragmentAssembly* entry);
    // Records that entry was updated at nowMs: it becomes the most recent.
    void Touch(FragmentAssembly* entry, std::uint32_t nowMs) {
        entry->lastUpdate = nowMs;
        last_ = entry;
        if (entry->node != list_.GetTailPosition()) MoveToTail(entry);
    }
    void Remove(FragmentAssembly* entry);
    void Clear();
    // Deletes every entry last updated kAssemblyExpiryMs or more before now.
    void SweepExpired(std::uint32_t nowMs);
    // Makes room for one more entry of newBytes by deleting the least recently updated.
    void MakeRoom(long long newBytes);
    // Makes room within the link share for one more entry of newBytes from sender by deleting
    // that sender's least recently updated entries; false when it cannot fit at all.
    bool MakeLinkRoom(const sockaddr_in& sender, long long newBytes);
    // Sweeps expired entries when kAssemblySweepIntervalMs has passed since the last
    // periodic sweep; true when it swept.
    bool SweepIfDue(std::uint32_t nowMs);

    // The bytes one sender's incomplete messages may hold; 0 (the default): no share, only
    // the bounds of the whole list.
    void SetLinkShare(long long bytes) { linkShare_ = bytes; }
    long long LinkShare() const { return linkShare_; }
    int GetCount() const { return list_.GetCount(); }
    long long PendingBytes() const { return pendingBytes_; }
    long long SenderBytes(const sockaddr_in& sender) const;
    CBlockCache* Blocks() const { return blocks_.get(); }

  private:
    struct Key {
        DWORD id;
        std::uint32_t address;
        std::uint16_t port;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    static Key KeyOf(DWORD messageId, const sockaddr_in& sender);
    static std::uint64_t SenderOf(const sockaddr_in& sender);
    void Delete(CKeyedPtrList::POSITION pos);
    FragmentAssembly* FindIndexed(DWORD messageId, const sockaddr_in& sender) const;
    void MoveToTail(FragmentAssembly* entry);

    CKeyedPtrList list_;
    std::unordered_map<Key, FragmentAssembly*, KeyHash> index_;
    // The fragments of one message mostly come in a row: the entry found last is looked at
    // before the index.
    FragmentAssembly* last_ = nullptr;
    long long pendingBytes_ = 0;
    // Bytes held per sender (address and port); only senders holding some are present.
    std::unordered_map<std::uint64_t, long long> senderBytes_;
    long long linkShare_ = 0;
    std::uint32_t lastSweepMs_ = 0;
    bool swept_ = false;
    std::shared_ptr<CBlockCache> blocks_;
};

// Marks one turn of a receive loop on this thread: BatchNowMs gives the time read when the
// turn began, so that the clock is read once per batch, not once per packet.
class ReceiveBatch {
  public:
    ReceiveBatch();
    ~ReceiveBatch();
    ReceiveBatch(const ReceiveBatch&) = delete;
    ReceiveBatch& operator=(const ReceiveBatch&) = delete;

  private:
    bool outer_;
};
namespace batch_detail {
// The library's own: not exported from the shared library.
[[gnu::visibility("hidden")]] inline thread_local bool t_inBatch = false;
[[gnu::visibility("hidden")]] inline thread_local std::uint32_t t_batchNowMs = 0;
}  // namespace batch_detail

// The time of the current receive batch on this thread, else the clock (read per fragment:
// inline).
inline std::uint32_t BatchNowMs() {
    return batch_detail::t_inBatch ? batch_detail::t_batchNowMs : NowMs();
}

// Takes one fragment given without its magic and type byte. Returns the completed entry,
// still in the list: the caller delivers its message, then removes it. Fragments that
// break the limits or disagree with their entry are dropped (null). nowMs defaults to the
// time of the receive batch the calling thread is in.
FragmentAssembly* AssembleFragmentSlow(const BYTE* fragment, int length, const sockaddr_in* sender,
                                       CAssemblyList* list, CMemCellPool* pool, int usePool,
                                       std::uint32_t nowMs);

// As AssembleFragmentSlow, with the usual case inline: the next fragment of the message a
// fragment was last accepted for, from the same sender, agreeing with its entry and of the
// length its index must carry, goes straight into its place with no lookup. Every other
// fragment (the first of a message, one of another message or sender, one that disagrees or
// is of a wrong length) takes the full path with all its checks. Inlined into the receive
// loops: a call costs as much as the checks.
[[gnu::always_inline]] inline FragmentAssembly* AssembleFragment(
    const BYTE* fragment, int length, const sockaddr_in* sender, CAssemblyList* list,
    CMemCellPool* pool, int usePool, std::uint32_t nowMs = BatchNowMs()) {
    FragmentAssembly* entry = list ? list->LastUpdated() : nullptr;
    if (entry && fragment && length >= kFragmentFieldBytes && entry->Continues(fragment, sender)) {
        const int dataLength = length - kFragmentFieldBytes;
        // Fragments mostly come in order: the place of the one after the last is known before
        // the header is read, so that the copy need not wait for that read. Hidden from the
        // compiler, which would otherwise take the header's index for it once they are equal.
        int differs = GetU16(fragment + 10) ^ entry->nextIndex;
        asm("" : "+r"(differs));
        if (!differs) [[likely]] {
            const int index = entry->nextIndex;
            if (dataLength == entry->ExpectedLength(index)) {
                CAssemblyList::TouchLast(entry, nowMs);
                return entry->Put(index, fragment + kFragmentFieldBytes, dataLength);
            }
        } else {
            const int index = GetU16(fragment + 10);
            if (dataLength == entry->ExpectedLength(index)) {
                CAssemblyList::TouchLast(entry, nowMs);
                return entry->Put(index, fragment + kFragmentFieldBytes, dataLength);
            }
        }
    }
    return AssembleFragmentSlow(fragment, length, sender, list, pool, usePool, nowMs);
}

}  // namespace bmnet
