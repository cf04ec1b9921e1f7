#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <sys/socket.h>

#include "base/ByteOrder.h"
#include "tcp_peer_fixture.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/ClientConnection.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/ListenCore.h"
#include "transport/internal/WireFormat.h"

namespace {

using namespace bmnet;
using testpeer::Bytes;
using testpeer::Pattern;

sockaddr_in Sender(int lastOctet, int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7F000000u | lastOctet);
    a.sin_port = htons(port);
    return a;
}

// One fragment as it arrives, without its magic and type byte.
Bytes Fragment(DWORD id, DWORD total, int count, int index, int size, const Bytes& data) {
    Bytes f(14 + data.size());
    PutU32(f.data(), id);
    PutU32(f.data() + 4, total);
    PutU16(f.data() + 8, static_cast<WORD>(count));
    PutU16(f.data() + 10, static_cast<WORD>(index));
    PutU16(f.data() + 12, static_cast<WORD>(size));
    std::copy(data.begin(), data.end(), f.begin() + 14);
    return f;
}

// The fragments of a message as a sender cuts them.
std::vector<Bytes> Cut(const Bytes& msg, int packetSize = 1024) {
    int len = 0;
    MemCell* cell =
        Packetize(msg.data(), static_cast<int>(msg.size()), &len, nullptr, 0, packetSize);
    std::vector<Bytes> out;
    for (int off = 0; off < len; off += packetSize) {
        const int n = std::min(packetSize, len - off);
        out.emplace_back(cell->data + off + 5, cell->data + off + n);
    }
    cell->Release(1);
    return out;
}

FragmentAssembly* Feed(CAssemblyList& list, const Bytes& f, const sockaddr_in& from,
                       std::uint32_t now = 1000) {
    return AssembleFragment(f.data(), static_cast<int>(f.size()), &from, &list, nullptr, 0, now);
}

TEST(Reassembly, OutOfOrderWithDuplicatesCompletesOnce) {
    const Bytes msg = Pattern(10000);
    std::vector<Bytes> frags = Cut(msg);
    ASSERT_EQ(frags.size(), 10u);
    std::vector<Bytes> arrival = frags;
    arrival.insert(arrival.end(), frags.begin(), frags.begin() + 4);  // duplicates
    std::mt19937 rng(7);
    std::shuffle(arrival.begin(), arrival.end(), rng);

    CAssemblyList list;
    const sockaddr_in from = Sender(1, 5000);
    int completed = 0;
    for (const Bytes& f : arrival) {
        if (FragmentAssembly* done = Feed(list, f, from)) {
            ++completed;
            EXPECT_EQ(Bytes(done->message->data, done->message->data + done->total), msg);
            list.Remove(done);
        }
    }
    // Duplicates arriving after completion start a fresh entry but never complete it.
    EXPECT_EQ(completed, 1);
}

TEST(Reassembly, SameIdFromTwoSendersIsKeptApart) {
    const Bytes a = Pattern(3000, 1), b = Pattern(3000, 2);
    std::vector<Bytes> fa = Cut(a), fb = Cut(b);
    // Force the same message id on both senders' fragments.
    for (Bytes& f : fb)
        std::copy(fa[0].begin(), fa[0].begin() + 4, f.begin());
    CAssemblyList list;
    const sockaddr_in s1 = Sender(1, 5000), s2 = Sender(2, 5000);
    std::vector<Bytes> got;
    for (size_t i = 0; i < fa.size(); ++i) {
        for (auto [frag, from] : {std::pair{&fa[i], &s1}, std::pair{&fb[i], &s2}}) {
            if (FragmentAssembly* done = Feed(list, *frag, *from)) {
                got.emplace_back(done->message->data, done->message->data + done->total);
                list.Remove(done);
            }
        }
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], a);
    EXPECT_EQ(got[1], b);
}

// One arrival order of the fragments of three messages, written as "a0 b1 ...": a and c carry
// the same id from two senders, b is another message of a's sender; x is a fragment of a's id
// and sender announcing another total, y is a's fragment 1 one byte short, z a's last fragment
// one byte long (all three dropped).
// completes: the messages in the order they complete.
struct Ordering {
    const char* arrival;
    const char* completes;
};

