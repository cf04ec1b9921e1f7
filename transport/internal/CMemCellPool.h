// The library's cell pool: recycles buffers best-fit by capacity and never gives memory
// back while the library is loaded.
#pragma once

#include <mutex>

#include "transport/internal/CKeyedPtrList.h"
#include "transport/internal/MemCell.h"

class CMemCellPool {
  public:
    static constexpr int kLargestRequestBytes = 512000;
    static constexpr int kMostCells = 2048;

    CMemCellPool();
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
    std::mutex lock_;
    int cellCount_ = 0;
    CKeyedPtrList freeList_;
    CKeyedPtrList usedList_;
};
