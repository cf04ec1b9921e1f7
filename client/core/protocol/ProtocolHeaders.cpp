#include "protocol/ProtocolHeaders.h"

#include "base/ByteOrder.h"
#include "base/ByteReader.h"
#include "base/ByteWriter.h"

std::array<BYTE, kDirectHeaderSize> MakeDirectHeader(COMMAND_WORD word, DWORD senderId) {
    std::array<BYTE, kDirectHeaderSize> h{};
    PutU32(h.data(), word);
    PutU32(h.data() + 4, senderId);
    return h;
}

std::array<BYTE, kRelayHeaderSize> MakeRelayHeader(DWORD relayWord, DWORD target, DWORD senderId,
                                                   COMMAND_WORD innerWord) {
    std::array<BYTE, kRelayHeaderSize> h{};
    PutU32(h.data(), relayWord);
    PutU32(h.data() + kRelayTargetOffset, target);
    PutU32(h.data() + kRelaySenderOffset, senderId);
    PutU32(h.data() + kRelayInnerWordOffset, innerWord);
    PutU32(h.data() + kRelayBodyOffset, senderId);
    return h;
}

void AppendCommandHeader(ByteWriter& out, COMMAND_WORD word, DWORD myId) {
    out.WriteBytes(MakeDirectHeader(word, myId));
}

void AppendRelayHeaderToUser(ByteWriter& out, DWORD targetId, COMMAND_WORD innerWord, DWORD myId) {
    out.WriteBytes(MakeRelayHeader(kRelayWordToUser, targetId, myId, innerWord));
}

void AppendRelayHeaderToGroup(ByteWriter& out, DWORD groupId, COMMAND_WORD innerWord, DWORD myId) {
    out.WriteBytes(MakeRelayHeader(kRelayWordToGroup, groupId, myId, innerWord));
}

std::optional<RoutedMessage> RouteMessage(std::span<const BYTE> message) {
    ByteReader reader(message);
    RoutedMessage m;
    m.word = reader.ReadU32();
    if (!reader.Ok() || WordVersion(m.word) != kProtocolVersion) return std::nullopt;

    const BYTE kind = WordKind(m.word);
    std::size_t bodyOffset = kHeaderWordSize;
    switch (kind) {
        case kKindServerCommand:
        case kKindPeerCommand:
            m.routingWord = m.word;
            break;
        case kKindRelayToUser:
        case kKindRelayToGroup: {
            if (message.size() < kRelayHeaderSize) return std::nullopt;
            m.relayed = true;
            m.relayTarget = reader.ReadU32();
            m.relaySender = reader.ReadU32();
            m.routingWord = reader.ReadU32();
            const BYTE inner = WordKind(m.routingWord);
            // Only commands can be carried; a relay inside a relay is not one.
            if (WordVersion(m.routingWord) != kProtocolVersion ||
                (inner != kKindServerCommand && inner != kKindPeerCommand)) {
                return std::nullopt;
            }
            bodyOffset = kRelayBodyOffset;
            break;
        }
        default:
            return std::nullopt;
    }

    m.body = message.subspan(bodyOffset);
    if (m.IsPeerCommand()) {
        ByteReader body(m.body);
        m.senderId = body.ReadU32();
        if (!body.Ok()) return std::nullopt;
        m.payload = body.Rest();
    } else {
        m.payload = m.body;
    }
    return m;
}
