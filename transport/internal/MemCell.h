// Reference-counted byte buffer in which every byte of the library travels.
#pragma once

#include <cstdint>
#include <memory>

#include "transport/BmTypes.h"

class CBlockCache;
class CMemCellPool;

class MemCell {
  public:
    int capacity = 0;       // bytes allocated for data
    int length = 0;         // bytes in use, never above capacity
    BYTE* data = nullptr;   // the buffer
    int refCount = 0;       // holders; changed only under the cell lock
    int freeOnRelease = 0;  // 1: the last release frees the cell (private cells)
    CMemCellPool* pool = nullptr;
    std::uint32_t freeSinceMs = 0;  // pool cells: when last handed back (the pool's clock)

    MemCell(const MemCell&) = delete;
    MemCell& operator=(const MemCell&) = delete;

    // n <= 0 changes nothing and returns 0; otherwise adds n and returns 1.
    int AddRef(int n = 1);
    // n <= 0 changes nothing and returns 0. A pool cell goes back to its pool (one
    // reference whatever n is); a private cell loses n references and is freed at 0.
    int Release(int n = 1);
    BOOL IsFree();
    // True when holders other than the caller's one reference remain (read under the cell
    // lock).
    bool IsShared();
    // A private cell whose data points into someone else's buffer (a view) takes a copy of
    // those bytes into a buffer of its own; false when memory is short.
    bool OwnData();

    // The library-wide lock under which every reference count is changed or tested.
    static void LockCells();
    static void UnlockCells();

  private:
    friend class CMemCellPool;
    friend class CBlockCache;
    friend void NewCell(int size, MemCell** out);
    MemCell(int size, CMemCellPool* owner);
    ~MemCell();

    std::unique_ptr<BYTE[]> storage_;
    // A private cell taken from a block cache goes back there on its last release.
    std::shared_ptr<CBlockCache> home_;
};

// A private cell of size bytes with one reference; *out is null when size is negative or
// memory is short.
void NewCell(int size, MemCell** out);

// Socket-side allocation: from the pool when usePool is set, else a private cell (from the
// socket's block cache when one is given).
MemCell* AllocateCell(int size, CMemCellPool* pool, int usePool, CBlockCache* blocks = nullptr);

// Buffers whose size the far end chooses are pooled only up to this size: the pool gives
// memory back only slowly (idle cells above its high-water mark), so announced sizes that keep
// growing must not fill it with large cells.
constexpr int kLargestPooledReceiveBytes = 64 * 1024;

// Allocation of a receive buffer the far end announced: as AllocateCell, but a pooled
// socket gets a private cell above kLargestPooledReceiveBytes (still refused above the
// pool's largest request).
MemCell* AllocateReceiveCell(int size, CMemCellPool* pool, int usePool,
                             CBlockCache* blocks = nullptr);

// Releases one reference on destruction; for cells a function keeps only for its scope.
struct CellRef {
    MemCell* cell = nullptr;
    explicit CellRef(MemCell* c = nullptr) : cell(c) {}
    CellRef(const CellRef&) = delete;
    CellRef& operator=(const CellRef&) = delete;
    ~CellRef() {
        if (cell) cell->Release(1);
    }
    MemCell* get() const { return cell; }
    MemCell* take() {
        MemCell* c = cell;
        cell = nullptr;
        return c;
    }
};
