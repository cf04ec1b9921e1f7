// The classroom protocol's message headers.
//
// Every message, whatever carries it (main TCP link, second link, UDP, multicast), starts with
// a 32-bit header word, little endian:
//
//   bits 24-31  protocol version, always 1 (anything else is dropped)
//   bits 20-23  delivery class 0..3: 0 and 1 are handled at once on the receiving socket's
//               thread, 2 and 3 on the user-interface thread; relayed class-3 messages are
//               never passed on to the multicast group
//   bits 16-19  kind: 1 server command, 2 relayed to one member, 3 relayed to a group,
//               4 peer command (member to member)
//   bits  8-15  command code within its kind
//   bits  0-7   sub-code: a variant, or in server replies a status
//
// Direct header, 8 bytes (peer commands sent straight to a member or the group, and the server
// commands that name their sender: logout, heartbeat, second link):
//
//   0  u32  header word
//   4  u32  sender's member id
//
// Relay header, 20 bytes, for a message the server passes on; the receiver gets it intact:
//
//   0  u32  relay word 0x01220000 (kind 2, to one member) or 0x01230000 (kind 3, to a group)
//   4  u32  target: member id (kind 2) or group id (kind 3; 0xFFFFFFFD = the whole classroom)
//   8  u32  sender's member id
//  12  u32  inner header word: the peer command (kind 4) or server command (kind 1) carried;
//           its delivery class governs delivery
//  16  u32  sender's member id again
//  20  ...  payload of the inner command
//
// Where the body handed to the command handlers starts:
//
//   kind 1                      offset 4 (after the word)
//   kind 4                      offset 4: body = sender id, then the command's payload
//   kind 2/3 carrying kind 4    offset 16: body = second sender id, then the payload
//   kind 2/3 carrying kind 1    offset 16
//
// So a peer command's body always begins with the sender's member id.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "base/BaseTypes.h"

class ByteWriter;

// The header word of a message (see above).
using COMMAND_WORD = DWORD;

inline constexpr BYTE kProtocolVersion = 1;

// Message kinds (bits 16-19).
inline constexpr BYTE kKindServerCommand = 1;
inline constexpr BYTE kKindRelayToUser = 2;
inline constexpr BYTE kKindRelayToGroup = 3;
inline constexpr BYTE kKindPeerCommand = 4;

// Delivery classes (bits 20-23) that the senders use.
inline constexpr BYTE kClassImmediate = 0;
inline constexpr BYTE kClassUrgent = 1;
inline constexpr BYTE kClassQueued = 2;
inline constexpr BYTE kClassQueuedNoLanRelay = 3;

inline constexpr std::size_t kHeaderWordSize = 4;
inline constexpr std::size_t kDirectHeaderSize = 8;
inline constexpr std::size_t kRelayHeaderSize = 20;
inline constexpr std::size_t kRelayTargetOffset = 4;
inline constexpr std::size_t kRelaySenderOffset = 8;
inline constexpr std::size_t kRelayInnerWordOffset = 12;
inline constexpr std::size_t kRelayBodyOffset = 16;  // the second sender id

inline constexpr DWORD kRelayWordToUser = 0x01220000;
inline constexpr DWORD kRelayWordToGroup = 0x01230000;

// Relay targets and member ids with a meaning of their own.
inline constexpr DWORD kGroupWholeClass = 0xFFFFFFFD;  // −3
inline constexpr DWORD kGroupKick = 5;                 // temporary group for sending members out
inline constexpr DWORD kGroupRemoteControl = 6;        // temporary group for remote control
inline constexpr DWORD kServerUserId = 0;              // the server, on the UDP side
inline constexpr DWORD kReplayedSenderId = 0;          // a record replayed from a recording
inline constexpr DWORD kCastComputerId = 0xFFFFFFFF;   // the assistant's cast computer

// A feature's own group: (own member id << 24) | 3.
constexpr DWORD FeatureGroupId(DWORD myId) {
    return (myId << 24) | 3;
}