TEST(Reassembly, FragmentsOfOtherMessagesAndSendersInBetweenChangeNothing) {
    const Ordering cases[] = {
        {"a0 a1 a2 a3 a4", "a"},
        {"a0 a1 b0 a2 a3 b1 a4 b2", "ab"},
        {"a0 c0 a1 c1 a2 c2 a3 c3 a4 c4", "ac"},
        {"a0 a1 a2 b0 b1 b2 a3 a4", "ba"},
        {"a4 c4 a0 b2 a3 c0 a1 b0 c1 c2 a2 c3 b1", "acb"},
        {"a0 a1 b0 a1 a2 a3 c0 a3 a4 b1 b2 c1 c2 c3 c4", "abc"},
        {"a0 a1 x a2 y a3 a4", "a"},
        {"a0 y a1 c0 y x a2 a3 a4 c1 c2 c3 c4", "ac"},
        {"c0 c1 a0 a1 a2 a3 c2 c3 a4 c4", "ac"},
        {"a0 y a2 a3 a4 a1", "a"},
        {"a0 a1 a2 a3 z a4", "a"},
        {"a0 a1 a2 z a3 y a4", "a"},
    };
    const sockaddr_in s1 = Sender(1, 5000), s2 = Sender(2, 5000);
    const Bytes a = Pattern(4500, 1), b = Pattern(2500, 2), c = Pattern(4500, 3);
    const std::vector<Bytes> fa = Cut(a), fb = Cut(b);
    std::vector<Bytes> fc = Cut(c);
    ASSERT_EQ(fa.size(), 5u);
    ASSERT_EQ(fb.size(), 3u);
    ASSERT_EQ(fc.size(), 5u);
    for (Bytes& f : fc)
        std::copy(fa[0].begin(), fa[0].begin() + 4, f.begin());
    Bytes otherTotal = fa[2];
    PutU32(otherTotal.data() + 4, static_cast<DWORD>(a.size() + 1));
    const Bytes shortOne(fa[1].begin(), fa[1].end() - 1);
    Bytes longLast = fa[4];
    longLast.push_back(0);
    const std::string odd = "xyz";

    for (const Ordering& order : cases) {
        SCOPED_TRACE(order.arrival);
        CAssemblyList list;
        std::string completed;
        for (const char* p = order.arrival; *p; ++p) {
            if (*p == ' ') continue;
            const char message = *p;
            const Bytes* fragment = nullptr;
            const sockaddr_in* from = &s1;
            if (odd.find(message) != std::string::npos) {
                fragment = message == 'x' ? &otherTotal : message == 'y' ? &shortOne : &longLast;
            } else {
                const int index = *++p - '0';
                fragment = message == 'a' ? &fa[index] : message == 'b' ? &fb[index] : &fc[index];
                if (message == 'c') from = &s2;
            }
            FragmentAssembly* done = Feed(list, *fragment, *from);
            if (odd.find(message) != std::string::npos) {
                EXPECT_EQ(done, nullptr);
            }
            if (!done) continue;
            completed += message;
            const Bytes& expected = message == 'a' ? a : message == 'b' ? b : c;
            EXPECT_TRUE(Bytes(done->message->data, done->message->data + done->total) == expected)
                << message;
            list.Remove(done);
        }
        EXPECT_EQ(completed, order.completes);
        EXPECT_EQ(list.GetCount(), 0);
    }
}

struct BadFragment {
    const char* what;
    DWORD total;
    int count;
    int index;
    int size;
    int dataLength;
};

