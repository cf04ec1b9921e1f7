// A TCP byte stream from a hostile server, arriving in pieces of any size, through the frame
// reader and the client's payload handling.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/CMemCellPool.h"
#include "transport/FrameReader.h"

namespace {
void Deliver(void* context, BYTE* data, int length) {
    // Touch every byte so that a bad length shows up under the sanitizers.
    auto* sum = static_cast<unsigned*>(context);
    for (int i = 0; i < length; ++i)
        *sum += data[i];
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const int usePool = data[0] & 1;
    const std::size_t step = 1 + (data[0] >> 1);
    ++data;
    --size;
    // A small cap keeps the fuzzer's memory bounded while still reaching the cap path.
    bmnet::CFrameReader reader(CMemCellPool::Library(), usePool, 1 << 16);
    bmnet::CAssemblyList assembly;
    unsigned sum = 0;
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
            MemCell* payload = reader.TakePayload();
            bmnet::DispatchClientPayload(payload->data, payload->length, &assembly,
                                         CMemCellPool::Library(), usePool, Deliver, &sum);
            payload->Release(1);
        }
    }
    return 0;
}
