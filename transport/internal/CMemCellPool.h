// The library's cell pool: recycles buffers best-fit by capacity. Free cells above a
// high-water mark that stay unused for a while are given back, largest first, so that a
// burst does not keep its memory for the life of the process.
#pragma once

#include <cstdint>
#include <mutex>

#include "base/Clock.h"

#include "transport/internal/CKeyedPtrList.h"
#include "transport/internal/MemCell.h"

class CMemCellPool {
  public:
    static constexpr int kLargestRequestBytes = 512000;
    static constexpr int kMostCells = 2048;
    // Free cells kept however long they stay unused.
    static constexpr int kHighWaterFreeCells = 256;
    // How long a free cell above the high-water mark stays before it is given back.
    static constexpr std::uint32_t kIdleReleaseMs = 30000;
    // At most one look for idle cells per this long.
    static constexpr std::uint32_t kReleaseCheckMs = 1000;

    CMemCellPool();
    // For tests: another high-water mark, idle time and clock.
    CMemCellPool(int highWaterFreeCells, std::uint32_t idleReleaseMs, MsClock clock);
    ~CMemCellPool();
    CMemCellPool(const CMemCellPool&) = delete;
    CMemCellPool& operator=(const CMemCellPool&) = delete;

    // The one pool of the library, built before any socket and torn down after them.
    static CMemCellPool* Library();

    // A cell with length = size and one reference, or null when size is above the largest
    // request or the pool is full and no free cell fits.
    MemCell* GetCell(int size);
    // Called by MemCell::Release for pool cells only: drops exactly one reference.
    void ReturnCell(MemCell* cell);

    int GetCellCount();
    int GetFreeCount();
    int GetUsedCount();

  private:
    void ReleaseIdleLocked(std::uint32_t now);

    const int highWater_ = kHighWaterFreeCells;
    const std::uint32_t idleMs_ = kIdleReleaseMs;
    // Its times are of seconds, and it is read for every cell handed back.
    const MsClock clock_ = CoarseClock();
    std::mutex lock_;
    int cellCount_ = 0;
    CKeyedPtrList freeList_;
    CKeyedPtrList usedList_;
    std::uint32_t lastCheck_ = 0;
};