constexpr BYTE WordVersion(COMMAND_WORD w) {
    return static_cast<BYTE>(w >> 24);
}
constexpr BYTE WordClass(COMMAND_WORD w) {
    return static_cast<BYTE>((w >> 20) & 0x0F);
}
constexpr BYTE WordKind(COMMAND_WORD w) {
    return static_cast<BYTE>((w >> 16) & 0x0F);
}
constexpr BYTE WordCommand(COMMAND_WORD w) {
    return static_cast<BYTE>(w >> 8);
}
constexpr BYTE WordSubCode(COMMAND_WORD w) {
    return static_cast<BYTE>(w);
}

constexpr COMMAND_WORD MakeCommandWord(BYTE deliveryClass, BYTE kind, BYTE command, BYTE subCode) {
    return (static_cast<DWORD>(kProtocolVersion) << 24) |
           (static_cast<DWORD>(deliveryClass & 0x0F) << 20) |
           (static_cast<DWORD>(kind & 0x0F) << 16) | (static_cast<DWORD>(command) << 8) | subCode;
}

// A server command as the client sends it: class 2 unless the command's table says 3.
constexpr COMMAND_WORD MakeServerWord(BYTE command, BYTE subCode = 0,
                                      BYTE deliveryClass = kClassQueued) {
    return MakeCommandWord(deliveryClass, kKindServerCommand, command, subCode);
}

constexpr COMMAND_WORD MakePeerWord(BYTE command, BYTE subCode, BYTE deliveryClass) {
    return MakeCommandWord(deliveryClass, kKindPeerCommand, command, subCode);
}

// Classes 0 and 1 are handled on the receiving thread; the others are queued for the
// user-interface thread.
constexpr bool IsImmediateClass(BYTE deliveryClass) {
    return deliveryClass <= kClassUrgent;
}

// Headers as bytes, ready to be copied in front of a payload.
std::array<BYTE, kDirectHeaderSize> MakeDirectHeader(COMMAND_WORD word, DWORD senderId);
std::array<BYTE, kRelayHeaderSize> MakeRelayHeader(DWORD relayWord, DWORD target, DWORD senderId,
                                                   COMMAND_WORD innerWord);

// The builders the senders use: append a header to a message being built.
void AppendCommandHeader(ByteWriter& out, COMMAND_WORD word, DWORD myId);
void AppendRelayHeaderToUser(ByteWriter& out, DWORD targetId, COMMAND_WORD innerWord, DWORD myId);
void AppendRelayHeaderToGroup(ByteWriter& out, DWORD groupId, COMMAND_WORD innerWord, DWORD myId);

// A received message after the reading rules: which handler gets it, with which body.
struct RoutedMessage {
    COMMAND_WORD word = 0;         // the header word as received
    COMMAND_WORD routingWord = 0;  // the word that governs delivery: the inner word when relayed
    bool relayed = false;          // kinds 2 and 3
    DWORD relayTarget = 0;         // relayed: member or group id
    DWORD relaySender = 0;         // relayed: the sender id at offset 8
    // The body as handed on (see the table above).
    std::span<const BYTE> body;
    // Peer commands: the sender id at the start of the body and the payload after it.
    // Server commands: senderId 0 and payload == body.
    DWORD senderId = 0;
    std::span<const BYTE> payload;

    bool IsPeerCommand() const { return WordKind(routingWord) == kKindPeerCommand; }
    bool IsServerCommand() const { return WordKind(routingWord) == kKindServerCommand; }
    BYTE DeliveryClass() const { return WordClass(routingWord); }
    BYTE Command() const { return WordCommand(routingWord); }
    BYTE SubCode() const { return WordSubCode(routingWord); }
    bool IsImmediate() const { return IsImmediateClass(DeliveryClass()); }
    // A member that relays class data to its LAN passes a message on to the multicast group
    // only when it was relayed to a group and its inner class is not 3.
    bool MayRelayToLan() const {
        return WordKind(word) == kKindRelayToGroup && DeliveryClass() != kClassQueuedNoLanRelay;
    }
};

// Applies the reading rules to one received message. Dropped (nullopt): shorter than its
// header word; a version byte other than 1 (outer or inner); a kind other than 1 to 4; a
// relayed message shorter than the 20-byte relay header or carrying anything but kinds 1 and
// 4; a peer command without the sender id its body starts with. The returned spans point into
// message.
std::optional<RoutedMessage> RouteMessage(std::span<const BYTE> message);
