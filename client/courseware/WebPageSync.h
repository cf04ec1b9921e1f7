// The courseware page change: the body of peer command 6 and of "WEBR" course records.
//
// WEB_PAGE_SYNC, 769 bytes:
//
//     0    u8         variant, always 0 (a body with another first byte is ignored)
//     1    256 bytes  page: URL of the top document
//   257    256 bytes  frame page: URL of the document that has just finished loading
//   513    256 bytes  target frame: name of the frame showing the frame page, or empty
//
// Each text field is NUL-terminated and zero-padded. On the wire the body follows a relay
// header with the inner word 0x01240600 (class 2, peer command 6): to the whole class for a
// page change, to one member for the page of a member who has just joined (789 bytes in all).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

inline constexpr BYTE kPageSyncCommand = 6;
inline constexpr COMMAND_WORD kPageSyncWord = MakePeerWord(kPageSyncCommand, 0, kClassQueued);
inline constexpr std::size_t kPageSyncFieldSize = 256;
// A text longer than this does not fit a field with its terminator.
inline constexpr std::size_t kPageSyncMaxText = kPageSyncFieldSize - 1;
inline constexpr std::size_t kWebPageSyncSize = 1 + 3 * kPageSyncFieldSize;
inline constexpr std::size_t kPageSyncMessageSize = kRelayHeaderSize + kWebPageSyncSize;
// The record type of page changes in a course recording.
inline constexpr char kWebRecordType[] = "WEBR";

struct WEB_PAGE_SYNC {
    std::string page;
    std::string framePage;
    std::string targetFrame;

    bool operator==(const WEB_PAGE_SYNC&) const = default;
};

// The 769-byte body; nullopt when a text does not fit its field (a cut URL names another page,
// so such a change is not sent at all).
std::optional<std::array<BYTE, kWebPageSyncSize>> EncodeWebPageSync(const WEB_PAGE_SYNC& sync);

// A received body: nullopt when it is shorter than 769 bytes or its variant is not 0. Each
// field is read within its 256 bytes, up to its first NUL and at most 255 bytes (an
// unterminated field is cut at a character boundary); bytes after the body are ignored.
std::optional<WEB_PAGE_SYNC> DecodeWebPageSync(std::span<const BYTE> body);

// The whole message, relay header and body, to the class (group −3) or to one member.
std::optional<std::vector<BYTE>> BuildPageSyncToClass(DWORD myId, const WEB_PAGE_SYNC& sync);
std::optional<std::vector<BYTE>> BuildPageSyncToUser(DWORD myId, DWORD userId,
                                                     const WEB_PAGE_SYNC& sync);
