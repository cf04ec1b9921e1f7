// Large buffers reused between messages: a socket's memory stays bounded however many large
// messages it takes, and every message still arrives whole on a reused buffer. Also the
// one-pass framing of packets and the reading of many frames at a time.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "base/ByteOrder.h"
#include "transport/internal/CBlockCache.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/WireFormat.h"

namespace {

using namespace bmnet;
using Bytes = std::vector<BYTE>;

Bytes Random(size_t n, unsigned seed) {
    std::mt19937_64 gen(seed);
    Bytes b(n);
    for (size_t i = 0; i < n; i += 8) {
        const std::uint64_t word = gen();
        std::memcpy(b.data() + i, &word, std::min<size_t>(8, n - i));
    }
    return b;
}

// Cuts msg and feeds its packets to list in the given order of fragment indexes (all of
// them when order is empty). Returns the delivered message, empty when none completed.
Bytes DeliverThroughList(CAssemblyList& list, const Bytes& msg, int usePool, CMemCellPool* pool,
                         const sockaddr_in& from, int packetSize = 1024) {
    int len = 0;
    CellRef packets(
        Packetize(msg.data(), static_cast<int>(msg.size()), &len, nullptr, 0, packetSize));
    EXPECT_NE(packets.get(), nullptr);
    if (!packets.get()) return {};
    Bytes out;
    for (int off = 0; off < len; off += packetSize) {
        const int n = std::min(packetSize, len - off);
        FragmentAssembly* done =
            AssembleFragment(packets.get()->data + off + 5, n - 5, &from, &list, pool, usePool, 1);
        if (done) {
            EXPECT_TRUE(out.empty()) << "delivered twice";
            out.assign(done->message->data, done->message->data + done->total);
            list.Remove(done);
        }
    }
    return out;
}

TEST(BlockReuse, ManyLargeMessagesInARowKeepTheSocketsMemoryBounded) {
    // Sizes that repeat, differ a little, and step up and down, on both kinds of socket
    // (a pooled one takes private blocks between 64 KB and the pool's largest request).
    struct Case {
        int usePool;
        std::vector<int> sizes;
    };
    const Case cases[] = {
        {0, {4000000, 4000000, 3999000, 4000000, 1000000, 4000000, 200000, 3900000}},
        {1, {300000, 300000, 299000, 500000, 70000, 300000, 511000, 300000}},
    };
    CMemCellPool pool;
    const sockaddr_in from{};
    for (const Case& c : cases) {
        CAssemblyList list;
        CBlockCache& blocks = *list.Blocks();
        long long allocationsAfterFirstRound = 0;
        for (int round = 0; round < 6; ++round) {
            for (size_t i = 0; i < c.sizes.size(); ++i) {
                const Bytes msg = Random(c.sizes[i], round * 100 + static_cast<unsigned>(i));
                const Bytes got = DeliverThroughList(list, msg, c.usePool, &pool, from);
                ASSERT_EQ(got.size(), msg.size()) << "usePool " << c.usePool << " round " << round;
                ASSERT_TRUE(got == msg) << "usePool " << c.usePool << " size " << msg.size();
                EXPECT_LE(blocks.KeptBlocks(), CBlockCache::kMostBlocks);
                EXPECT_LE(blocks.KeptBytes(), CBlockCache::kMostBytes);
            }
            if (round == 0) allocationsAfterFirstRound = blocks.Allocations();
        }
        EXPECT_EQ(list.GetCount(), 0);
        // After the first round every size finds a kept block: nothing new is allocated.
        EXPECT_GT(allocationsAfterFirstRound, 0);
        EXPECT_EQ(blocks.Allocations(), allocationsAfterFirstRound) << "usePool " << c.usePool;
    }
}

TEST(BlockReuse, InterleavedMessagesCompleteWholeOnReusedBlocks) {
    CAssemblyList list;
    const sockaddr_in a{AF_INET, htons(1000), {htonl(0x7F000001u)}, {}};
    const sockaddr_in b{AF_INET, htons(2000), {htonl(0x7F000001u)}, {}};
    constexpr int P = 1024;
    for (int round = 0; round < 5; ++round) {
        // Two messages from two senders in flight at once, their packets alternating, so
        // that each lands on a block the other (or an older message) used before.
        const Bytes m1 = Random(700000 + round * 1000, 1 + round);
        const Bytes m2 = Random(650000 - round * 1000, 50 + round);
        int len1 = 0, len2 = 0;
        CellRef p1(Packetize(m1.data(), static_cast<int>(m1.size()), &len1, nullptr, 0, P));
        CellRef p2(Packetize(m2.data(), static_cast<int>(m2.size()), &len2, nullptr, 0, P));
        ASSERT_TRUE(p1.get() && p2.get());
        // The packet at off of one message to the list; got takes the message it completes.
        const auto feed = [&list, P](const CellRef& packets, int len, int off,
                                     const sockaddr_in& from, Bytes* got) {
            if (off >= len) return;
            const int n = std::min(P, len - off);
            if (FragmentAssembly* done = AssembleFragment(packets.get()->data + off + 5, n - 5,
                                                          &from, &list, nullptr, 0, 1)) {
                got->assign(done->message->data, done->message->data + done->total);
                list.Remove(done);
            }
        };
        Bytes got1, got2;
        for (int off = 0; off < std::max(len1, len2); off += P) {
            feed(p1, len1, off, a, &got1);
            feed(p2, len2, off, b, &got2);
        }
        EXPECT_TRUE(got1 == m1) << "round " << round;
        EXPECT_TRUE(got2 == m2) << "round " << round;
        EXPECT_EQ(list.GetCount(), 0);
    }
    EXPECT_LE(list.Blocks()->Allocations(), 3);
}

TEST(BlockReuse, CacheKeepsAtMostItsBoundAndFreesOnClose) {
    auto blocks = CBlockCache::Make();
    std::vector<MemCell*> cells;
    for (int i = 0; i < CBlockCache::kMostBlocks + 3; ++i) {
        MemCell* cell = blocks->Take(100000 + i);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->length, 100000 + i);
        EXPECT_GE(cell->capacity, cell->length);
        cells.push_back(cell);
    }
    // A small request is a plain private cell, never kept.
    MemCell* small = blocks->Take(1000);
    ASSERT_NE(small, nullptr);
    small->Release(1);
    // A cell still held elsewhere is not kept on one holder's release.
    cells[0]->AddRef(1);
    cells[0]->Release(1);
    EXPECT_EQ(blocks->KeptBlocks(), 0);
    for (MemCell* cell : cells)
        cell->Release(1);
    EXPECT_EQ(blocks->KeptBlocks(), CBlockCache::kMostBlocks);
    // A kept block comes back for a request of about its size, with the asked length.
    MemCell* again = blocks->Take(100001);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->length, 100001);
    EXPECT_EQ(blocks->KeptBlocks(), CBlockCache::kMostBlocks - 1);
    blocks->Close();
    EXPECT_EQ(blocks->KeptBlocks(), 0);
    // Released after the close (the socket is gone): freed, not kept.
    again->Release(1);
    EXPECT_EQ(blocks->KeptBlocks(), 0);
    EXPECT_EQ(blocks->KeptBytes(), 0);
}

