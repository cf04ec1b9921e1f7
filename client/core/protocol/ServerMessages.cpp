#include "protocol/ServerMessages.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "base/ByteReader.h"
#include "base/ByteWriter.h"
#include "base/FixedText.h"
#include "protocol/ServerCommands.h"

namespace server_msg {

namespace {

ByteReader Reader(const BYTE* body, int len) {
    return ByteReader(body, body && len > 0 ? static_cast<std::size_t>(len) : 0);
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::optional<DWORD> PeekEnterReplyClassroom(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    const DWORD id = r.ReadU32();
    if (!r.Ok()) return std::nullopt;
    return id;
}

std::optional<EnterReply> ParseEnterReply(const BYTE* body, int len, bool withClassParams) {
    ByteReader r = Reader(body, len);
    EnterReply reply;
    reply.classroomId = r.ReadU32();
    reply.multicastGroup = r.ReadNetU32();
    reply.multicastPort = r.ReadNetU16();
    if (withClassParams) {
        std::vector<char> params(server_cmd::kClassParameterSize);
        if (!r.ReadBytes(params.data(), params.size())) return std::nullopt;
        reply.classParams = std::move(params);
    }
    reply.bandwidthKbps = std::max(r.ReadI32(), 0);
    const auto courseLength = r.ReadCount16(1);
    if (!courseLength) return std::nullopt;
    const std::string course = r.ReadText(*courseLength);
    if (*courseLength > 0 && *courseLength < kCourseTextLimit) reply.courseText = course;
    const auto noticeLength = r.ReadCount16(1);
    if (!noticeLength) return std::nullopt;
    const std::string notice = r.ReadText(*noticeLength);
    if (*noticeLength > 0 && *noticeLength < kEntryNoticeLimit) reply.notice = notice;
    if (!r.Ok()) return std::nullopt;
    return reply;
}

std::optional<DWORD> ParseKickWait(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    const DWORD wait = r.ReadU32();
    if (!r.Ok()) return std::nullopt;
    return wait;
}

std::optional<USER_RECORD> ParseMemberJoined(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    USER_RECORD record;
    if (!ReadUserRecord(r, &record)) return std::nullopt;
    return record;
}

std::optional<CLASSROOM_RECORD> ParseClassroomChanged(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    CLASSROOM_RECORD record;
    if (!ReadClassroomRecord(r, &record)) return std::nullopt;
    return record;
}

std::optional<DWORD> ParseMemberLeft(const BYTE* body, int len) {
    return ParseKickWait(body, len);
}

std::optional<std::vector<CLASSROOM_RECORD>> ParseClassroomList(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    std::vector<CLASSROOM_RECORD> records;
    if (!ReadClassroomListBody(r, &records)) return std::nullopt;
    return records;
}

std::optional<std::vector<USER_RECORD>> ParseMemberList(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    std::vector<USER_RECORD> records;
    if (!ReadMemberListBody(r, &records)) return std::nullopt;
    return records;
}

std::optional<MemberUdpAddress> ParseMemberUdpAddress(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    MemberUdpAddress a;
    a.memberId = r.ReadU32();
    a.address = r.ReadNetU32();
    a.port = r.ReadNetU16();
    if (!r.Ok()) return std::nullopt;
    return a;
}

std::optional<std::string> ParseClassNotice(const BYTE* body, int len) {
    ByteReader r = Reader(body, len);
    const WORD n = r.ReadU16();
    if (!r.Ok() || n == 0 || n > kNoticeLimit || !r.Has(n)) return std::nullopt;
    return r.ReadText(n);
}

std::vector<BYTE> MakeNoticeEvent(DWORD myId, const std::string& text) {
    std::vector<BYTE> event(kNoticeEventSize, 0);
    std::memcpy(event.data(), &myId, sizeof myId);
    SetFixedText(reinterpret_cast<char*>(event.data() + sizeof myId),
                 kNoticeEventSize - sizeof myId, text);
    return event;
}

std::string MakeCourseAddress(const std::string& serverName, const std::string& courseText) {
    const std::string lower = Lower(courseText);
    if (lower.find("http://") == std::string::npos)
        return "http://" + serverName + "/" + lower + "/";
    if (!courseText.empty() && courseText.back() == '/') return courseText;
    return courseText + "/";
}

std::vector<BYTE> BuildClassNoticeRequest(const std::string& text) {
    const std::size_t n = Utf8PrefixLength(text, server_cmd::kMaxClassNoticeLength);
    ByteWriter out;
    out.WriteU32(server_cmd::kWordClassNotice);
    out.WriteU16(static_cast<WORD>(n));
    out.WriteBytes(text.data(), n);
    return out.Bytes();
}

}  // namespace server_msg
