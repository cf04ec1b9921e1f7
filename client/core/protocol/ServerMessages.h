// Readers of the server commands the client handles (the bodies after the header word). They
// use no Qt and change nothing: each returns the whole message read, or nothing when any count
// or length in it is larger than the message, so a handler applies a message all or not at
// all.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ClassroomRecord.h"
#include "protocol/UserRecord.h"

namespace server_msg {

// Limits of the texts the entry reply and the notice carry.
inline constexpr std::size_t kCourseTextLimit = 256;   // texts of this length or more are skipped
inline constexpr std::size_t kEntryNoticeLimit = 250;  // in the entry reply: shown below this
inline constexpr std::size_t kNoticeLimit = 250;       // command 33: shown up to this
// The class-event record of a notice: u32 member id, then the zero-terminated text.
inline constexpr std::size_t kNoticeEventSize = 256;

struct EnterReply {
    DWORD classroomId = 0;
    DWORD multicastGroup = 0;                      // network byte order
    WORD multicastPort = 0;                        // network byte order
    std::optional<std::vector<char>> classParams;  // 250 bytes, teacher only
    int bandwidthKbps = 0;                         // negative already made 0
    std::optional<std::string> courseText;         // present when 0 < n < 256
    std::optional<std::string> notice;             // present when 0 < m < 250
};

// The classroom id an entry reply starts with.
std::optional<DWORD> PeekEnterReplyClassroom(const BYTE* body, int len);
// The whole entry reply; withClassParams when the receiver is the class's teacher.
std::optional<EnterReply> ParseEnterReply(const BYTE* body, int len, bool withClassParams);

// Command 4 sub-code 0: the waiting value in seconds.
std::optional<DWORD> ParseKickWait(const BYTE* body, int len);
// Command 3 and 15: one record.
std::optional<USER_RECORD> ParseMemberJoined(const BYTE* body, int len);
std::optional<CLASSROOM_RECORD> ParseClassroomChanged(const BYTE* body, int len);
// Command 5: the member id.
std::optional<DWORD> ParseMemberLeft(const BYTE* body, int len);
// Command 11 and 13.
std::optional<std::vector<CLASSROOM_RECORD>> ParseClassroomList(const BYTE* body, int len);
std::optional<std::vector<USER_RECORD>> ParseMemberList(const BYTE* body, int len);

struct MemberUdpAddress {
    DWORD memberId = 0;
    DWORD address = 0;  // network byte order
    WORD port = 0;      // network byte order
};
// Command 16.
std::optional<MemberUdpAddress> ParseMemberUdpAddress(const BYTE* body, int len);
// Command 33: the notice text, when 0 < n <= 250 and all n bytes are there.
std::optional<std::string> ParseClassNotice(const BYTE* body, int len);

// The 256-byte class-event record of a notice: my id, then the text cut to fit and terminated.
std::vector<BYTE> MakeNoticeEvent(DWORD myId, const std::string& text);
// The course address for a course text: "http://<server>/<text lower-cased>/" unless the text
// already holds "http://", which then only gains a final "/" when it has none.
std::string MakeCourseAddress(const std::string& serverName, const std::string& courseText);
// Client command 33: [word][u16 n][n bytes], the text cut to 250 bytes at a character boundary.
std::vector<BYTE> BuildClassNoticeRequest(const std::string& text);

}  // namespace server_msg
