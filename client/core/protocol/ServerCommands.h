// Server commands (message kind 1): the codes exchanged between a client and the classroom
// server, their header words and the layout of their payloads. All integers are little endian
// unless marked "net" (network byte order: the bytes as a socket address holds them). Payloads
// start right after the 4-byte header word; "[id]" marks the commands that carry the sender's
// member id there (a direct header). Member records are 94 bytes and classroom records 85
// bytes (UserRecord.h, ClassroomRecord.h). Texts are UTF-8.
//
//  code dir     word(s)                  payload
//  0    client  0x01210000               LOGIN_REQUEST (below)
//  1    server  status in sub-code       LOGIN_REPLY (below); only status 0 has a body
//  2    client  0x01210200               [id] u32 my id: logout
//  3    client  0x01210300               u32 classroom id: enter a classroom
//  3    server                           one member record: a member joined
//  4    server  sub-code != 0            ENTER_REPLY (below): I entered the classroom
//  4    server  sub-code 0               u32 waiting time (shown as value / 60 minutes): I was
//                                        sent out of the classroom
//  5    server                           u32 member id: a member left
//  6    client  0x01210600               u32 group, u32 n, n × u32 member ids: open a group
//  7    client  0x01210700               u32 group: close a group
//  8    client  0x01210800               u32 group, u32 n, n × u32 ids: add to a group
//  9    client  0x01210900               u32 group, u32 n, n × u32 ids: remove from a group
//  11   server                           u32 n, n × classroom record: classroom list
//  13   server                           u32 (not used), u32 n, n × member record: member list
//  15   server                           one classroom record: a classroom changed
//  16   server                           u32 member id, u32 net IPv4 address, u16 net port:
//                                        a member's public UDP address
//  17   client  0x01211100               [id] u32 my id: heartbeat, over TCP and UDP; the whole
//                                        message is 8 bytes: 00 11 21 01, id
//  18   server                           nothing read: heartbeat answer
//  19   local   0x01211300               none: raised by the client itself when the heartbeat
//                                        answer is overdue (never on the wire)
//  20   client  0x01211400               u32 flag bit, u8 1 set / 0 clear, u32 n, n × u32 ids
//  20   server                           flag change, passed to the main frame unparsed
//  21   client  0x01211500, 0x01311500   u8 operation, then by operation: 2 password change,
//                                        8 score change (u32 classroom, i32 delta, u32 n,
//                                        n × u32 ids), 9 test result; no sender id
//  22   both    0x012116ss, 0x013116ss   file distribution, sub-codes 0 to 8
//  23   both    0x013117ss               quiz traffic, sub-codes 0 and 1
//  24   client  0x01211801               u32 n, n × u32 ids: send members out (kick)
//  24   client  0x01211800               sent by the peer-command handler
//  25   server                           score change, passed to the main frame unparsed
//  27   client  0x01211B00               u32 classroom id, 250 bytes class parameter text:
//                                        the teacher's class settings, sent on logout
//  28   client  0x01211C00               u32 classroom id, u8 1 start / 0 stop a class
//  29   server                           class list for the course player (ignored here)
//  30   client  0x01211E00               [id] u32 my id, on the second link: registers it
//  30   server                           none: asks the client to open its second link
//  32   server                           bandwidth notice, passed on unparsed
//  33   client  0x01212100               u16 n, n bytes of text (no terminator): class notice
//  33   server                           u16 n (at most 250), n bytes of text: class notice
//  34   server                           assistant search, passed on unparsed
//  35   client  0x01212300               u32 net local IPv4 address, u16 net UDP port: the cast
//                                        computer's address, on the cast-computer link
//  36   client  0x01212401               none: replaces the cast computer
//  36   server                           passed to the main frame unparsed
//  37   server                           class information for the course player (ignored here)
//  38   client  0x01212600               LOGIN_REQUEST with the host field (started by a host)
//
// Codes 10, 12, 14, 26 and 31 do not occur; any code received without a server row is ignored.
//
// LOGIN_REQUEST (82 bytes, or 114 with the host field), offsets from the start of the message:
//   0   u32   0x01210000, or 0x01212600 when started by a host program
//   4   32    login name, zero-terminated, zero-filled
//   36  32    password, zero-terminated, zero-filled
//   68  u8    network speed index
//   69  u8    high 4 bits connection type (0 direct, 1 gateway, 2 SOCKS5 proxy),
//             low 4 bits receive protocol (0 TCP, 1 UDP, 2 multicast)
//   70  u32   net local IPv4 address
//   74  u16   net local UDP port
//   76  u8    4
//   77  u32   host identifier (low 32 bits of the adapter address)
//   81  u8    send protocol (0 TCP, 1 UDP)
//   82  32    only when started by a host program: the host field
//
// LOGIN_REPLY body (status 0 only), offsets from the start of the body:
//   0   u16   net server UDP port
//   2   u8    my role (1 teacher, 2 student, 3 assistant)
//   3   u32   my member id
//   7   32    my display name
//   39  u32   net my IPv4 address as the server sees it
//   43  u16   net the server's second UDP port (screen data)
//   45  u32   heartbeat interval, ms
//   49  u16   transport packet size
//   51  u16   latest client version
//   53  u8    1 when updating is compulsory
//   54  u8    optional: receive protocol to use (taken when below 3)
//   55  u8    optional: send protocol to use (taken when below 3)
//   54/56 u32 only when started by a host program: the classroom to enter
// The two optional bytes are there when the body is longer than 54 bytes.
//
// ENTER_REPLY body (command 4, sub-code != 0):
//   u32       classroom id
//   u32       net multicast group address
//   u16       net multicast port
//   250       class parameter text, only when the receiver's role is teacher
//   i32       bandwidth, kbit/s for the whole process (negative = no cap)
//   u16 n, n  course address text, no terminator
//   u16 m, m  class notice text, no terminator
#pragma once