TEST(Reassembly, FragmentsBreakingTheLimitsAreDropped) {
    const BadFragment cases[] = {
        {"count 0", 10, 0, 0, 10, 10},
        {"count above 4096", 4097, 4097, 0, 1, 1},
        {"index equal to count", 20, 2, 2, 10, 10},
        {"index 4096", 20, 4096, 4096, 10, 10},
        {"size above 4096", 5000, 2, 0, 4097, 4097},
        {"size 0", 10, 2, 0, 0, 0},
        {"total 0", 0, 2, 0, 10, 10},
        {"total above count x size", 21, 2, 0, 10, 10},
        {"total not above (count-1) x size", 10, 2, 0, 10, 10},
        {"short middle fragment", 30, 3, 0, 10, 9},
        {"long last fragment", 25, 3, 2, 10, 10},
        {"huge total", 0xFFFFFFF0u, 4096, 0, 4096, 4096},
    };
    for (const BadFragment& c : cases) {
        SCOPED_TRACE(c.what);
        CAssemblyList list;
        Bytes f = Fragment(77, c.total, c.count, c.index, c.size, Pattern(c.dataLength));
        EXPECT_EQ(Feed(list, f, Sender(1, 1)), nullptr);
        EXPECT_EQ(list.GetCount(), 0);
    }
    CAssemblyList list;
    const Bytes tooShort(13, 0);
    EXPECT_EQ(Feed(list, tooShort, Sender(1, 1)), nullptr);
}

TEST(Reassembly, MostFragmentsAreAccepted) {
    CAssemblyList list;
    Bytes f = Fragment(5, 4096, 4096, 4095, 1, Bytes{9});
    EXPECT_EQ(Feed(list, f, Sender(1, 1)), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(Reassembly, FragmentDisagreeingWithItsEntryIsDropped) {
    CAssemblyList list;
    const sockaddr_in from = Sender(1, 1);
    ASSERT_EQ(Feed(list, Fragment(9, 30, 3, 0, 10, Pattern(10)), from), nullptr);
    // Same id, other shape: it would write into a buffer of another size.
    EXPECT_EQ(Feed(list, Fragment(9, 40, 4, 3, 10, Pattern(10)), from), nullptr);
    EXPECT_EQ(Feed(list, Fragment(9, 30, 3, 1, 12, Pattern(12)), from), nullptr);
    EXPECT_EQ(Feed(list, Fragment(9, 30, 3, 1, 10, Pattern(10)), from), nullptr);
    FragmentAssembly* done = Feed(list, Fragment(9, 30, 3, 2, 10, Pattern(10)), from);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->total, 30u);
}

TEST(Reassembly, EntriesOlderThanAMinuteAreSweptWhenAMessageStarts) {
    CAssemblyList list;
    const sockaddr_in from = Sender(1, 1);
    const std::uint32_t t0 = 0xFFFFF000u;  // across the clock's wrap
    Feed(list, Fragment(1, 20, 2, 0, 10, Pattern(10)), from, t0);
    Feed(list, Fragment(2, 20, 2, 0, 10, Pattern(10)), from, t0 + 500);
    Feed(list, Fragment(3, 20, 2, 0, 10, Pattern(10)), from, t0 + 2000);
    ASSERT_EQ(list.GetCount(), 3);
    // At t0 + 61 s the entries of 61 s and 60.5 s go, every one of them; the one of 59 s
    // stays.
    Feed(list, Fragment(4, 20, 2, 0, 10, Pattern(10)), from, t0 + 61000);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.Find(1, from), nullptr);
    EXPECT_EQ(list.Find(2, from), nullptr);
    EXPECT_NE(list.Find(3, from), nullptr);
    // A fragment of an existing entry sweeps nothing.
    Feed(list, Fragment(3, 20, 2, 0, 10, Pattern(10)), from, t0 + 200000);
    EXPECT_EQ(list.GetCount(), 2);
}

TEST(Reassembly, FloodOfFirstFragmentsStaysBounded) {
    CAssemblyList list;
    CMemCellPool pool;
    const sockaddr_in from = Sender(1, 1);
    for (DWORD id = 0; id < 5000; ++id) {
        Bytes f = Fragment(id, 4096 * 100, 4096, 0, 4096, Pattern(4096));
        Feed(list, f, from, 1000 + id);
    }
    EXPECT_LE(list.GetCount(), kMaxPendingAssemblies);
    EXPECT_LE(list.PendingBytes(), kMaxPendingBytes);
    // Pool-backed entries stay within the pool's limits too.
    for (DWORD id = 0; id < 5000; ++id) {
        Bytes f = Fragment(id, 400000, 100, 0, 4000, Pattern(4000));
        AssembleFragment(f.data(), static_cast<int>(f.size()), &from, &list, &pool, 1, 9000 + id);
    }
    EXPECT_LE(list.GetCount(), kMaxPendingAssemblies);
    EXPECT_LE(pool.GetCellCount(), CMemCellPool::kMostCells);
    // A real message still gets through after the flood.
    const Bytes msg = Pattern(5000);
    FragmentAssembly* done = nullptr;
    for (const Bytes& f : Cut(msg))
        done = Feed(list, f, from, 20000);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(Bytes(done->message->data, done->message->data + done->total), msg);
}

