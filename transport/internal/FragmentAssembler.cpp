#include "transport/internal/FragmentAssembler.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "transport/internal/WireFormat.h"

namespace bmnet {
void CopyFragmentData(BYTE* to, const BYTE* from, int length) {
    std::memcpy(to, from, static_cast<std::size_t>(length));
}

ReceiveBatch::ReceiveBatch() : outer_(!batch_detail::t_inBatch) {
    batch_detail::t_batchNowMs = NowMs();
    batch_detail::t_inBatch = true;
}

ReceiveBatch::~ReceiveBatch() {
    if (outer_) batch_detail::t_inBatch = false;
}

std::size_t CAssemblyList::KeyHash::operator()(const Key& k) const {
    std::uint64_t h = (static_cast<std::uint64_t>(k.id) << 32 | k.address) * 0x9E3779B97F4A7C15ull;
    h ^= k.port + (h >> 29);
    return static_cast<std::size_t>(h ^ (h >> 32));
}

CAssemblyList::Key CAssemblyList::KeyOf(DWORD messageId, const sockaddr_in& sender) {
    return Key{messageId, sender.sin_addr.s_addr, sender.sin_port};
}

std::uint64_t CAssemblyList::SenderOf(const sockaddr_in& sender) {
    return static_cast<std::uint64_t>(sender.sin_addr.s_addr) << 16 | sender.sin_port;
}

long long CAssemblyList::SenderBytes(const sockaddr_in& sender) const {
    const auto it = senderBytes_.find(SenderOf(sender));
    return it == senderBytes_.end() ? 0 : it->second;
}

CAssemblyList::CAssemblyList() : blocks_(CBlockCache::Make()) {}

CAssemblyList::~CAssemblyList() {
    Clear();
    blocks_->Close();
}

FragmentAssembly* CAssemblyList::FindIndexed(DWORD messageId, const sockaddr_in& sender) const {
    const auto it = index_.find(KeyOf(messageId, sender));
    return it == index_.end() ? nullptr : it->second;
}

FragmentAssembly* CAssemblyList::Add(FragmentAssembly* entry) {
    entry->node = list_.AddTail(entry);
    index_[KeyOf(entry->messageId, entry->sender)] = entry;
    pendingBytes_ += entry->total;
    senderBytes_[SenderOf(entry->sender)] += entry->total;
    return entry;
}

void CAssemblyList::MoveToTail(FragmentAssembly* entry) {
    list_.Unlink(entry->node);
    list_.InsertSorted(entry->node);  // unsorted list: at the tail
}

void CAssemblyList::Delete(CKeyedPtrList::POSITION pos) {
    auto* entry = static_cast<FragmentAssembly*>(pos->ptr);
    if (last_ == entry) last_ = nullptr;
    index_.erase(KeyOf(entry->messageId, entry->sender));
    list_.RemoveAt(pos);
    pendingBytes_ -= entry->total;
    const auto held = senderBytes_.find(SenderOf(entry->sender));
    if (held != senderBytes_.end() && (held->second -= entry->total) <= 0) senderBytes_.erase(held);
    if (entry->message) entry->message->Release(1);
    delete entry;
}

void CAssemblyList::Remove(FragmentAssembly* entry) {
    if (entry && entry->node && Find(entry->messageId, entry->sender) == entry) Delete(entry->node);
}

void CAssemblyList::Clear() {
    while (CKeyedPtrList::POSITION pos = list_.GetHeadPosition())
        Delete(pos);
}

void CAssemblyList::SweepExpired(std::uint32_t nowMs) {
    // Least recently updated first: the walk stops at the first entry still fresh.
    while (CKeyedPtrList::POSITION pos = list_.GetHeadPosition()) {
        auto* entry = static_cast<FragmentAssembly*>(pos->ptr);
        if (static_cast<std::uint32_t>(nowMs - entry->lastUpdate) < kAssemblyExpiryMs) break;
        Delete(pos);
    }
}

void CAssemblyList::MakeRoom(long long newBytes) {
    while (!list_.IsEmpty() && (list_.GetCount() >= kMaxPendingAssemblies ||
                                pendingBytes_ + newBytes > kMaxPendingBytes))
        Delete(list_.GetHeadPosition());
}

bool CAssemblyList::MakeLinkRoom(const sockaddr_in& sender, long long newBytes) {
    if (linkShare_ <= 0) return true;
    if (newBytes > linkShare_) return false;
    const std::uint64_t who = SenderOf(sender);
    // Least recently updated first; the walk ends once the sender is within its share.
    CKeyedPtrList::POSITION pos = list_.GetHeadPosition();
    while (pos && SenderBytes(sender) + newBytes > linkShare_) {
        CKeyedPtrList::POSITION next = pos->next;
        if (SenderOf(static_cast<FragmentAssembly*>(pos->ptr)->sender) == who) Delete(pos);
        pos = next;
    }
    return SenderBytes(sender) + newBytes <= linkShare_;
}

bool CAssemblyList::SweepIfDue(std::uint32_t nowMs) {
    if (swept_ && static_cast<std::uint32_t>(nowMs - lastSweepMs_) < kAssemblySweepIntervalMs)
        return false;
    swept_ = true;
    lastSweepMs_ = nowMs;
    SweepExpired(nowMs);
    return true;
}

FragmentAssembly* AssembleFragmentSlow(const BYTE* fragment, int length, const sockaddr_in* sender,
                                       CAssemblyList* list, CMemCellPool* pool, int usePool,
                                       std::uint32_t nowMs) {
    if (!fragment || !list || length < kFragmentFieldBytes) return nullptr;
    const DWORD id = GetU32(fragment);
    const DWORD total = GetU32(fragment + 4);
    const int count = GetU16(fragment + 8);
    const int index = GetU16(fragment + 10);
    const int size = GetU16(fragment + 12);
    const int dataLength = length - kFragmentFieldBytes;

    if (index >= count) return nullptr;  // count 0 too
    sockaddr_in from{};
    if (sender) from = *sender;
    FragmentAssembly* entry = list->Find(id, from);
    // A fragment of a message under way carries the fields its first one did, which were
    // checked then; any other is checked whole.
    if (entry) {
        if (entry->total != total || entry->count != count || entry->size != size) return nullptr;
    } else {
        if (count > kMaxFragments || size == 0 || size > kMaxFragmentData) return nullptr;
        // The announced total must be what count fragments of size bytes carry.
        const long long most = static_cast<long long>(count) * size;
        const long long least = static_cast<long long>(count - 1) * size;
        if (total == 0 || total > most || total <= least || total > kMaxAssembledBytes)
            return nullptr;
    }
    // Every fragment but the last carries exactly size bytes; the last carries the rest.
    const long long offset = static_cast<long long>(index) * size;
    const long long expected = index + 1 < count ? size : total - offset;
    if (dataLength != expected) return nullptr;

    if (!entry) {
        list->SweepExpired(nowMs);
        if (!list->MakeLinkRoom(from, total)) return nullptr;
        list->MakeRoom(total);
        MemCell* cell = AllocateReceiveCell(static_cast<int>(total), pool, usePool, list->Blocks());
        if (!cell) return nullptr;
        entry = new FragmentAssembly;
        entry->sender = from;
        entry->messageId = id;
        entry->total = total;
        entry->count = static_cast<WORD>(count);
        entry->size = static_cast<WORD>(size);
        entry->message = cell;
        entry->bytes = cell->data;
        entry->received.assign((static_cast<std::size_t>(count) + 63) / 64, 0);
        entry->lastUpdate = nowMs;
        list->Add(entry);
    }
    list->Touch(entry, nowMs);
    return entry->Put(index, fragment + kFragmentFieldBytes, dataLength);
}

}  // namespace bmnet
