// A TCP byte stream from a hostile client as the listener's receive thread reads it, arriving
// in pieces of any size, through the frame reader and the accepting side's packet handling;
// then the same bytes as one multicast datagram.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/frame_feed.h"
#include "transport/CListenSocket.h"
#include "transport/internal/CMemCellPool.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/PacketDispatch.h"

namespace {

void Raw(BYTE* packet, int length, void* context, int single) {
    auto* sum = static_cast<unsigned*>(context);
    for (int i = 0; i < length; ++i)
        *sum += packet[i] + static_cast<unsigned>(single);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzfeed::StreamInput input;
    if (!fuzzfeed::ReadStreamInput(data, size, &input)) return 0;
    CMemCellPool* pool = CMemCellPool::Library();
    bmnet::CAssemblyList assembly;
    unsigned sum = 0;
    {
        bmnet::CFrameReader reader(pool, input.usePool, CListenSocket::kMaxFrameBytes);
        fuzzfeed::FeedFrames(reader, input, [&](MemCell& payload) {
            bmnet::DispatchPacket(payload.data, payload.length, bmnet::kMinServerPayloadBytes,
                                  nullptr, &assembly, pool, input.usePool, Raw, &sum,
                                  fuzzfeed::SumBytes, &sum);
        });
    }
    // The same bytes as a datagram in a receive buffer of exactly its size.
    std::vector<BYTE> datagram(input.data, input.data + input.size);
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    bmnet::DispatchPacket(datagram.data(), static_cast<int>(datagram.size()),
                          bmnet::kMinDatagramBytes, &sender, &assembly, pool, input.usePool,
                          nullptr, nullptr, fuzzfeed::SumBytes, &sum);
    return 0;
}
