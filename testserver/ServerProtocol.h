// The classroom protocol as the server sees it: header word fields, command codes and the
// fixed sizes of the records and requests it reads and writes.
#pragma once

#include <cstddef>

#include "base/BaseTypes.h"

namespace qvserver {

// Header word: version in bits 24-31, delivery class 20-23, kind 16-19, command 8-15,
// sub-code 0-7.
constexpr DWORD kProtocolVersion = 1;
constexpr DWORD kKindServer = 1;
constexpr DWORD kKindRelayOne = 2;
constexpr DWORD kKindRelayGroup = 3;
constexpr DWORD kKindPeer = 4;
// The peer command of camera video frames (the only one a video link carries).
constexpr DWORD kCmdPeerVideoFrame = 2;
// The server answers in delivery class 2, like the clients' own server commands.
constexpr DWORD kReplyClass = 2;

constexpr DWORD WordVersion(DWORD word) {
    return word >> 24;
}
constexpr DWORD WordClass(DWORD word) {
    return (word >> 20) & 0xF;
}
constexpr DWORD WordKind(DWORD word) {
    return (word >> 16) & 0xF;
}
constexpr DWORD WordCommand(DWORD word) {
    return (word >> 8) & 0xFF;
}
constexpr DWORD WordSubCode(DWORD word) {
    return word & 0xFF;
}
constexpr DWORD MakeWord(DWORD kind, DWORD command, DWORD subCode, DWORD cls = kReplyClass) {
    return (kProtocolVersion << 24) | (cls << 20) | (kind << 16) | ((command & 0xFF) << 8) |
           (subCode & 0xFF);
}

// Server command codes.
enum Command : DWORD {
    kCmdLogin = 0,
    kCmdLoginReply = 1,
    kCmdLogout = 2,
    kCmdEnter = 3,  // client: enter a classroom; server: a member joined
    kCmdEnterReply = 4,
    kCmdMemberLeft = 5,
    kCmdOpenGroup = 6,
    kCmdCloseGroup = 7,
    kCmdAddToGroup = 8,
    kCmdRemoveFromGroup = 9,
    kCmdClassroomList = 11,
    kCmdMemberList = 13,
    kCmdClassroomChanged = 15,
    kCmdPublicAddress = 16,
    kCmdHeartbeat = 17,
    kCmdHeartbeatAnswer = 18,
    kCmdFlags = 20,
    kCmdFeature = 21,
    kCmdKick = 24,
    kCmdScore = 25,
    kCmdClassParams = 27,
    kCmdSecondLink = 30,
    kCmdNotice = 33,
    kCmdHostLogin = 38,
};

// Login statuses (sub-code of the login reply).
enum LoginStatus : DWORD {
    kLoginOk = 0,
    kLoginBadPassword = 1,
    kLoginAlreadyIn = 2,
    kLoginVersion = 3,
    kLoginNoSuchUser = 4,
    kLoginHostId = 5,
    kLoginUserLimit = 6,
    kLoginDisabled = 7,
};

// Operations of server command 21 (first body byte).
constexpr BYTE kFeaturePassword = 2;
constexpr BYTE kFeatureScore = 8;

constexpr DWORD kWholeClassGroup = 0xFFFFFFFD;  // -3

constexpr std::size_t kWordBytes = 4;
constexpr std::size_t kDirectHeaderBytes = 8;
constexpr std::size_t kRelayHeaderBytes = 20;
constexpr std::size_t kNameBytes = 32;
constexpr std::size_t kLoginRequestBytes = 82;
constexpr std::size_t kHostFieldBytes = 32;
constexpr std::size_t kMemberRecordBytes = 94;
constexpr std::size_t kClassroomRecordBytes = 85;
constexpr std::size_t kClassParamBytes = 250;
constexpr std::size_t kMaxNoticeBytes = 250;
constexpr std::size_t kPasswordChangeBytes = 161;
// The request's byte 76 that every current client sends.
constexpr int kDefaultLoginVersionByte = 4;

// Member flags the server itself sets.
constexpr DWORD kFlagLoggedIn = 0x1;
constexpr DWORD kFlagInClassroom = 0x2;

constexpr DWORD kRoleTeacher = 1;
constexpr DWORD kRoleStudent = 2;
constexpr DWORD kRoleAssistant = 3;

// Protocols a member asks for.
constexpr DWORD kProtocolTcp = 0;
constexpr DWORD kProtocolUdp = 1;
constexpr DWORD kProtocolMulticast = 2;

}  // namespace qvserver
