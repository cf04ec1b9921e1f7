// A TCP byte stream from a hostile server, arriving in pieces of any size, through the frame
// reader and the client's payload handling.
#include <cstddef>
#include <cstdint>

#include "fuzz/frame_feed.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FrameReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfeed::StreamInput input;
    if (!fuzzfeed::ReadStreamInput(data, size, &input)) return 0;
    CMemCellPool* pool = CMemCellPool::Library();
    // A small cap keeps the fuzzer's memory bounded while still reaching the cap path.
    bmnet::CFrameReader reader(pool, input.usePool, 1 << 16);
    bmnet::CAssemblyList assembly;
    unsigned sum = 0;
    fuzzfeed::FeedFrames(reader, input, [&](MemCell& payload) {
        bmnet::DispatchClientPayload(payload.data, payload.length, &assembly, pool, input.usePool,
                                     fuzzfeed::SumBytes, &sum);
    });
    return 0;
}
