#include "reelcast/ReelcastMessages.h"

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "protocol/ProtocolHeaders.h"

namespace reelcast {

namespace {

ByteWriter Start(DWORD me, DWORD word, std::size_t body) {
    ByteWriter out(kRelayHeaderSize + body);
    AppendRelayHeaderToGroup(out, kTarget, word, me);
    return out;
}

}  // namespace

std::optional<StreamPacket> ParseStreamPacket(std::span<const BYTE> body) {
    ByteReader in(body);
    StreamPacket p;
    const BYTE first = in.ReadU8();
    if (!in.Ok()) return std::nullopt;
    if (first >= kOpPlay && first <= kOpSeek) {
        p.kind = StreamPacket::Kind::kControl;
        p.op = first;
        p.arg = in.ReadU32();
        if (!in.Ok()) return std::nullopt;
        return p;
    }
    if (first == kTypeHead) {
        p.kind = StreamPacket::Kind::kHead;
        p.offset = in.ReadU32();
        p.fileType = in.ReadU8();
        const DWORD n = in.ReadU32();
        p.length = in.ReadU32();
        p.position = in.ReadU32();
        in.Skip(kExtensionBytes);
        if (!in.Ok() || p.fileType > kFileMp3 || n == 0 || n > in.Remaining()) return std::nullopt;
        p.bytes = in.ReadSpan(n);
        return p;
    }
    if (first == kTypeData) {
        p.kind = StreamPacket::Kind::kData;
        p.offset = in.ReadU32();
        const DWORD n = in.ReadU32();
        if (!in.Ok() || n == 0 || n > in.Remaining()) return std::nullopt;
        p.bytes = in.ReadSpan(n);
        return p;
    }
    return std::nullopt;
}

std::vector<BYTE> BuildControl(DWORD me, BYTE op, DWORD arg) {
    ByteWriter out = Start(me, kWordControl, kControlBodySize);
    out.WriteU8(op);
    out.WriteU32(arg);
    return out.Bytes();
}

std::vector<BYTE> BuildHeadPiece(DWORD me, DWORD offset, BYTE fileType, DWORD length,
                                 DWORD position, const BYTE (&extension)[kExtensionBytes],
                                 std::span<const BYTE> bytes) {
    ByteWriter out = Start(me, kWordData, kHeadPieceFixed + bytes.size());
    out.WriteU8(kTypeHead);
    out.WriteU32(offset);
    out.WriteU8(fileType);
    out.WriteU32(static_cast<DWORD>(bytes.size()));
    out.WriteU32(length);
    out.WriteU32(position);
    out.WriteBytes(extension, kExtensionBytes);
    out.WriteBytes(bytes);
    return out.Bytes();
}

std::vector<BYTE> BuildDataPiece(DWORD me, DWORD offset, std::span<const BYTE> bytes) {
    ByteWriter out = Start(me, kWordData, kDataPieceFixed + bytes.size());
    out.WriteU8(kTypeData);
    out.WriteU32(offset);
    out.WriteU32(static_cast<DWORD>(bytes.size()));
    out.WriteBytes(bytes);
    return out.Bytes();
}

std::vector<BYTE> BuildClosed(DWORD me) {
    return Start(me, kWordClosed, 0).Bytes();
}

std::vector<BYTE> BuildOpened(DWORD me) {
    ByteWriter out = Start(me, kWordOpened, 4);
    out.WriteU32(0);
    return out.Bytes();
}

}  // namespace reelcast