// Zeroes the message id of every packet of a framed buffer, so buffers cut at different
// times compare equal.
Bytes WithoutIds(const BYTE* framed, int length) {
    Bytes b(framed, framed + length);
    for (int off = 0; off + kFrameHeaderBytes <= length;) {
        const int payload = static_cast<int>(GetU32(b.data() + off + 4));
        std::fill_n(b.begin() + off + kFrameHeaderBytes + 5, 4, 0);
        off += kFrameHeaderBytes + payload;
    }
    return b;
}

TEST(BlockReuse, OnePassFramingMatchesFramingOfCutPackets) {
    for (int P : {300, 1024, 2048}) {
        for (int size : {0, 1, P - 9, P - 8, 2 * (P - 19), 2 * (P - 19) + 1, 100000}) {
            const Bytes msg = Random(static_cast<size_t>(size), static_cast<unsigned>(size));
            int cutLength = 0;
            CellRef packets(Packetize(msg.data(), size, &cutLength, nullptr, 0, P));
            ASSERT_NE(packets.get(), nullptr);
            CellRef framed(FramePackets(packets.get(), cutLength, P, nullptr, 0));
            ASSERT_NE(framed.get(), nullptr);
            int onePassLength = 0;
            CellRef onePass(PacketizeFramed(msg.data(), size, &onePassLength, nullptr, 0, P));
            ASSERT_NE(onePass.get(), nullptr);
            EXPECT_EQ(onePassLength, cutLength) << "P " << P << " size " << size;
            ASSERT_EQ(onePass.get()->length, framed.get()->length) << "P " << P << " size " << size;
            EXPECT_TRUE(WithoutIds(onePass.get()->data, onePass.get()->length) ==
                        WithoutIds(framed.get()->data, framed.get()->length))
                << "P " << P << " size " << size;
        }
    }
}