TEST(Reassembly, GrowingAnnouncedSizesDoNotFillThePoolWithLargeCells) {
    CAssemblyList list;
    CMemCellPool pool;
    const sockaddr_in from = Sender(1, 1);
    // Every new message announces a larger total than any free cell holds.
    for (DWORD id = 0; id < 3000; ++id) {
        const DWORD total = 60000 + id * 150;
        Bytes f = Fragment(id, total, (total + 3999) / 4000, 0, 4000, Pattern(4000));
        AssembleFragment(f.data(), static_cast<int>(f.size()), &from, &list, &pool, 1, id);
    }
    list.Clear();
    EXPECT_LE(pool.GetCellCount(), 40);
    // Above the pool's largest request a pooled socket still refuses the message.
    Bytes f = Fragment(99999, 600000, 150, 0, 4000, Pattern(4000));
    EXPECT_EQ(AssembleFragment(f.data(), static_cast<int>(f.size()), &from, &list, &pool, 1, 1),
              nullptr);
    EXPECT_EQ(list.GetCount(), 0);
}

// The first fragment of a message of 1 MiB (256 fragments of 4096 bytes).
Bytes FirstOfLarge(DWORD id) {
    return Fragment(id, 256 * 4096, 256, 0, 4096, Pattern(4096));
}

TEST(Reassembly, LinkFloodingFirstFragmentsIsHeldToItsShareAndOthersComplete) {
    CAssemblyList list;
    list.SetLinkShare(kMaxLinkPendingBytes);
    const sockaddr_in flooder = Sender(1, 1000);
    const sockaddr_in polite = Sender(2, 2000);
    const Bytes msg = Pattern(10000);
    const auto frags = Cut(msg);
    ASSERT_GT(frags.size(), 4u);

    // The polite link starts its message first: under the socket's bound alone, the flood
    // would push its entry out as the least recently updated.
    const std::size_t half = frags.size() / 2;
    for (std::size_t i = 0; i < half; ++i)
        ASSERT_EQ(Feed(list, frags[i], polite, 1000), nullptr);
    constexpr int kFlood = 80;  // 80 MiB announced, more than the socket's bound
    for (int id = 1; id <= kFlood; ++id) {
        EXPECT_EQ(Feed(list, FirstOfLarge(1000 + id), flooder, 1001 + id), nullptr);
        ASSERT_LE(list.SenderBytes(flooder), kMaxLinkPendingBytes);
    }
    EXPECT_EQ(list.SenderBytes(flooder), kMaxLinkPendingBytes);
    // The flooder's newest entries are kept, its oldest went.
    EXPECT_NE(list.Find(1000 + kFlood, flooder), nullptr);
    EXPECT_EQ(list.Find(1001, flooder), nullptr);

    FragmentAssembly* done = nullptr;
    for (std::size_t i = half; i < frags.size(); ++i)
        done = Feed(list, frags[i], polite, 2000);
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(Bytes(done->message->data, done->message->data + done->total), msg);
    list.Remove(done);
    EXPECT_EQ(list.SenderBytes(polite), 0);
    EXPECT_LE(list.PendingBytes(), kMaxPendingBytes);
}

TEST(Reassembly, MessageLargerThanTheLinkShareIsDropped) {
    CAssemblyList list;
    list.SetLinkShare(512 * 1024);
    const sockaddr_in from = Sender(1, 1);
    EXPECT_EQ(Feed(list, FirstOfLarge(1), from), nullptr);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.SenderBytes(from), 0);
    // A message within the share is taken.
    EXPECT_EQ(Feed(list, Fragment(2, 30, 3, 0, 10, Pattern(10)), from), nullptr);
    EXPECT_EQ(list.GetCount(), 1);
}

