// One classroom member: USER_RECORD in memory and its 94-byte wire form.
//
// Member record on the wire (little endian; "net" fields keep network byte order):
//   0   u32  id
//   4   32   login name, zero-terminated
//   36  32   display name, zero-terminated
//   68  u8   role (1 teacher, 2 student, 3 assistant)
//   69  u8   server byte (carried, not interpreted)
//   70  u32  member flags
//   74  u8   network speed index
//   75  u8   low 4 bits send protocol (0 TCP, 1 UDP), high 4 bits connection type
//            (0 direct, 1 gateway, 2 SOCKS5 proxy)
//   76  u32  net public IPv4 address (as the server sees it)
//   80  u16  net public UDP port
//   82  u32  net private IPv4 address (the member's own)
//   86  u16  net private UDP port
//   88  u16  server word (carried, not interpreted)
//   90  u32  score
#pragma once

#include <cstddef>
#include <vector>

#include "transport/BmTypes.h"

class ByteReader;
class ByteWriter;

inline constexpr std::size_t kUserRecordWireSize = 94;
inline constexpr std::size_t kUserNameSize = 32;

// Roles.
inline constexpr DWORD kRoleTeacher = 1;
inline constexpr DWORD kRoleStudent = 2;
inline constexpr DWORD kRoleAssistant = 3;

// Member flags.
inline constexpr DWORD kUserFlagLoggedIn = 0x1;
inline constexpr DWORD kUserFlagInClassroom = 0x2;
inline constexpr DWORD kUserFlagSpeaking = 0x4;
inline constexpr DWORD kUserFlagVideoCasting = 0x8;
inline constexpr DWORD kUserFlagHandUp = 0x20;
inline constexpr DWORD kUserFlagScreenCastAllowed = 0x40;
inline constexpr DWORD kUserFlagComputerLocked = 0x200;
inline constexpr DWORD kUserFlagRecordAllowed = 0x400;
inline constexpr DWORD kUserFlagWhiteboardBanned = 0x800;
inline constexpr DWORD kUserFlagInCharge = 0x1000;

// Protocols and connection types.
inline constexpr DWORD kProtocolTcp = 0;
inline constexpr DWORD kProtocolUdp = 1;
inline constexpr DWORD kProtocolMulticast = 2;  // receive protocol only
inline constexpr DWORD kConnectDirect = 0;
inline constexpr DWORD kConnectGateway = 1;
inline constexpr DWORD kConnectSocks5 = 2;

// One member, zero-filled on creation. Names are UTF-8, always terminated.
struct USER_RECORD {
    DWORD id = 0;
    char loginName[kUserNameSize] = {};
    char displayName[kUserNameSize] = {};
    char password[kUserNameSize] = {};   // only in my own record; never logged
    char extraText[kUserNameSize] = {};  // not used by the client core
    DWORD role = 0;
    DWORD serverByte = 0;
    DWORD flags = 0;
    DWORD publicAddress = 0;  // network byte order
    DWORD publicPort = 0;     // network byte order, low 16 bits
    DWORD privateAddress = 0;
    DWORD privatePort = 0;
    DWORD serverWord = 0;
    DWORD networkSpeed = 0;
    DWORD sendProtocol = 0;
    DWORD receiveProtocol = 0;  // my own record only
    DWORD connectionType = 0;   // the net type of the member's USER_TABLE
    DWORD score = 0;
    BYTE handUpTime[3] = {};  // hour, minute, second the teacher side saw the hand go up
    // Non-zero while this client views the member's video after asking him for it (set and
    // cleared by the video play window's view requests; shown by the member list). Not on the
    // wire.
    DWORD viewedMark = 0;
};

// Reads one 94-byte member record into record: the wire fields only, the others are left as
// they are. When the 94 bytes are not all there, the reader is marked bad, record is left
// unchanged and the result is false.
bool ReadUserRecord(ByteReader& reader, USER_RECORD* record);
// The same at buf + *pos within len bytes; *pos moves on by 94 on success.
bool ReadUserRecord(const BYTE* buf, int len, int* pos, USER_RECORD* record);
// Writes the 94-byte wire form.
void WriteUserRecord(ByteWriter& writer, const USER_RECORD& record);

// Body of the member list (server command 13): u32 (not used), u32 n, n records. Nothing is
// read into out (and false is returned) when the count is larger than the message.
bool ReadMemberListBody(ByteReader& reader, std::vector<USER_RECORD>* out);
void WriteMemberListBody(ByteWriter& writer, const std::vector<USER_RECORD>& records);

// The UDP socket's peer entry for a member.
USER_TABLE MakeUserTable(const USER_RECORD& record);
