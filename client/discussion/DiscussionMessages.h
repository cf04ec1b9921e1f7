// The wire forms of the discussion tools' messages. Every message starts with the header the
// server or the peer needs (ProtocolHeaders.h); the readers take the payload a peer command
// carries after its sender id and drop anything short, unterminated or too long.
//
//   chat line          0x01140000  relay to the class (0xFFFFFFFD) or to one member;
//                                  the finished line, NUL-terminated
//   private text line  0x01140002  direct header, by UDP to the peer; text, NUL-terminated
//   private voice      0x01240B01 start / 0x01240B00 stop, relay to the peer, no payload
//   mail               0x01340400  relay to the class, a member or a group;
//                                  u32 send tick, text, NUL-terminated
//   talk request       0x01340B02  relay to the asked member; u8 1 request, 0 withdrawn
//   talk reply         0x01340B03  relay to the asking member; u8 1 accepted, 0 refused
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

namespace discussion {

// Peer commands and their sub-codes.
inline constexpr BYTE kCommandChat = 0;
inline constexpr BYTE kCommandMail = 4;
inline constexpr BYTE kCommandPrivateTalk = 11;
inline constexpr BYTE kSubChatClass = 0;
inline constexpr BYTE kSubChatPrivate = 2;
inline constexpr BYTE kSubPrivateVoiceStop = 0;
inline constexpr BYTE kSubPrivateVoiceStart = 1;
inline constexpr BYTE kSubTalkRequest = 2;
inline constexpr BYTE kSubTalkReply = 3;

inline constexpr COMMAND_WORD kChatLineWord =
    MakePeerWord(kCommandChat, kSubChatClass, kClassUrgent);  // 0x01140000
inline constexpr COMMAND_WORD kPrivateTextWord =
    MakePeerWord(kCommandChat, kSubChatPrivate, kClassUrgent);  // 0x01140002
inline constexpr COMMAND_WORD kPrivateVoiceStartWord =
    MakePeerWord(kCommandPrivateTalk, kSubPrivateVoiceStart, kClassQueued);  // 0x01240B01
inline constexpr COMMAND_WORD kPrivateVoiceStopWord =
    MakePeerWord(kCommandPrivateTalk, kSubPrivateVoiceStop, kClassQueued);  // 0x01240B00
inline constexpr COMMAND_WORD kMailWord =
    MakePeerWord(kCommandMail, 0, kClassQueuedNoLanRelay);  // 0x01340400
inline constexpr COMMAND_WORD kTalkRequestWord =
    MakePeerWord(kCommandPrivateTalk, kSubTalkRequest, kClassQueuedNoLanRelay);  // 0x01340B02
inline constexpr COMMAND_WORD kTalkReplyWord =
    MakePeerWord(kCommandPrivateTalk, kSubTalkReply, kClassQueuedNoLanRelay);  // 0x01340B03

// What a typed line may hold: 200 characters after trimming.
inline constexpr int kMaxTypedChars = 200;
// The longest chat line accepted from the wire, terminator included: two names, the arrow and
// 200 characters of up to four bytes leave room to spare.
inline constexpr std::size_t kMaxChatLineBytes = 1024;
// The longest private text accepted: 200 characters of up to four bytes and the terminator.
inline constexpr std::size_t kMaxPrivateTextBytes = kMaxTypedChars * 4 + 1;
// The longest mail text accepted (terminator included); the compose dialog stays below it.
inline constexpr std::size_t kMaxMailTextBytes = 16 * 1024;

// The relay target of a chat line or mail: a member, or the whole class.
struct RelayTarget {
    DWORD id = kGroupWholeClass;
    bool group = true;  // false: id names one member
    static RelayTarget WholeClass() { return {}; }
    static RelayTarget Member(DWORD member) { return {member, false}; }
    static RelayTarget Group(DWORD group) { return {group, true}; }
};

std::vector<BYTE> BuildChatLine(DWORD myId, RelayTarget target, std::string_view line);
std::vector<BYTE> BuildPrivateText(DWORD myId, std::string_view text);
std::vector<BYTE> BuildPrivateVoiceNotice(DWORD myId, DWORD peerId, bool start);
std::vector<BYTE> BuildMail(DWORD myId, RelayTarget target, DWORD sendTick, std::string_view text);
std::vector<BYTE> BuildTalkRequest(DWORD myId, DWORD askedId, bool request);
std::vector<BYTE> BuildTalkReply(DWORD myId, DWORD askingId, bool accepted);

// A chat line's payload: its text before the NUL. nullopt when there is no NUL within
// kMaxChatLineBytes.
std::optional<std::string> ParseChatLine(std::span<const BYTE> payload);
// A private text line's payload, the same within kMaxPrivateTextBytes.
std::optional<std::string> ParsePrivateText(std::span<const BYTE> payload);

struct MailBody {
    DWORD sendTick = 0;
    std::string text;
};
// A mail's payload: tick and text (NUL within kMaxMailTextBytes after the tick).
std::optional<MailBody> ParseMail(std::span<const BYTE> payload);

// The flag byte of a talk request or reply (any non-zero value is yes).
std::optional<bool> ParseTalkFlag(std::span<const BYTE> payload);

}  // namespace discussion
