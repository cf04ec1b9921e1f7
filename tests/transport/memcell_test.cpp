#include <gtest/gtest.h>

#include <vector>

#include "transport/internal/CKeyedPtrList.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/MemCell.h"

namespace {

int Count(MemCell* c) {
    MemCell::LockCells();
    int n = c->refCount;
    MemCell::UnlockCells();
    return n;
}

TEST(CellPool, LargestRequestIsServedAndOneMoreIsRefused) {
    CMemCellPool pool;
    MemCell* big = pool.GetCell(512000);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->length, 512000);
    big->Release(1);
    // A free cell of that size exists, and still the larger request is refused.
    EXPECT_EQ(pool.GetFreeCount(), 1);
    EXPECT_EQ(pool.GetCell(512001), nullptr);
}

TEST(CellPool, SmallestFreeCellThatFitsIsHandedOut) {
    CMemCellPool pool;
    MemCell* a = pool.GetCell(5000);
    MemCell* b = pool.GetCell(100);
    a->Release(1);
    b->Release(1);
    MemCell* c = pool.GetCell(8);
    EXPECT_EQ(c, b);
    EXPECT_EQ(c->length, 8);
    EXPECT_EQ(c->capacity, 100);
    EXPECT_EQ(Count(c), 1);
    MemCell* d = pool.GetCell(101);
    EXPECT_EQ(d, a);
    EXPECT_EQ(pool.GetCellCount(), 2);
    c->Release(1);
    d->Release(1);
}

TEST(CellPool, FullPoolRefusesWhatNoFreeCellFits) {
    CMemCellPool pool;
    std::vector<MemCell*> cells;
    for (int i = 0; i < CMemCellPool::kMostCells; ++i) {
        MemCell* c = pool.GetCell(16);
        ASSERT_NE(c, nullptr) << i;
        cells.push_back(c);
    }
    EXPECT_EQ(pool.GetCell(16), nullptr);
    cells.back()->Release(1);
    EXPECT_EQ(pool.GetCell(17), nullptr);  // the free one is too small, and no new cell
    MemCell* reused = pool.GetCell(10);
    EXPECT_EQ(reused, cells.back());
    for (MemCell* c : cells)
        c->Release(1);
    EXPECT_EQ(pool.GetFreeCount(), CMemCellPool::kMostCells);
}

TEST(CellPool, LastReturnedOfEqualCapacityIsHandedOutFirst) {
    CMemCellPool pool;
    MemCell* a = pool.GetCell(64);
    MemCell* b = pool.GetCell(64);
    a->Release(1);
    b->Release(1);
    MemCell* c = pool.GetCell(64);
    EXPECT_EQ(c, b);
    c->Release(1);
}

TEST(CellPool, ReleaseOfPoolCellDropsExactlyOneReference) {
    CMemCellPool pool;
    MemCell* c = pool.GetCell(32);
    c->AddRef(2);
    EXPECT_EQ(Count(c), 3);
    EXPECT_EQ(c->Release(5), 1);
    EXPECT_EQ(Count(c), 2);
    EXPECT_EQ(pool.GetUsedCount(), 1);
    EXPECT_EQ(pool.GetFreeCount(), 0);
    c->Release(1);
    c->Release(1);
    EXPECT_TRUE(c->IsFree());
    EXPECT_EQ(pool.GetFreeCount(), 1);
    // A surplus release of a free cell changes nothing.
    c->Release(1);
    EXPECT_EQ(pool.GetFreeCount(), 1);
    EXPECT_EQ(Count(c), 0);
}

TEST(MemCellTest, NonPositiveCountsChangeNothing) {
    MemCell* c = nullptr;
    NewCell(10, &c);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->AddRef(-1), 0);
    EXPECT_EQ(c->AddRef(0), 0);
    EXPECT_EQ(c->Release(0), 0);
    EXPECT_EQ(Count(c), 1);
    EXPECT_EQ(c->capacity, 10);
    EXPECT_EQ(c->freeOnRelease, 1);
    EXPECT_EQ(c->pool, nullptr);
    c->AddRef(1);
    EXPECT_EQ(c->Release(1), 1);
    EXPECT_FALSE(c->IsFree());
    c->Release(5);  // clamps at zero and frees the private cell
}

TEST(MemCellTest, NegativeSizeGivesNoCell) {
    MemCell* c = reinterpret_cast<MemCell*>(1);
    NewCell(-1, &c);
    EXPECT_EQ(c, nullptr);
}

std::vector<int> Keys(const CKeyedPtrList& list) {
    std::vector<int> keys;
    for (auto pos = list.GetHeadPosition(); pos; pos = pos->next)
        keys.push_back(pos->key);
    return keys;
}

TEST(KeyedPtrList, SortedInsertionPutsNewNodesAheadOfEqualKeys) {
    int a, b, c, d;
    CKeyedPtrList asc;
    asc.SetSortMode(CKeyedPtrList::kAscending);
    asc.AddTail(&a, 5);
    asc.AddTail(&b, 1);
    asc.AddHead(&c, 9);
    asc.AddTail(&d, 5);
    EXPECT_EQ(Keys(asc), (std::vector<int>{1, 5, 5, 9}));
    EXPECT_EQ(asc.GetAt(asc.GetHeadPosition()->next), &d);

    CKeyedPtrList desc;
    desc.SetSortMode(CKeyedPtrList::kDescending);
    desc.AddTail(&a, 5);
    desc.AddTail(&b, 1);
    desc.AddTail(&c, 9);
    desc.AddTail(&d, 5);
    EXPECT_EQ(Keys(desc), (std::vector<int>{9, 5, 5, 1}));
    EXPECT_EQ(desc.GetAt(desc.GetHeadPosition()->next), &d);
}

