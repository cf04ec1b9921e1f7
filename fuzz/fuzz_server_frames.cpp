// A TCP byte stream from a hostile client as the listener's receive thread reads it, arriving
// in pieces of any size, through the frame reader and the accepting side's packet handling;
// then the same bytes as one multicast datagram.
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "transport/CListenSocket.h"
#include "transport/CMemCellPool.h"
#include "transport/FrameReader.h"
#include "transport/PacketDispatch.h"

namespace {

// Touch every byte so that a bad length or pointer shows up under the sanitizers.
void Deliver(void* context, BYTE* data, int length) {
    auto* sum = static_cast<unsigned*>(context);
    for (int i = 0; i < length; ++i)
        *sum += data[i];
}

void Raw(BYTE* packet, int length, void* context, int single) {
    auto* sum = static_cast<unsigned*>(context);
    for (int i = 0; i < length; ++i)
        *sum += packet[i] + static_cast<unsigned>(single);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int usePool = data[0] & 1;
    const std::size_t step = 1 + (data[0] >> 1);
    ++data;
    --size;
    CMemCellPool* pool = CMemCellPool::Library();
    bmnet::CAssemblyList assembly;
    unsigned sum = 0;
    {
        bmnet::CFrameReader reader(pool, usePool, CListenSocket::kMaxFrameBytes);
        if (!reader.Start()) return 0;
        std::size_t pos = 0;
        while (pos < size) {
            const int space = reader.WriteSpace();
            std::size_t n = step < size - pos ? step : size - pos;
            if (n > static_cast<std::size_t>(space)) n = static_cast<std::size_t>(space);
            std::memcpy(reader.WritePointer(), data + pos, n);
            pos += n;
            const auto result = reader.Advance(static_cast<int>(n));
            if (result == bmnet::CFrameReader::kLost) break;
            if (result == bmnet::CFrameReader::kPayload) {
                CellRef payload(reader.TakePayload());
                bmnet::DispatchPacket(payload.get()->data, payload.get()->length,
                                      bmnet::kMinServerPayloadBytes, nullptr, &assembly, pool,
                                      usePool, Raw, &sum, Deliver, &sum);
            }
        }
    }
    // The same bytes as a datagram in a receive buffer of exactly its size.
    std::vector<BYTE> datagram(data, data + size);
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    bmnet::DispatchPacket(datagram.data(), static_cast<int>(datagram.size()),
                          bmnet::kMinDatagramBytes, &sender, &assembly, pool, usePool, nullptr,
                          nullptr, Deliver, &sum);
    return 0;
}
