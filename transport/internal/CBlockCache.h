// A socket's store of large private buffers, kept between messages so that a steady stream
// of big messages does not map fresh memory (and take its page faults) for every one.
// Bounded in blocks and bytes; closing it (the socket goes) frees what it keeps, and cells
// still out are freed on their last release.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

class MemCell;

class CBlockCache : public std::enable_shared_from_this<CBlockCache> {
  public:
    // Smaller buffers come cheaply from the heap's own free lists.
    static constexpr int kSmallestBlockBytes = 64 * 1024;
    static constexpr int kMostBlocks = 4;
    // Room for the largest reassembled message (4096 fragments of 4096 bytes) and its rounding.
    static constexpr long long kMostBytes = 20LL * 1024 * 1024;

    static std::shared_ptr<CBlockCache> Make();
    ~CBlockCache();
    CBlockCache(const CBlockCache&) = delete;
    CBlockCache& operator=(const CBlockCache&) = delete;

    // A private cell of length size with one reference; its last release brings the buffer
    // back here. Below kSmallestBlockBytes a plain private cell. Null when memory is short.
    MemCell* Take(int size);
    // Frees the kept buffers; buffers released later are freed, not kept.
    void Close();

    int KeptBlocks();
    long long KeptBytes();
    // Buffers allocated so far (not taken from the store).
    long long Allocations();

    // Capacity given to a new block of size bytes: sizes that differ a little share a class.
    static int BlockCapacity(int size);

  private:
    friend class MemCell;
    CBlockCache() = default;
    // Called on the last release of a cell taken here; keeps or frees it.
    void Keep(MemCell* cell);

    std::mutex lock_;
    std::vector<MemCell*> kept_;
    long long keptBytes_ = 0;
    long long allocations_ = 0;
    bool open_ = true;
};
