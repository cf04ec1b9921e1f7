// links: BmNetStatic
// Cutting a message into packets and putting it together again, beside memcpy of the same
// bytes in the same run: the ratio is the figure to track.
#include <benchmark/benchmark.h>
#include <netinet/in.h>

#include <cstring>
#include <vector>

#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FragmentAssembler.h"
#include "transport/internal/WireFormat.h"

namespace {

constexpr int kPacketSize = 1024;

std::vector<BYTE> Message(size_t n) {
    std::vector<BYTE> m(n);
    for (size_t i = 0; i < n; ++i)
        m[i] = static_cast<BYTE>(i * 31);
    return m;
}

void BM_CutAndReassemble(benchmark::State& state) {
    const auto msg = Message(static_cast<size_t>(state.range(0)));
    const int usePool = msg.size() <= 400000 ? 1 : 0;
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
        if (len <= kPacketSize) {
            MemCell* out = bmnet::UnpackSingle(packets->data + 5, len - 5, pool, usePool);
            benchmark::DoNotOptimize(out->data);
            out->Release(1);
        } else {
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

// 4 000 000 bytes is the largest round size a receiver takes at P = 1024 (4096 fragments).
BENCHMARK(BM_CutAndReassemble)->Arg(1000)->Arg(64000)->Arg(4000000);
BENCHMARK(BM_Memcpy)->Arg(1000)->Arg(64000)->Arg(4000000);

}  // namespace

BENCHMARK_MAIN();
