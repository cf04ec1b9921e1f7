// links: BmNetStatic
// Cutting a message into packets and putting it together again, and receiving it through a
// real loopback TCP link, each beside a plain reference over the same bytes in the same run
// (memcpy, the bare two copies of the wire format, a plain send/recv loop): the ratio is the
// figure to track.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/CConnectSocket.h"
#include "transport/CListenSocket.h"
#include "transport/internal/CBlockCache.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/WireFormat.h"

namespace {

constexpr int kPacketSize = 1024;
// Messages the TCP benchmarks send per iteration: enough bytes that the link's start-up
// does not count.
constexpr long long kTcpBytesPerIteration = 32LL * 1024 * 1024;
constexpr auto kTcpWait = std::chrono::seconds(20);

std::vector<BYTE> Message(size_t n) {
    std::vector<BYTE> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<BYTE>(i * 31);
    return m;
}

int UsePoolFor(size_t size) {
    // A pooled socket neither cuts nor takes messages above the pool's largest request.
    return size <= 400000 ? 1 : 0;
}

// One sending and one receiving socket's worth of state, kept across messages as a socket
// keeps it: the sender's block cache and the receiver's assembly list.
struct WarmSocket {
    explicit WarmSocket(size_t size) : msg(Message(size)), usePool(UsePoolFor(size)) {}
    // Cuts the message and puts it together again, one receive turn per message; false when
    // it could not be cut.
    bool Once() {
        int len = 0;
        MemCell* packets = bmnet::Packetize(msg.data(), static_cast<int>(msg.size()), &len, pool,
                                            usePool, kPacketSize, sendBlocks.get());
        if (!packets) return false;
        if (len <= kPacketSize) {
            MemCell* out = bmnet::UnpackSingle(packets->data + 5, len - 5, pool, usePool);
            benchmark::DoNotOptimize(out->data);
            out->Release(1);
        } else {
            bmnet::ReceiveBatch batch;
            for (int off = 0; off < len; off += kPacketSize) {
                const int n = len - off < kPacketSize ? len - off : kPacketSize;
                bmnet::FragmentAssembly* done = bmnet::AssembleFragment(
                    packets->data + off + 5, n - 5, &from, &list, pool, usePool);
                if (done) {
                    benchmark::DoNotOptimize(done->message->data);
                    list.Remove(done);
                }
            }
        }
        packets->Release(1);
        return true;
    }
    const std::vector<BYTE> msg;
    const int usePool;
    CMemCellPool* pool = CMemCellPool::Library();
    const std::shared_ptr<CBlockCache> sendBlocks = CBlockCache::Make();
    bmnet::CAssemblyList list;
    sockaddr_in from{};
};

// The floor of the wire format: the message copied into packets behind 19-byte headers, then
// the packets' data copied into a message buffer, on buffers that stay allocated.
struct TwoCopyLoop {
    explicit TwoCopyLoop(size_t size)
        : msg(Message(size)),
          count((size + kData - 1) / kData),
          packets(count * kPacketSize),
          out(size) {}
    void Once() {
        for (size_t i = 0; i < count; ++i) {
            const size_t piece = std::min<size_t>(kData, msg.size() - i * kData);
            std::memset(packets.data() + i * kPacketSize, 0, bmnet::kFragmentHeaderBytes);
            std::memcpy(packets.data() + i * kPacketSize + bmnet::kFragmentHeaderBytes,
                        msg.data() + i * kData, piece);
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t piece = std::min<size_t>(kData, msg.size() - i * kData);
            std::memcpy(out.data() + i * kData,
                        packets.data() + i * kPacketSize + bmnet::kFragmentHeaderBytes, piece);
        }
        benchmark::ClobberMemory();
    }
    static constexpr int kData = kPacketSize - bmnet::kFragmentHeaderBytes;
    const std::vector<BYTE> msg;
    const size_t count;
    std::vector<BYTE> packets;
    std::vector<BYTE> out;
};

void BM_CutAndReassemble(benchmark::State& state) {
    WarmSocket socket(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        if (!socket.Once()) {
            state.SkipWithError("message could not be cut");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(socket.msg.size()));
}

// The same with a fresh list and no block cache per message: every message on new memory.
void BM_CutAndReassembleColdSocket(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    const int usePool = UsePoolFor(msg.size());
    CMemCellPool* pool = CMemCellPool::Library();
    sockaddr_in from{};
    for (auto _ : state) {
        bmnet::CAssemblyList list;
        int len = 0;
        MemCell* packets = bmnet::Packetize(msg.data(), static_cast<int>(msg.size()), &len, pool,
                                            usePool, kPacketSize);
        if (!packets) {
            state.SkipWithError("message could not be cut");
            break;
        }
        for (int off = 0; off < len; off += kPacketSize) {
            const int n = len - off < kPacketSize ? len - off : kPacketSize;
            bmnet::FragmentAssembly* done = bmnet::AssembleFragment(packets->data + off + 5, n - 5,
                                                                    &from, &list, pool, usePool);
            if (done) {
                benchmark::DoNotOptimize(done->message->data);
                list.Remove(done);
            }
        }
        packets->Release(1);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(msg.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    std::vector<BYTE> out(msg.size());
    for (auto _ : state) {
        std::memcpy(out.data(), msg.data(), msg.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(msg.size()));
}

void BM_TwoCopies(benchmark::State& state) {
    TwoCopyLoop loop(static_cast<size_t>(state.range(0)));
    for (auto _ : state)
        loop.Once();
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(loop.msg.size()));
}

// The plain loop reads as much at a time as the frame reader does.
constexpr size_t CFrameReaderBufferBytes() {
    return bmnet::CFrameReader::kBufferBytes;
}

// Counts delivered bytes for the waiting benchmark thread.
struct Inbox {
    std::mutex lock;
    std::condition_variable changed;
    long long bytes = 0;

    void Add(long long n) {
        {
            std::lock_guard<std::mutex> guard(lock);
            bytes += n;
        }
        changed.notify_all();
    }
    bool WaitFor(long long target) {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, kTcpWait, [&] { return bytes >= target; });
    }
};
Inbox* g_inbox = nullptr;

void OnListenerMessage(BYTE* data, int length, void* /*context*/) {
    if (data && g_inbox) g_inbox->Add(length);
}
void OnClientMessage(BYTE*, int, void*) {}

// Packetized messages from a CConnectSocket, cut once and queued as ready frames (pacing is
// not what is measured), received, reassembled and delivered by a listener.
void BM_TcpReceive(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    const int usePool = UsePoolFor(msg.size());
    const int perIteration =
        static_cast<int>(std::max<long long>(1, kTcpBytesPerIteration / (long long)msg.size()));
    Inbox inbox;
    g_inbox = &inbox;
    CListenSocket listener;
    listener.SetBindIP("127.0.0.1");
    CConnectSocket client;
    if (!listener.Create(&OnListenerMessage, 0, nullptr, 0, usePool) ||
        !client.Create(&OnClientMessage, htonl(INADDR_LOOPBACK), listener.GetPort(), 0, 0, 0,
                       nullptr, nullptr, usePool)) {
        state.SkipWithError("no loopback link");
        g_inbox = nullptr;
        return;
    }
    // The frames are cut once: the receiving end is what is measured, and the plain loop's
    // sender has its bytes ready too. Every copy carries the same message id, which the
    // receiver takes in turn (one message completes before the next begins).
    int bufferLength = 0;
    CellRef frames(bmnet::PacketizeFramed(msg.data(), static_cast<int>(msg.size()), &bufferLength,
                                          CMemCellPool::Library(), usePool, kPacketSize));
    if (!frames.get()) {
        state.SkipWithError("message could not be cut");
        g_inbox = nullptr;
        return;
    }
    long long expected = 0;
    for (auto _ : state) {
        for (int i = 0; i < perIteration; ++i) {
            if (client.Send(frames.get(), 1) == 0) {
                state.SkipWithError("send refused");
                break;
            }
        }
        expected += static_cast<long long>(perIteration) * static_cast<long long>(msg.size());
        if (!inbox.WaitFor(expected)) {
            state.SkipWithError("messages did not arrive");
            break;
        }
    }
    client.Close();
    listener.Close();
    g_inbox = nullptr;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * perIteration *
                            static_cast<int64_t>(msg.size()));
}

// The same bytes through a plain loopback TCP connection: one thread sends each message
// with send, the other receives into a buffer with recv.
void BM_TcpPlainLoop(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    const long long perIteration =
        std::max<long long>(1, kTcpBytesPerIteration / (long long)msg.size());
    const int listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listenFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listenFd, 1) != 0 ||
        ::getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        ::close(listenFd);
        state.SkipWithError("no loopback listener");
        return;
    }
    const int sendFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(sendFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(sendFd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(sendFd);
        ::close(listenFd);
        state.SkipWithError("no loopback link");
        return;
    }
    const int recvFd = ::accept(listenFd, nullptr, nullptr);
    ::close(listenFd);
    // The receiver reports what it got the way the listener's callback does.
    Inbox inbox;
    std::thread reader([&] {
        std::vector<BYTE> buffer(CFrameReaderBufferBytes());
        for (;;) {
            const ssize_t n = ::recv(recvFd, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            inbox.Add(n);
        }
    });
    long long expected = 0;
    for (auto _ : state) {
        for (long long i = 0; i < perIteration; ++i) {
            size_t sent = 0;
            while (sent < msg.size()) {
                const ssize_t n =
                    ::send(sendFd, msg.data() + sent, msg.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
        }
        expected += perIteration * static_cast<long long>(msg.size());
        if (!inbox.WaitFor(expected)) {
            state.SkipWithError("bytes did not arrive");
            break;
        }
    }
    ::shutdown(sendFd, SHUT_RDWR);
    ::close(sendFd);
    reader.join();
    ::close(recvFd);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * perIteration *
                            static_cast<int64_t>(msg.size()));
}

// 4 000 000 bytes is the largest round size a receiver takes at P = 1024 (4096 fragments).
BENCHMARK(BM_CutAndReassemble)->Arg(1000)->Arg(64000)->Arg(4000000);
BENCHMARK(BM_CutAndReassembleColdSocket)->Arg(64000)->Arg(4000000);
BENCHMARK(BM_TwoCopies)->Arg(64000)->Arg(4000000);
BENCHMARK(BM_Memcpy)->Arg(1000)->Arg(64000)->Arg(4000000);
BENCHMARK(BM_TcpReceive)->Arg(64000)->Arg(4000000)->UseRealTime();
BENCHMARK(BM_TcpPlainLoop)->Arg(64000)->Arg(4000000)->UseRealTime();

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds per message of `once`, over messages messages.
template <typename F>
double SecondsPerMessage(F&& once, int messages) {
    const double start = ThreadCpuSeconds();
    for (int i = 0; i < messages; ++i)
        once();
    return (ThreadCpuSeconds() - start) / messages;
}

// Cut + reassemble against the two-copy loop, computed here: five runs, each timing both in
// turn (the order swapped every run) on this thread's CPU clock, and the median of the five
// ratios, so that a disturbed stretch of a shared machine spoils one run, not the figure.
void PrintShares() {
    std::printf(
        "\ncut + reassemble against the bare two-copy loop (CPU time of this thread, median of 5 "
        "interleaved runs):\n");
    for (const size_t size : {size_t{64000}, size_t{4000000}}) {
        WarmSocket socket(size);
        TwoCopyLoop loop(size);
        const int messages = static_cast<int>(std::max<size_t>(4, 200000000 / size));
        // Warm: the block cache, the cell pool and the pages of both.
        for (int i = 0; i < 3; ++i) {
            socket.Once();
            loop.Once();
        }
        std::vector<double> shares, cut, copies;
        for (int run = 0; run < 5; ++run) {
            double c = 0, r = 0;
            if (run % 2 == 0) {
                c = SecondsPerMessage([&] { socket.Once(); }, messages);
                r = SecondsPerMessage([&] { loop.Once(); }, messages);
            } else {
                r = SecondsPerMessage([&] { loop.Once(); }, messages);
                c = SecondsPerMessage([&] { socket.Once(); }, messages);
            }
            cut.push_back(c);
            copies.push_back(r);
            shares.push_back(r / c);
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        const double mb = static_cast<double>(size) / 1e6;
        std::printf(
            "  %8zu bytes: cut + reassemble %.2f of the two-copy loop (%.0f MB/s; reference, the "
            "two-copy loop of the same run: %.0f MB/s) (target >= 0.90); runs %.2f %.2f %.2f %.2f "
            "%.2f\n",
            size, median(shares), mb / median(cut), mb / median(copies), shares[0], shares[1],
            shares[2], shares[3], shares[4]);
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintShares();
    benchmark::Shutdown();
    return 0;
}
