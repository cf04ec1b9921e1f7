// Received media broadcast messages: each input is split into bodies (a u16 length before
// each) parsed as a receiver parses them; head pieces go into one streamer's head, as pieces
// of any size and offset would.
#include <cstddef>
#include <cstdint>
#include <span>

#include "reelcast/CReelcastFile.h"
#include "reelcast/ReelcastMessages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CReelcastFile file;
    file.SetPacketSize(data && size ? data[0] * 16 : 0);
    std::size_t at = size ? 1 : 0;
    while (at + 2 <= size) {
        const std::size_t n = std::min<std::size_t>(data[at] | data[at + 1] << 8, size - at - 2);
        const std::span<const std::uint8_t> body(data + at + 2, n);
        at += 2 + n;
        const auto p = reelcast::ParseStreamPacket(body);
        if (!p) continue;
        if (p->kind == reelcast::StreamPacket::Kind::kHead) {
            file.StoreHeadPiece(static_cast<int>(p->offset), p->bytes.data(),
                                static_cast<int>(p->bytes.size()));
            (void)file.IsHeadComplete();
        }
        if (p->kind == reelcast::StreamPacket::Kind::kControl && p->op == reelcast::kOpStop)
            file.ClearPieceMap();
    }
    return 0;
}
