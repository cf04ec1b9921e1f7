// What the two framed-stream targets share: the first input byte picks pooled or private cells
// (bit 0) and the size of the pieces the stream arrives in (the rest, plus 1); the stream is
// then written into a frame reader piece by piece, as a socket's reads would hand it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "transport/BmTypes.h"
#include "transport/internal/FrameReader.h"
#include "transport/internal/MemCell.h"

namespace fuzzfeed {

struct StreamInput {
    int usePool = 0;
    std::size_t step = 1;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// False for an empty input.
inline bool ReadStreamInput(const std::uint8_t* data, std::size_t size, StreamInput* input) {
    if (size < 1) return false;
    input->usePool = data[0] & 1;
    input->step = 1 + (data[0] >> 1);
    input->data = data + 1;
    input->size = size - 1;
    return true;
}

// A delivery callback whose context is an unsigned sum: touching every byte makes a bad
// length or pointer show up under the sanitizers.
inline void SumBytes(void* context, BYTE* data, int length) {
    auto* sum = static_cast<unsigned*>(context);
    for (int i = 0; i < length; ++i)
        *sum += data[i];
}

// Feeds the stream to reader; onPayload(MemCell&) sees each complete frame payload, which is
// released after it returns. Stops when the reader gives the stream up.
template <typename OnPayload>
void FeedFrames(bmnet::CFrameReader& reader, const StreamInput& input, OnPayload onPayload) {
    if (!reader.Start()) return;
    std::size_t pos = 0;
    while (pos < input.size) {
        const int space = reader.WriteSpace();
        std::size_t n = input.step < input.size - pos ? input.step : input.size - pos;
        if (n > static_cast<std::size_t>(space)) n = static_cast<std::size_t>(space);
        std::memcpy(reader.WritePointer(), input.data + pos, n);
        pos += n;
        auto result = reader.Advance(static_cast<int>(n));
        while (result == bmnet::CFrameReader::kPayload) {
            CellRef payload(reader.TakePayload());
            onPayload(*payload.get());
            result = reader.Next();
        }
        if (result == bmnet::CFrameReader::kLost) break;
    }
}

}  // namespace fuzzfeed
