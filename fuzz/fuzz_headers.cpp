// Received classroom messages through the reading rules: whatever the bytes, a message is
// either dropped or routed with a body and payload inside it, and building the headers again
// from what was read gives the bytes that were read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "protocol/ProtocolHeaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const BYTE> message(data, size);
    const auto routed = RouteMessage(message);
    if (!routed) return 0;

    const BYTE* end = data + size;
    if (routed->body.data() < data || routed->body.data() + routed->body.size() != end) abort();
    if (routed->payload.data() < routed->body.data() ||
        routed->payload.data() + routed->payload.size() != end) {
        abort();
    }
    if (WordVersion(routed->word) != kProtocolVersion) abort();
    if (!routed->IsPeerCommand() && !routed->IsServerCommand()) abort();
    if (routed->IsPeerCommand() && routed->payload.size() + 4 != routed->body.size()) abort();

    // Touch every byte handed on, so that a span reaching outside the input is caught.
    unsigned sum = 0;
    for (BYTE b : routed->payload)
        sum += b;
    (void)sum;

    if (routed->relayed) {
        const auto header = MakeRelayHeader(routed->word, routed->relayTarget, routed->relaySender,
                                            routed->routingWord);
        // The last four bytes of the relay header are the body's sender id, which may differ.
        if (std::memcmp(header.data(), data, kRelayBodyOffset) != 0) abort();
    } else if (size >= kDirectHeaderSize) {
        DWORD second = 0;
        std::memcpy(&second, data + 4, sizeof second);
        const auto header = MakeDirectHeader(routed->word, second);
        if (std::memcmp(header.data(), data, kDirectHeaderSize) != 0) abort();
    }
    return 0;
}