// A stream of frames of every kind: small, large (read straight into its cell), keep-alive
// blocks, a header without the magic and one announcing too much.
struct Stream {
    Bytes bytes;
    std::vector<Bytes> payloads;
};

Stream MakeStream(unsigned seed, int maxFrame) {
    Stream s;
    auto frame = [&s](const Bytes& payload) {
        BYTE header[kFrameHeaderBytes];
        PutU32(header, kMagic);
        PutU32(header + 4, static_cast<DWORD>(payload.size()));
        s.bytes.insert(s.bytes.end(), header, header + kFrameHeaderBytes);
        s.bytes.insert(s.bytes.end(), payload.begin(), payload.end());
        s.payloads.push_back(payload);
    };
    const int sizes[] = {1, 1032, 7, 300000, 1032, 9, 65536, 1032, 1032, 2};
    for (int i = 0; i < 10; ++i) {
        frame(Random(sizes[i], seed + i));
        if (i == 3) {
            const BYTE keepAlive[kFrameHeaderBytes] = {0x43};
            s.bytes.insert(s.bytes.end(), keepAlive, keepAlive + kFrameHeaderBytes);
        }
        if (i == 6) {
            BYTE tooLarge[kFrameHeaderBytes];
            PutU32(tooLarge, kMagic);
            PutU32(tooLarge + 4, static_cast<DWORD>(maxFrame) + 1);
            s.bytes.insert(s.bytes.end(), tooLarge, tooLarge + kFrameHeaderBytes);
        }
    }
    return s;
}

// Writes up to step bytes of s at pos into the reader (as much as it has room for) and
// advances it.
CFrameReader::Result WriteStep(CFrameReader& reader, const Stream& s, size_t& pos, size_t step) {
    const size_t n =
        std::min({step, s.bytes.size() - pos, static_cast<size_t>(reader.WriteSpace())});
    std::memcpy(reader.WritePointer(), s.bytes.data() + pos, n);
    pos += n;
    return reader.Advance(static_cast<int>(n));
}

// Feeds up to step bytes of s at pos; appends what comes out. False when the reader gave up.
bool FeedStep(CFrameReader& reader, const Stream& s, size_t& pos, size_t step,
              std::vector<Bytes>& out) {
    CFrameReader::Result result = WriteStep(reader, s, pos, step);
    while (result == CFrameReader::kPayload) {
        CellRef payload(reader.TakePayload());
        out.emplace_back(payload.get()->data, payload.get()->data + payload.get()->length);
        result = reader.Next();
    }
    return result != CFrameReader::kLost;
}

TEST(BlockReuse, FramesComeOutTheSameHoweverTheStreamIsCutIntoReads) {
    constexpr int kMaxFrame = 1 << 20;
    for (int usePool : {0, 1}) {
        for (size_t step :
             {size_t{1}, size_t{7}, size_t{8}, size_t{1000}, size_t{65536}, size_t{1} << 30}) {
            CMemCellPool pool;
            const Stream s = MakeStream(static_cast<unsigned>(step), kMaxFrame);
            CFrameReader reader(&pool, usePool, kMaxFrame);
            ASSERT_TRUE(reader.Start());
            std::vector<Bytes> out;
            size_t pos = 0;
            while (pos < s.bytes.size())
                ASSERT_TRUE(FeedStep(reader, s, pos, step, out)) << "step " << step;
            EXPECT_TRUE(out == s.payloads) << "step " << step << " usePool " << usePool;
        }
    }
}

