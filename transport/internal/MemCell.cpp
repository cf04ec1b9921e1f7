#include "transport/internal/MemCell.h"

#include <cstring>
#include <mutex>
#include <new>

#include "transport/internal/CBlockCache.h"
#include "transport/internal/CMemCellPool.h"

namespace {
std::mutex& CellLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void MemCell::LockCells() {
    CellLock().lock();
}
void MemCell::UnlockCells() {
    CellLock().unlock();
}

MemCell::MemCell(int size, CMemCellPool* owner) : capacity(size), length(size), pool(owner) {
    if (size > 0) {
        storage_.reset(new (std::nothrow) BYTE[size]);
        data = storage_.get();
    }
}

MemCell::~MemCell() = default;

int MemCell::AddRef(int n) {
    if (n <= 0) return 0;
    std::lock_guard<std::mutex> guard(CellLock());
    refCount += n;
    return 1;
}

int MemCell::Release(int n) {
    if (n <= 0) return 0;
    if (pool) {
        pool->ReturnCell(this);
        return 1;
    }
    bool destroy = false;
    {
        std::lock_guard<std::mutex> guard(CellLock());
        refCount -= n;
        if (refCount < 0) refCount = 0;
        destroy = refCount == 0 && freeOnRelease;
    }
    if (!destroy) return 1;
    if (home_) {
        // The local holder keeps the cache alive while it decides, even if this was its last
        // user.
        std::shared_ptr<CBlockCache> home = std::move(home_);
        home->Keep(this);
        return 1;
    }
    delete this;
    return 1;
}

BOOL MemCell::IsFree() {
    std::lock_guard<std::mutex> guard(CellLock());
    return refCount <= 0;
}

bool MemCell::IsShared() {
    std::lock_guard<std::mutex> guard(CellLock());
    return refCount > 1;
}

bool MemCell::OwnData() {
    if (length <= 0) {
        data = storage_.get();
        return true;
    }
    std::unique_ptr<BYTE[]> own(new (std::nothrow) BYTE[length]);
    if (!own) return false;
    std::memcpy(own.get(), data, length);
    storage_ = std::move(own);
    data = storage_.get();
    capacity = length;
    return true;
}

void NewCell(int size, MemCell** out) {
    if (!out) return;
    *out = nullptr;
    if (size < 0) return;
    MemCell* cell = new (std::nothrow) MemCell(size, nullptr);
    if (!cell) return;
    if (size > 0 && !cell->data) {
        delete cell;
        return;
    }
    cell->refCount = 1;
    cell->freeOnRelease = 1;
    *out = cell;
}

MemCell* AllocateCell(int size, CMemCellPool* pool, int usePool, CBlockCache* blocks) {
    if (usePool && pool) return pool->GetCell(size);
    if (blocks && size >= 0) return blocks->Take(size);
    MemCell* cell = nullptr;
    NewCell(size, &cell);
    return cell;
}

MemCell* AllocateReceiveCell(int size, CMemCellPool* pool, int usePool, CBlockCache* blocks) {
    if (usePool && pool && size > kLargestPooledReceiveBytes) {
        if (size > CMemCellPool::kLargestRequestBytes) return nullptr;
        return AllocateCell(size, nullptr, 0, blocks);
    }
    return AllocateCell(size, pool, usePool, blocks);
}