TEST(Reassembly, PeriodicSweepFreesQuietSendersAtMostOnceAnInterval) {
    CAssemblyList list;
    const std::uint32_t t0 = 0xFFFFF000u;  // across the wrap of the clock
    Feed(list, Fragment(1, 20, 2, 0, 10, Pattern(10)), Sender(1, 1), t0);
    Feed(list, Fragment(2, 20, 2, 0, 10, Pattern(10)), Sender(2, 2), t0 + 800);
    EXPECT_TRUE(list.SweepIfDue(t0 + 1000));
    EXPECT_EQ(list.GetCount(), 2);
    // Neither sender sends again; the clock alone moves. Not due within the interval.
    EXPECT_FALSE(list.SweepIfDue(t0 + 1900));
    EXPECT_TRUE(list.SweepIfDue(t0 + kAssemblyExpiryMs + 100));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_FALSE(list.SweepIfDue(t0 + kAssemblyExpiryMs + 900));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_TRUE(list.SweepIfDue(t0 + kAssemblyExpiryMs + 1100));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.PendingBytes(), 0);
}

// An accepted connection on one end of a socket pair, as the listener keeps it.
std::shared_ptr<ClientConnection> PairedConnection(UniqueFd& peer) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return nullptr;
    peer.reset(fds[1]);
    return std::make_shared<ClientConnection>(UniqueFd(fds[0]), nullptr, nullptr, nullptr, nullptr,
                                              0, 1 << 20);
}

TEST(Reassembly, ListenerSweepsQuietConnectionsAndHoldsEachToItsShare) {
    UniqueFd peerA;
    UniqueFd peerB;
    auto quiet = PairedConnection(peerA);
    auto busy = PairedConnection(peerB);
    ASSERT_TRUE(quiet && busy);
    EXPECT_EQ(quiet->assembly.LinkShare(), kMaxLinkPendingBytes);
    ListenCore::ConnectionMap connections{{quiet->serial, quiet}, {busy->serial, busy}};
    const sockaddr_in none{};
    const std::uint32_t t0 = 5000;

    // A connection is held to its share however many first fragments it sends.
    for (DWORD id = 1; id <= 40; ++id)
        AssembleFragment(FirstOfLarge(id).data(), 14 + 4096, &none, &busy->assembly, nullptr, 0,
                         t0);
    EXPECT_EQ(busy->assembly.PendingBytes(), kMaxLinkPendingBytes);
    busy->assembly.Clear();

    Feed(quiet->assembly, Fragment(1, 20, 2, 0, 10, Pattern(10)), none, t0);
    Feed(busy->assembly, Fragment(1, 20, 2, 0, 10, Pattern(10)), none, t0);
    ListenCore::AssemblySweep sweep;
    sweep.pending = true;
    ListenCore::SweepAssemblies(connections, t0 + 10, sweep);
    EXPECT_EQ(quiet->assembly.GetCount(), 1);
    EXPECT_TRUE(sweep.pending);

    // The busy link goes on; the quiet one sends nothing more.
    for (std::uint32_t t = t0 + 1000; t < t0 + kAssemblyExpiryMs; t += 1000) {
        Feed(busy->assembly, Fragment(1, 20, 2, 0, 10, Pattern(10)), none, t);
        ListenCore::SweepAssemblies(connections, t + 10, sweep);
    }
    EXPECT_EQ(quiet->assembly.GetCount(), 1);
    ListenCore::SweepAssemblies(connections, t0 + kAssemblyExpiryMs + 10, sweep);
    EXPECT_EQ(quiet->assembly.GetCount(), 0);
    EXPECT_EQ(busy->assembly.GetCount(), 1);
    EXPECT_TRUE(sweep.pending);

    busy->assembly.Clear();
    ListenCore::SweepAssemblies(connections, t0 + kAssemblyExpiryMs + 2000, sweep);
    EXPECT_FALSE(sweep.pending);
}

}  // namespace