TEST(KeyedPtrList, SortModeOfNonEmptyListStays) {
    int a, b;
    CKeyedPtrList list;
    list.AddTail(&a, 3);
    list.SetSortMode(CKeyedPtrList::kAscending);
    EXPECT_EQ(list.GetSortMode(), CKeyedPtrList::kUnsorted);
    list.AddTail(&b, 1);
    EXPECT_EQ(Keys(list), (std::vector<int>{3, 1}));
    list.SetSortMode(7);
    EXPECT_EQ(list.GetSortMode(), CKeyedPtrList::kUnsorted);
}

TEST(KeyedPtrList, RemovingNodesKeepsHeadAndTailRight) {
    int a, b, c;
    CKeyedPtrList list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(&c);
    list.RemoveAt(list.Find(&b));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.RemoveHead(), &a);
    EXPECT_EQ(list.GetHead(), &c);
    EXPECT_EQ(list.GetTailPosition(), list.GetHeadPosition());
    EXPECT_EQ(list.RemoveHead(), &c);
    EXPECT_EQ(list.RemoveHead(), nullptr);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    EXPECT_EQ(list.Find(&a), nullptr);
}

TEST(KeyedPtrList, NodesMoveBetweenListsWithoutBeingFreed) {
    int a, b;
    CKeyedPtrList from, to;
    to.SetSortMode(CKeyedPtrList::kAscending);
    to.AddTail(&b, 10);
    auto pos = from.AddTail(&a, 4);
    from.Unlink(pos);
    to.InsertSorted(pos);
    EXPECT_EQ(from.GetCount(), 0);
    EXPECT_EQ(Keys(to), (std::vector<int>{4, 10}));
    auto walk = to.GetHeadPosition();
    EXPECT_EQ(to.GetNext(walk), &a);
    EXPECT_EQ(to.GetNext(walk), &b);
    EXPECT_EQ(walk, nullptr);
}

}  // namespace

TEST(CellPool, IdleFreeCellsAboveTheHighWaterMarkAreGivenBackLargestFirst) {
    constexpr int kHighWater = 4;
    constexpr std::uint32_t kIdleMs = 5000;
    std::uint32_t now = 100000;
    CMemCellPool pool(kHighWater, kIdleMs, [&now] { return now; });
    std::vector<MemCell*> cells;
    for (int k = 1; k <= 10; ++k)
        cells.push_back(pool.GetCell(k * 1000));
    for (MemCell* c : cells)
        c->Release();
    // Freed just now: all kept.
    EXPECT_EQ(10, pool.GetFreeCount());
    EXPECT_EQ(10, pool.GetCellCount());

    now += kIdleMs;
    // The six largest go; best fit still holds among the four smallest that stay.
    MemCell* small = pool.GetCell(500);
    ASSERT_NE(nullptr, small);
    EXPECT_EQ(1000, small->capacity);
    EXPECT_EQ(kHighWater, pool.GetCellCount());
    EXPECT_EQ(kHighWater - 1, pool.GetFreeCount());
    MemCell* mid = pool.GetCell(2500);
    ASSERT_NE(nullptr, mid);
    EXPECT_EQ(3000, mid->capacity);
    MemCell* big = pool.GetCell(6000);  // none left that fits: a new cell
    ASSERT_NE(nullptr, big);
    EXPECT_EQ(kHighWater + 1, pool.GetCellCount());
    for (MemCell* c : {small, mid, big})
        c->Release();
}

TEST(CellPool, FreeCellsUpToTheHighWaterMarkOrRecentlyUsedStay) {
    constexpr int kHighWater = 4;
    constexpr std::uint32_t kIdleMs = 5000;
    std::uint32_t now = 100000;
    {
        CMemCellPool pool(kHighWater, kIdleMs, [&now] { return now; });
        std::vector<MemCell*> cells;
        for (int k = 0; k < kHighWater; ++k)
            cells.push_back(pool.GetCell(1000));
        for (MemCell* c : cells)
            c->Release();
        now += 10 * kIdleMs;
        pool.GetCell(1000)->Release();
        EXPECT_EQ(kHighWater, pool.GetCellCount());  // never above the mark
    }
    CMemCellPool pool(kHighWater, kIdleMs, [&now] { return now; });
    std::vector<MemCell*> cells;
    for (int k = 0; k < 8; ++k)
        cells.push_back(pool.GetCell(1000));
    for (MemCell* c : cells)
        c->Release();
    now += kIdleMs - 1;
    pool.GetCell(1)->Release();  // not idle long enough yet; this one is used again
    EXPECT_EQ(8, pool.GetCellCount());
    now += CMemCellPool::kReleaseCheckMs;
    MemCell* one = pool.GetCell(1);
    // Idle cells went, down to the mark.
    EXPECT_EQ(kHighWater, pool.GetCellCount());
    EXPECT_EQ(kHighWater - 1, pool.GetFreeCount());
    one->Release();
}
