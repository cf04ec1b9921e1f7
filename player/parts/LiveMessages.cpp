#include "player/parts/LiveMessages.h"

#include <cstring>

#include "base/ByteReader.h"
#include "base/FixedText.h"

namespace live {

namespace {

void ReadName(ByteReader& r, char (&out)[kNameBytes]) {
    const std::string text = r.ReadFixedText(kNameBytes);
    SetFixedText(out, text);
}

}  // namespace

std::vector<PLAYER_CLASS_ENTRY> ParseClassList(std::span<const BYTE> body) {
    std::vector<PLAYER_CLASS_ENTRY> out;
    ByteReader r(body);
    const DWORD count = r.ReadU32();
    if (!r.Ok()) return out;
    for (DWORD i = 0; i < count && out.size() < kMaxClasses; ++i) {
        if (!r.Has(kClassListEntryBytes)) break;
        PLAYER_CLASS_ENTRY e;
        e.classId = r.ReadU32();
        ReadName(r, e.classroomName);
        ReadName(r, e.teacherName);
        e.flag = r.ReadU8();
        r.ReadBytes(&e.groupAddress, 4);
        WORD port = 0;
        r.ReadBytes(&port, 2);
        e.groupPort = port;
        if (!r.Ok()) break;
        out.push_back(e);
    }
    return out;
}

std::optional<ClassInformation> ParseClassInformation(std::span<const BYTE> body) {
    if (body.size() < kClassInfoCountOffset) return std::nullopt;
    ByteReader r(body);
    ClassInformation info;
    info.entry.classId = r.ReadU32();
    r.ReadBytes(&info.entry.groupAddress, 4);
    r.ReadBytes(&info.entry.groupPort, 4);
    ReadName(r, info.entry.classroomName);
    ReadName(r, info.entry.teacherName);
    info.open = r.ReadU32() != 0;
    if (!r.Ok()) return std::nullopt;
    if (info.open || !r.Has(4)) return info;
    const DWORD count = r.ReadU32();
    // Only the pairs that lie whole inside the body: 84 + 36 n ≤ length.
    const std::size_t fit = (body.size() - kClassInfoPairsOffset) / kAdmittedPairBytes;
    const std::size_t n = std::min<std::size_t>(count, fit);
    info.admitted.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const DWORD host = r.ReadU32();
        std::string name = r.ReadFixedText(kNameBytes);
        if (!r.Ok()) break;
        info.admitted.emplace_back(host, std::move(name));
    }
    return info;
}

bool Admits(const ClassInformation& info, DWORD hostId, std::string_view userName) {
    if (info.open) return true;
    for (const auto& [host, name] : info.admitted)
        if (host == hostId && name == userName) return true;
    return false;
}

std::optional<LivePacket> ClassifyLivePacket(std::span<const BYTE> message) {
    const std::optional<RoutedMessage> routed = RouteMessage(message);
    if (!routed) return std::nullopt;
    const BYTE kind = WordKind(routed->word);
    LivePacket p;
    if (kind == kKindServerCommand) {
        p.kind = LivePacket::Kind::kControl;
        p.word = routed->word;
        p.body = routed->body;
        return p;
    }
    const bool groupRelayOfPeer = kind == kKindRelayToGroup && routed->IsPeerCommand();
    if (!groupRelayOfPeer && kind != kKindPeerCommand) return std::nullopt;
    // RouteMessage has checked that the sender id lies inside the message.
    p.kind = LivePacket::Kind::kData;
    p.word = routed->routingWord;
    p.body = routed->body;
    p.sourceId = routed->senderId;
    p.data = routed->payload;
    return p;
}

std::optional<VideoFrameHead> ReadVideoFrameHead(std::span<const BYTE> body) {
    if (body.size() < kVideoHeadBytes) return std::nullopt;
    ByteReader r(body);
    VideoFrameHead h;
    h.codec = r.ReadU8();
    h.width = r.ReadU16();
    h.height = r.ReadU16();
    if (h.width < 1 || h.height < 1 || h.width > kMaxVideoSide || h.height > kMaxVideoSide)
        return std::nullopt;
    return h;
}

}  // namespace live
