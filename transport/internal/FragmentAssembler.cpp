#include "transport/internal/FragmentAssembler.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "transport/internal/WireFormat.h"

namespace bmnet {
namespace {

bool SameSender(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// Header fields after the type byte: id, total, count, index, size.
constexpr int kFieldBytes = kFragmentHeaderBytes - 5;

}  // namespace

FragmentAssembly* CAssemblyList::Find(DWORD messageId, const sockaddr_in& sender) const {
    for (CKeyedPtrList::POSITION pos = list_.GetHeadPosition(); pos; pos = pos->next) {
        auto* entry = static_cast<FragmentAssembly*>(pos->ptr);
        if (entry->messageId == messageId && SameSender(entry->sender, sender)) return entry;
    }
    return nullptr;
}

FragmentAssembly* CAssemblyList::Add(FragmentAssembly* entry) {
    list_.AddTail(entry);
    pendingBytes_ += entry->total;
    return entry;
}

void CAssemblyList::Delete(CKeyedPtrList::POSITION pos) {
    auto* entry = static_cast<FragmentAssembly*>(pos->ptr);
    list_.RemoveAt(pos);
    pendingBytes_ -= entry->total;
    if (entry->message) entry->message->Release(1);
    delete entry;
}

void CAssemblyList::Remove(FragmentAssembly* entry) {
    if (CKeyedPtrList::POSITION pos = list_.Find(entry)) Delete(pos);
}

void CAssemblyList::Clear() {
    while (CKeyedPtrList::POSITION pos = list_.GetHeadPosition())
        Delete(pos);
}

void CAssemblyList::SweepExpired(std::uint32_t nowMs) {
    CKeyedPtrList::POSITION pos = list_.GetHeadPosition();
    while (pos) {
        CKeyedPtrList::POSITION next = pos->next;
        auto* entry = static_cast<FragmentAssembly*>(pos->ptr);
        if (static_cast<std::uint32_t>(nowMs - entry->lastUpdate) >= kAssemblyExpiryMs) Delete(pos);
        pos = next;
    }
}

void CAssemblyList::MakeRoom(long long newBytes) {
    while (!list_.IsEmpty() && (list_.GetCount() >= kMaxPendingAssemblies ||
                                pendingBytes_ + newBytes > kMaxPendingBytes)) {
        CKeyedPtrList::POSITION oldest = list_.GetHeadPosition();
        for (CKeyedPtrList::POSITION pos = oldest; pos; pos = pos->next) {
            auto* a = static_cast<FragmentAssembly*>(pos->ptr);
            auto* b = static_cast<FragmentAssembly*>(oldest->ptr);
            // Entries are compared by age relative to the newest, so clock wrap is harmless.
            if (static_cast<std::int32_t>(a->lastUpdate - b->lastUpdate) < 0) oldest = pos;
        }
        Delete(oldest);
    }
}

FragmentAssembly* AssembleFragment(const BYTE* fragment, int length, const sockaddr_in* sender,
                                   CAssemblyList* list, CMemCellPool* pool, int usePool,
                                   std::uint32_t nowMs) {
    if (!fragment || !list || length < kFieldBytes) return nullptr;
    const DWORD id = GetU32(fragment);
    const DWORD total = GetU32(fragment + 4);
    const int count = GetU16(fragment + 8);
    const int index = GetU16(fragment + 10);
    const int size = GetU16(fragment + 12);
    const int dataLength = length - kFieldBytes;

    if (count == 0 || count > kMaxFragments || index >= count) return nullptr;
    if (size == 0 || size > kMaxFragmentData) return nullptr;
    // The announced total must be what count fragments of size bytes carry.
    const long long most = static_cast<long long>(count) * size;
    const long long least = static_cast<long long>(count - 1) * size;
    if (total == 0 || total > most || total <= least || total > kMaxAssembledBytes) return nullptr;
    // Every fragment but the last carries exactly size bytes; the last carries the rest.
    const long long offset = static_cast<long long>(index) * size;
    const long long expected = index + 1 < count ? size : total - offset;
    if (dataLength != expected) return nullptr;

    sockaddr_in from{};
    if (sender) from = *sender;

    FragmentAssembly* entry = list->Find(id, from);
    if (entry) {
        if (entry->total != total || entry->count != count || entry->size != size) return nullptr;
    } else {
        list->SweepExpired(nowMs);
        list->MakeRoom(total);
        MemCell* cell = AllocateReceiveCell(static_cast<int>(total), pool, usePool);
        if (!cell) return nullptr;
        entry = new FragmentAssembly;
        entry->sender = from;
        entry->messageId = id;
        entry->total = total;
        entry->count = static_cast<WORD>(count);
        entry->size = static_cast<WORD>(size);
        entry->message = cell;
        list->Add(entry);
    }
    entry->lastUpdate = nowMs;
    std::memcpy(entry->message->data + offset, fragment + kFieldBytes, dataLength);
    if (!entry->received[index]) {
        entry->received[index] = 1;
        ++entry->receivedCount;
    }
    return entry->receivedCount == entry->count ? entry : nullptr;
}

}  // namespace bmnet
