#include "transport/internal/CBlockCache.h"

#include <sys/mman.h>

#include <bit>
#include <cstdint>
#include <new>

#include "transport/internal/MemCell.h"

namespace {

// A block kept for messages of megabytes is read and written whole for every message: what
// of it lies on whole huge pages is asked to be backed by them (fewer TLB misses and page
// faults), where the system leaves that to the program.
void AskHugePages(BYTE* data, std::size_t size) {
    constexpr std::uintptr_t kHuge = 2u << 20;
    if (!data || size < 2 * kHuge) return;
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kHuge - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);  // a hint only
}

}  // namespace

std::shared_ptr<CBlockCache> CBlockCache::Make() {
    return std::shared_ptr<CBlockCache>(new CBlockCache);
}

CBlockCache::~CBlockCache() {
    Close();
}

int CBlockCache::BlockCapacity(int size) {
    if (size < kSmallestBlockBytes) return size;
    // Steps of 1/16 of the size's power of two: at most 1/16 more than asked.
    const unsigned top = std::bit_floor(static_cast<unsigned>(size));
    const long long step = top / 16;
    const long long rounded = (static_cast<long long>(size) + step - 1) / step * step;
    return rounded > 0x7FFFFFFF ? size : static_cast<int>(rounded);
}

MemCell* CBlockCache::Take(int size) {
    if (size < kSmallestBlockBytes) {
        MemCell* cell = nullptr;
        NewCell(size, &cell);
        return cell;
    }
    MemCell* cell = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Best fit, and never a block far larger than asked: that one waits for its own size.
        std::size_t best = kept_.size();
        for (std::size_t i = 0; i < kept_.size(); ++i) {
            const int capacity = kept_[i]->capacity;
            if (capacity < size || capacity > BlockCapacity(size) * 2) continue;
            if (best == kept_.size() || capacity < kept_[best]->capacity) best = i;
        }
        if (best != kept_.size()) {
            cell = kept_[best];
            kept_[best] = kept_.back();
            kept_.pop_back();
            keptBytes_ -= cell->capacity;
        } else {
            ++allocations_;
        }
    }
    if (!cell) {
        NewCell(BlockCapacity(size), &cell);
        if (!cell) return nullptr;
        AskHugePages(cell->data, static_cast<std::size_t>(cell->capacity));
    } else {
        cell->refCount = 1;
    }
    cell->length = size;
    cell->home_ = shared_from_this();
    return cell;
}

void CBlockCache::Keep(MemCell* cell) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (open_ && static_cast<int>(kept_.size()) < kMostBlocks &&
            keptBytes_ + cell->capacity <= kMostBytes) {
            kept_.push_back(cell);
            keptBytes_ += cell->capacity;
            return;
        }
    }
    delete cell;
}

void CBlockCache::Close() {
    std::vector<MemCell*> dropped;
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = false;
        dropped.swap(kept_);
        keptBytes_ = 0;
    }
    for (MemCell* cell : dropped)
        delete cell;
}

int CBlockCache::KeptBlocks() {
    std::lock_guard<std::mutex> guard(lock_);
    return static_cast<int>(kept_.size());
}

long long CBlockCache::KeptBytes() {
    std::lock_guard<std::mutex> guard(lock_);
    return keptBytes_;
}

long long CBlockCache::Allocations() {
    std::lock_guard<std::mutex> guard(lock_);
    return allocations_;
}
