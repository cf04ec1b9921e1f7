// Reassembly of fragmented messages on a receiving socket.
#pragma once

#include <netinet/in.h>

#include <cstdint>

#include "base/Clock.h"
#include "transport/BmNetExport.h"
#include "transport/BmTypes.h"
#include "transport/internal/CKeyedPtrList.h"
#include "transport/internal/MemCell.h"

class CMemCellPool;

namespace bmnet {

// An incomplete entry untouched for this long is swept out when another message starts.
constexpr std::uint32_t kAssemblyExpiryMs = 60000;
// Bounds on what one socket holds for incomplete messages, so that a flood of fake
// fragments cannot exhaust memory or the cell pool.
constexpr int kMaxPendingAssemblies = 256;
constexpr long long kMaxPendingBytes = 64LL * 1024 * 1024;
// Largest message a receiver puts together: the most fragments of the most data.
constexpr long long kMaxAssembledBytes = 1LL * 4096 * 4096;

struct FragmentAssembly {
    sockaddr_in sender{};  // zero on TCP
    DWORD messageId = 0;
    DWORD total = 0;
    WORD count = 0;
    WORD size = 0;
    MemCell* message = nullptr;  // buffer of the announced total length
    BYTE received[4096] = {};    // one flag per fragment index
    int receivedCount = 0;
    std::uint32_t lastUpdate = 0;
};

// The socket's list of messages being put together. Owns its entries and their cells.
class CAssemblyList {
  public:
    CAssemblyList() = default;
    CAssemblyList(const CAssemblyList&) = delete;
    CAssemblyList& operator=(const CAssemblyList&) = delete;
    ~CAssemblyList() { Clear(); }

    FragmentAssembly* Find(DWORD messageId, const sockaddr_in& sender) const;
    FragmentAssembly* Add(FragmentAssembly* entry);
    void Remove(FragmentAssembly* entry);
    void Clear();
    // Deletes every entry last updated kAssemblyExpiryMs or more before now.
    void SweepExpired(std::uint32_t nowMs);
    // Makes room for one more entry of newBytes by deleting the least recently updated.
    void MakeRoom(long long newBytes);

    int GetCount() const { return list_.GetCount(); }
    long long PendingBytes() const { return pendingBytes_; }

  private:
    void Delete(CKeyedPtrList::POSITION pos);

    CKeyedPtrList list_;
    long long pendingBytes_ = 0;
};

// Takes one fragment given without its magic and type byte. Returns the completed entry,
// still in the list: the caller delivers its message, then removes it. Fragments that
// break the limits or disagree with their entry are dropped (null).
FragmentAssembly* AssembleFragment(const BYTE* fragment, int length, const sockaddr_in* sender,
                                   CAssemblyList* list, CMemCellPool* pool, int usePool,
                                   std::uint32_t nowMs = NowMs());

}  // namespace bmnet
