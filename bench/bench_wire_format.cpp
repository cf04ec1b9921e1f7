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

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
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
void BM_CutAndReassemble(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    const int usePool = UsePoolFor(msg.size());
    CMemCellPool* pool = CMemCellPool::Library();
    const std::shared_ptr<CBlockCache> sendBlocks = CBlockCache::Make();
    bmnet::CAssemblyList list;
    sockaddr_in from{};
    for (auto _ : state) {
        int len = 0;
        MemCell* packets = bmnet::Packetize(msg.data(), static_cast<int>(msg.size()), &len, pool,
                                            usePool, kPacketSize, sendBlocks.get());
        if (!packets) {
            state.SkipWithError("message could not be cut");
            break;
        }
        if (len <= kPacketSize) {
            MemCell* out = bmnet::UnpackSingle(packets->data + 5, len - 5, pool, usePool);
            benchmark::DoNotOptimize(out->data);
            out->Release(1);
        } else {
            // One receive turn per message.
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
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(msg.size()));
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

// The floor of the wire format: the message copied into packets behind 19-byte headers, then
// the packets' data copied into a message buffer, on buffers that stay allocated.
void BM_TwoCopies(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    const int D = kPacketSize - bmnet::kFragmentHeaderBytes;
    const size_t count = (msg.size() + D - 1) / D;
    std::vector<BYTE> packets(count * kPacketSize);
    std::vector<BYTE> out(msg.size());
    for (auto _ : state) {
        for (size_t i = 0; i < count; ++i) {
            const size_t piece = std::min<size_t>(D, msg.size() - i * D);
            std::memset(packets.data() + i * kPacketSize, 0, bmnet::kFragmentHeaderBytes);
            std::memcpy(packets.data() + i * kPacketSize + bmnet::kFragmentHeaderBytes,
                        msg.data() + i * D, piece);
        }
        for (size_t i = 0; i < count; ++i) {
            const size_t piece = std::min<size_t>(D, msg.size() - i * D);
            std::memcpy(out.data() + i * D,
                        packets.data() + i * kPacketSize + bmnet::kFragmentHeaderBytes, piece);
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(msg.size()));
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

// Keeps the CPU time per iteration of every run (iteration runs only: do not pass
// --benchmark_report_aggregates_only) (the least over repetitions: on a shared
// machine the others were disturbed), so the ratios can be printed after the table.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.iterations <= 0) continue;
            const double t = r.cpu_accumulated_time / static_cast<double>(r.iterations);
            const std::string name = r.run_name.str();
            auto it = seconds_.find(name);
            if (it == seconds_.end() || t < it->second) seconds_[name] = t;
        }
    }
    // The reference's time over the measured one: the measured one's speed as a share of the
    // reference's (0 when either is missing).
    double Share(const std::string& measured, const std::string& reference) const {
        const auto m = seconds_.find(measured);
        const auto r = seconds_.find(reference);
        if (m == seconds_.end() || r == seconds_.end() || m->second <= 0) return 0;
        return r->second / m->second;
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf(
        "\ncut + reassemble against the bare two-copy loop of the same run "
        "(CPU time, best of the repetitions; target >= 0.90):\n");
    for (const char* size : {"64000", "4000000"}) {
        const std::string arg = std::string("/") + size;
        std::printf(
            "  %8s bytes: %.2f of the two-copy loop, %.2f of memcpy (two copies: %.2f "
            "of memcpy)\n",
            size, reporter.Share("BM_CutAndReassemble" + arg, "BM_TwoCopies" + arg),
            reporter.Share("BM_CutAndReassemble" + arg, "BM_Memcpy" + arg),
            reporter.Share("BM_TwoCopies" + arg, "BM_Memcpy" + arg));
    }
    benchmark::Shutdown();
    return 0;
}