#include <cstddef>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

namespace server_cmd {

inline constexpr BYTE kLogin = 0;
inline constexpr BYTE kLoginReply = 1;
inline constexpr BYTE kLogout = 2;
inline constexpr BYTE kEnterClassroom = 3;  // client to server
inline constexpr BYTE kMemberJoined = 3;    // server to client
inline constexpr BYTE kEnterReply = 4;      // sub-code 0: sent out of the classroom
inline constexpr BYTE kMemberLeft = 5;
inline constexpr BYTE kOpenGroup = 6;
inline constexpr BYTE kCloseGroup = 7;
inline constexpr BYTE kAddGroupMembers = 8;
inline constexpr BYTE kRemoveGroupMembers = 9;
inline constexpr BYTE kClassroomList = 11;
inline constexpr BYTE kMemberList = 13;
inline constexpr BYTE kClassroomChanged = 15;
inline constexpr BYTE kMemberUdpAddress = 16;
inline constexpr BYTE kHeartbeat = 17;
inline constexpr BYTE kHeartbeatAnswer = 18;
inline constexpr BYTE kConnectionLost = 19;
inline constexpr BYTE kMemberFlags = 20;
inline constexpr BYTE kAccountData = 21;
inline constexpr BYTE kFileDistribution = 22;
inline constexpr BYTE kQuiz = 23;
inline constexpr BYTE kKick = 24;
inline constexpr BYTE kScoreChanged = 25;
inline constexpr BYTE kClassParameters = 27;
inline constexpr BYTE kClassStartStop = 28;
inline constexpr BYTE kPlayerClassList = 29;
inline constexpr BYTE kSecondLink = 30;
inline constexpr BYTE kBandwidthNotice = 32;
inline constexpr BYTE kClassNotice = 33;
inline constexpr BYTE kAssistantSearch = 34;
inline constexpr BYTE kCastComputerAddress = 35;
inline constexpr BYTE kCastComputerReplace = 36;
inline constexpr BYTE kPlayerClassInfo = 37;
inline constexpr BYTE kHostLogin = 38;

// Sub-codes of the kick command.
inline constexpr BYTE kKickByPeerHandler = 0;
inline constexpr BYTE kKickMembers = 1;

// Operations of command 21 (first payload byte).
inline constexpr BYTE kAccountOpPassword = 2;
inline constexpr BYTE kAccountOpScore = 8;
inline constexpr BYTE kAccountOpTestResult = 9;

// Login reply statuses (sub-code of command 1).
inline constexpr BYTE kLoginOk = 0;
inline constexpr BYTE kLoginBadPassword = 1;
inline constexpr BYTE kLoginAlreadyLoggedIn = 2;
inline constexpr BYTE kLoginBadVersion = 3;
inline constexpr BYTE kLoginNoSuchUser = 4;
inline constexpr BYTE kLoginBadHostId = 5;
inline constexpr BYTE kLoginUserLimit = 6;
inline constexpr BYTE kLoginDisabled = 7;

// Header words the client sends.
inline constexpr COMMAND_WORD kWordLogin = MakeServerWord(kLogin);                    // 0x01210000
inline constexpr COMMAND_WORD kWordLogout = MakeServerWord(kLogout);                  // 0x01210200
inline constexpr COMMAND_WORD kWordEnterClassroom = MakeServerWord(kEnterClassroom);  // 0x01210300
inline constexpr COMMAND_WORD kWordOpenGroup = MakeServerWord(kOpenGroup);            // 0x01210600
inline constexpr COMMAND_WORD kWordCloseGroup = MakeServerWord(kCloseGroup);          // 0x01210700
inline constexpr COMMAND_WORD kWordAddGroupMembers =
    MakeServerWord(kAddGroupMembers);  // 0x01210800
inline constexpr COMMAND_WORD kWordRemoveGroupMembers =
    MakeServerWord(kRemoveGroupMembers);                                              // 0x01210900
inline constexpr COMMAND_WORD kWordHeartbeat = MakeServerWord(kHeartbeat);            // 0x01211100
inline constexpr COMMAND_WORD kWordConnectionLost = MakeServerWord(kConnectionLost);  // 0x01211300
inline constexpr COMMAND_WORD kWordMemberFlags = MakeServerWord(kMemberFlags);        // 0x01211400
inline constexpr COMMAND_WORD kWordAccountData = MakeServerWord(kAccountData);        // 0x01211500
inline constexpr COMMAND_WORD kWordAccountDataClass3 =
    MakeServerWord(kAccountData, 0, kClassQueuedNoLanRelay);                           // 0x01311500
inline constexpr COMMAND_WORD kWordKickMembers = MakeServerWord(kKick, kKickMembers);  // 0x01211801
inline constexpr COMMAND_WORD kWordKickByPeerHandler =
    MakeServerWord(kKick, kKickByPeerHandler);  // 0x01211800
inline constexpr COMMAND_WORD kWordClassParameters =
    MakeServerWord(kClassParameters);                                                 // 0x01211B00
inline constexpr COMMAND_WORD kWordClassStartStop = MakeServerWord(kClassStartStop);  // 0x01211C00
inline constexpr COMMAND_WORD kWordSecondLink = MakeServerWord(kSecondLink);          // 0x01211E00
inline constexpr COMMAND_WORD kWordClassNotice = MakeServerWord(kClassNotice);        // 0x01212100
inline constexpr COMMAND_WORD kWordCastComputerAddress =
    MakeServerWord(kCastComputerAddress);  // 0x01212300
inline constexpr COMMAND_WORD kWordCastComputerReplace =
    MakeServerWord(kCastComputerReplace, 1);                                // 0x01212401
inline constexpr COMMAND_WORD kWordHostLogin = MakeServerWord(kHostLogin);  // 0x01212600

// File distribution and quiz traffic words for a sub-code.
constexpr COMMAND_WORD FileDistributionWord(BYTE subCode, BYTE deliveryClass = kClassQueued) {
    return MakeServerWord(kFileDistribution, subCode, deliveryClass);
}
constexpr COMMAND_WORD QuizWord(BYTE subCode) {
    return MakeServerWord(kQuiz, subCode, kClassQueuedNoLanRelay);
}

// Sizes fixed by the payload layouts above.
inline constexpr std::size_t kNameFieldSize = 32;
inline constexpr std::size_t kLoginRequestSize = 82;
inline constexpr std::size_t kLoginRequestWithHostSize = 114;
inline constexpr std::size_t kLoginReplyBaseSize = 54;  // without the optional bytes
inline constexpr std::size_t kClassParameterSize = 250;
inline constexpr std::size_t kMaxClassNoticeLength = 250;

static_assert(kWordHeartbeat == 0x01211100);
static_assert(kWordKickMembers == 0x01211801);
static_assert(kWordCastComputerReplace == 0x01212401);
static_assert(kWordAccountDataClass3 == 0x01311500);

}  // namespace server_cmd
