#include "filedist/FileMessages.h"

#include <algorithm>
#include <string>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "filedist/FileDistServices.h"
#include "protocol/ProtocolHeaders.h"
#include "protocol/SafeFileName.h"

namespace filedist {

namespace {

constexpr int kBitsPerByteMs = 8000;  // bits per byte × milliseconds per second
constexpr int kBitsPerKbit = 1024;

Bytes Finish(ByteWriter& w) {
    return w.Take();
}

void WriteName(ByteWriter& w, std::string_view name) {
    w.WriteU32(static_cast<DWORD>(name.size()));
    w.WriteText(name);
}

Bytes NoticeWithInfo(DWORD word, DWORD myId, const FileInfo& info) {
    ByteWriter w;
    AppendRelayHeaderToGroup(w, kGroupWholeClass, word, myId);
    w.WriteU32(info.fileId);
    WriteName(w, info.name);
    w.WriteU32(info.size);
    w.WriteU8(info.mode);
    return Finish(w);
}

// u32 length (at most kMaxWireNameLength) and that many bytes of name.
std::optional<std::string> ReadName(ByteReader& r) {
    const DWORD length = r.ReadU32();
    if (!r.Ok() || length > kMaxWireNameLength || !r.Has(length)) return std::nullopt;
    const std::span<const BYTE> bytes = r.ReadSpan(length);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace

Bytes BuildUploadRequest(std::string_view uploadName, DWORD size, bool distributeByMulti,
                         BYTE mode) {
    ByteWriter w;
    w.WriteU32(kWordUploadRequest);
    WriteName(w, uploadName);
    w.WriteU32(size);
    w.WriteU8(distributeByMulti ? 1 : 0);
    w.WriteU8(mode);
    return Finish(w);
}

Bytes BuildUploadPiece(DWORD fileId, DWORD offset, std::span<const BYTE> data) {
    ByteWriter w(kPieceHeadSize + data.size());
    w.WriteU32(kWordUploadPiece);
    w.WriteU32(fileId);
    w.WriteU32(offset);
    w.WriteU32(static_cast<DWORD>(data.size()));
    w.WriteBytes(data);
    return Finish(w);
}

Bytes BuildUploadEnd(DWORD fileId) {
    ByteWriter w;
    w.WriteU32(kWordUploadEnd);
    w.WriteU32(fileId);
    return Finish(w);
}

Bytes BuildUploadStop(DWORD fileId) {
    ByteWriter w;
    w.WriteU32(kWordUploadStop);
    w.WriteU32(fileId);
    return Finish(w);
}

Bytes BuildRerequest(DWORD fileId, std::span<const WORD> indexes) {
    const std::size_t count = std::min(indexes.size(), kMaxRerequestIndexes);
    ByteWriter w(12 + 2 * count);
    w.WriteU32(kWordRerequest);
    w.WriteU32(fileId);
    w.WriteU32(static_cast<DWORD>(count));
    for (std::size_t i = 0; i < count; ++i)
        w.WriteU16(indexes[i]);
    return Finish(w);
}

Bytes BuildInfoNotice(DWORD myId, const FileInfo& info) {
    return NoticeWithInfo(kWordNoticeInfo, myId, info);
}

Bytes BuildEndNotice(DWORD myId, const FileInfo& info) {
    return NoticeWithInfo(kWordNoticeEnd, myId, info);
}

Bytes BuildStopNotice(DWORD myId, DWORD fileId) {
    ByteWriter w;
    AppendRelayHeaderToGroup(w, kGroupWholeClass, kWordNoticeStop, myId);
    w.WriteU32(fileId);
    return Finish(w);
}

Bytes BuildPagesNotice(DWORD myId, const PagesNotice& pages) {
    ByteWriter w;
    AppendRelayHeaderToGroup(w, kGroupWholeClass, kWordNoticePages, myId);
    w.WriteU32(pages.fileId);
    WriteName(w, pages.name);
    w.WriteU32(pages.printRate);
    return Finish(w);
}

std::optional<FileInfo> ParseFileInfo(std::span<const BYTE> body) {
    ByteReader r(body);
    FileInfo info;
    info.fileId = r.ReadU32();
    std::optional<std::string> name = ReadName(r);
    if (!name) return std::nullopt;
    info.name = std::move(*name);
    info.size = r.ReadU32();
    info.mode = r.ReadU8();
    if (!r.Ok()) return std::nullopt;
    return info;
}

std::optional<PieceView> ParsePiece(std::span<const BYTE> body) {
    ByteReader r(body);
    PieceView piece;
    piece.fileId = r.ReadU32();
    piece.offset = r.ReadU32();
    const DWORD length = r.ReadU32();
    if (!r.Ok() || length == 0 || length > kPieceSize || !r.Has(length)) return std::nullopt;
    piece.data = r.ReadSpan(length);
    return piece;
}

std::optional<UploadReply> ParseUploadReply(std::span<const BYTE> body) {
    ByteReader r(body);
    UploadReply reply;
    reply.status = r.ReadU8();
    if (!r.Ok()) return std::nullopt;
    if (reply.status == kReplyAccepted) {
        reply.fileId = r.ReadU32();
        if (!r.Ok()) return std::nullopt;
    }
    return reply;
}

std::optional<PagesNotice> ParsePagesNotice(std::span<const BYTE> body) {
    ByteReader r(body);
    PagesNotice pages;
    pages.fileId = r.ReadU32();
    std::optional<std::string> name = ReadName(r);
    if (!name) return std::nullopt;
    pages.name = std::move(*name);
    pages.printRate = r.ReadU32();
    if (!r.Ok()) return std::nullopt;
    return pages;
}

std::optional<std::vector<std::string>> ParsePackageList(std::span<const BYTE> body) {
    ByteReader r(body);
    const WORD count = r.ReadU16();
    if (!r.Ok() || count > kMaxPackageCount) return std::nullopt;
    std::vector<std::string> paths;
    for (WORD i = 0; i < count && r.Remaining() > 0; ++i) {
        const WORD length = r.ReadU16();
        if (!r.Ok() || length > kMaxPackagePathLength || !r.Has(length)) break;
        const std::span<const BYTE> bytes = r.ReadSpan(length);
        paths.emplace_back(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    return paths;
}

std::string MakeUploadName(std::string_view login, std::string_view fileName,
                           bool distributeByMulti, BYTE mode, DWORD tickMs) {
    std::string name = MakeSafeFileName(login);
    name += '\\';
    if (distributeByMulti && mode != kModePackage) name += std::to_string(tickMs);
    name += MakeSafeFileName(fileName);
    return name;
}

long long PaceRateBps(int fileSendSpeedBps, int classBandwidthKbps) {
    long long rate = fileSendSpeedBps > 0 ? fileSendSpeedBps : kDefaultFileSendSpeedBps;
    if (classBandwidthKbps > 0) {
        const long long limit = static_cast<long long>(classBandwidthKbps) * kBitsPerKbit;
        if (limit < rate) rate = limit;
    }
    return rate;
}

int PieceDelayMs(std::size_t messageBytes, int fileSendSpeedBps, int classBandwidthKbps) {
    const long long rate = PaceRateBps(fileSendSpeedBps, classBandwidthKbps);
    return static_cast<int>(static_cast<long long>(messageBytes) * kBitsPerByteMs / rate);
}

}  // namespace filedist