TEST(BlockReuse, ReadersTakingTurnsOnOneThreadKeepTheirOwnStreams) {
    // The buffer is the thread's; what each reader has left over between reads is its own.
    constexpr int kMaxFrame = 1 << 20;
    const Stream s1 = MakeStream(1, kMaxFrame);
    const Stream s2 = MakeStream(2, kMaxFrame);
    CFrameReader r1(nullptr, 0, kMaxFrame);
    CFrameReader r2(nullptr, 0, kMaxFrame);
    std::vector<Bytes> out1, out2;
    size_t pos1 = 0, pos2 = 0;
    // Odd steps cut headers and payloads everywhere.
    for (int turn = 0; pos1 < s1.bytes.size() || pos2 < s2.bytes.size(); ++turn) {
        if (pos1 < s1.bytes.size()) {
            ASSERT_TRUE(FeedStep(r1, s1, pos1, 5 + turn % 3 * 4001, out1));
        }
        if (pos2 < s2.bytes.size()) {
            ASSERT_TRUE(FeedStep(r2, s2, pos2, 3 + turn % 5 * 997, out2));
        }
    }
    EXPECT_TRUE(out1 == s1.payloads);
    EXPECT_TRUE(out2 == s2.payloads);
}

TEST(BlockReuse, PayloadKeptBeyondItsDeliveryKeepsItsBytes) {
    // Frames read together are handed on without a copy; one that a holder keeps must not
    // change when the reader goes on and reads again.
    constexpr int kMaxFrame = 1 << 20;
    const Stream s = MakeStream(9, kMaxFrame);
    for (size_t step : {size_t{3000}, size_t{1} << 30}) {
        CFrameReader reader(nullptr, 0, kMaxFrame);
        std::vector<MemCell*> kept;
        size_t pos = 0;
        while (pos < s.bytes.size()) {
            CFrameReader::Result result = WriteStep(reader, s, pos, step);
            while (result == CFrameReader::kPayload) {
                kept.push_back(reader.TakePayload());
                result = reader.Next();
            }
            ASSERT_NE(result, CFrameReader::kLost);
        }
        // Another stream through the same thread's buffer.
        const Stream other = MakeStream(10, kMaxFrame);
        CFrameReader second(nullptr, 0, kMaxFrame);
        std::vector<Bytes> ignored;
        size_t otherPos = 0;
        while (otherPos < other.bytes.size())
            ASSERT_TRUE(FeedStep(second, other, otherPos, 1 << 30, ignored));
        ASSERT_EQ(kept.size(), s.payloads.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_TRUE(Bytes(kept[i]->data, kept[i]->data + kept[i]->length) == s.payloads[i])
                << "frame " << i << " step " << step;
            kept[i]->Release(1);
        }
    }
}

TEST(BlockReuse, HeaderAnnouncingNothingEndsTheStreamAfterTheFramesBeforeIt) {
    Bytes bytes;
    BYTE header[kFrameHeaderBytes];
    PutU32(header, kMagic);
    PutU32(header + 4, 3);
    bytes.insert(bytes.end(), header, header + kFrameHeaderBytes);
    bytes.insert(bytes.end(), {1, 2, 3});
    PutU32(header + 4, 0);
    bytes.insert(bytes.end(), header, header + kFrameHeaderBytes);
    CFrameReader reader(nullptr, 0, 1000);
    std::memcpy(reader.WritePointer(), bytes.data(), bytes.size());
    ASSERT_EQ(reader.Advance(static_cast<int>(bytes.size())), CFrameReader::kPayload);
    CellRef payload(reader.TakePayload());
    EXPECT_EQ(payload.get()->length, 3);
    EXPECT_EQ(reader.Next(), CFrameReader::kLost);
}

}  // namespace
