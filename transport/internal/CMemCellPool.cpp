#include "transport/internal/CMemCellPool.h"

#include <new>
#include <utility>
#include <vector>

CMemCellPool::CMemCellPool() {
    freeList_.SetSortMode(CKeyedPtrList::kAscending);
    usedList_.SetSortMode(CKeyedPtrList::kAscending);
}

CMemCellPool::CMemCellPool(int highWaterFreeCells, std::uint32_t idleReleaseMs, MsClock clock)
    : highWater_(highWaterFreeCells), idleMs_(idleReleaseMs), clock_(std::move(clock)) {
    freeList_.SetSortMode(CKeyedPtrList::kAscending);
    usedList_.SetSortMode(CKeyedPtrList::kAscending);
}

CMemCellPool::~CMemCellPool() {
    for (CKeyedPtrList* list : {&freeList_, &usedList_}) {
        while (!list->IsEmpty())
            delete static_cast<MemCell*>(list->RemoveHead());
    }
}

CMemCellPool* CMemCellPool::Library() {
    // Never destroyed: sockets of other static objects may still hand cells back while
    // the process exits.
    static CMemCellPool* pool = new CMemCellPool;
    return pool;
}

MemCell* CMemCellPool::GetCell(int size) {
    if (size > kLargestRequestBytes || size < 0) return nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    // The clock only matters above the high-water mark.
    if (freeList_.GetCount() > highWater_) ReleaseIdleLocked(clock_());
    for (CKeyedPtrList::POSITION pos = freeList_.GetHeadPosition(); pos; pos = pos->next) {
        MemCell* cell = static_cast<MemCell*>(pos->ptr);
        if (cell->capacity < size) continue;
        MemCell::LockCells();
        cell->length = size;
        cell->refCount += 1;
        MemCell::UnlockCells();
        freeList_.Unlink(pos);
        usedList_.InsertSorted(pos);
        return cell;
    }
    if (cellCount_ >= kMostCells) return nullptr;
    MemCell* cell = new (std::nothrow) MemCell(size, this);
    if (!cell) return nullptr;
    if (size > 0 && !cell->data) {
        delete cell;
        return nullptr;
    }
    cell->refCount = 1;
    cell->freeOnRelease = 0;
    usedList_.AddTail(cell, cell->capacity);
    ++cellCount_;
    return cell;
}

void CMemCellPool::ReturnCell(MemCell* cell) {
    if (!cell) return;
    std::lock_guard<std::mutex> guard(lock_);
    MemCell::LockCells();
    cell->refCount -= 1;
    if (cell->refCount < 0) cell->refCount = 0;
    const bool nowFree = cell->refCount == 0;
    MemCell::UnlockCells();
    if (!nowFree) return;
    CKeyedPtrList::POSITION pos = usedList_.Find(cell);
    if (!pos) return;  // already free: a surplus release changes nothing
    usedList_.Unlink(pos);
    freeList_.InsertSorted(pos);
    const std::uint32_t now = clock_();
    cell->freeSinceMs = now;
    ReleaseIdleLocked(now);
}

void CMemCellPool::ReleaseIdleLocked(std::uint32_t now) {
    if (freeList_.GetCount() <= highWater_ || now - lastCheck_ < kReleaseCheckMs) return;
    lastCheck_ = now;
    // The list is sorted by capacity: walking from the tail gives back the largest first.
    std::vector<CKeyedPtrList::POSITION> idle;
    for (CKeyedPtrList::POSITION pos = freeList_.GetTailPosition(); pos; pos = pos->prev) {
        if (now - static_cast<MemCell*>(pos->ptr)->freeSinceMs >= idleMs_) idle.push_back(pos);
    }
    for (CKeyedPtrList::POSITION pos : idle) {
        if (freeList_.GetCount() <= highWater_) break;
        MemCell* cell = static_cast<MemCell*>(pos->ptr);
        freeList_.RemoveAt(pos);
        delete cell;
        --cellCount_;
    }
}

int CMemCellPool::GetCellCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return cellCount_;
}

int CMemCellPool::GetFreeCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return freeList_.GetCount();
}

int CMemCellPool::GetUsedCount() {
    std::lock_guard<std::mutex> guard(lock_);
    return usedList_.GetCount();
}
