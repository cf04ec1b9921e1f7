// What the player reads of a class broadcast: the header rules of one received message, the
// class list (server command 29) and the class information (server command 37) announced on
// the search group, and the check of a video frame body before it is queued. No Qt.
//
// Class list body (after the header word): u32 n, then n packed 75-byte entries:
//   0 u32 class id, 4 char[32] classroom name, 36 char[32] teacher name, 68 u8 flag,
//   69 u32 group address (network order), 73 u16 group port (network order)
// Class information body (sub-code of the word = announcement generation):
//   0 u32 class id, 4 u32 group address, 8 u32 group port (network order), 12 char[32]
//   classroom name, 44 char[32] teacher name, 76 u32 open flag (non-zero: anyone may watch),
//   80 u32 n (closed classes), 84 + 36 i: u32 host id, char[32] user name of an admitted pair
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/BaseTypes.h"
#include "protocol/ProtocolHeaders.h"

namespace live {

inline constexpr BYTE kCmdClassList = 29;
inline constexpr BYTE kCmdClassInformation = 37;
inline constexpr std::size_t kNameBytes = 32;
inline constexpr std::size_t kClassListEntryBytes = 75;
inline constexpr std::size_t kClassInfoOpenFlagOffset = 76;
inline constexpr std::size_t kClassInfoCountOffset = 80;
inline constexpr std::size_t kClassInfoPairsOffset = 84;
inline constexpr std::size_t kAdmittedPairBytes = 36;
// At most this many classes are read from one class list and kept in the player's list: an
// announcement cannot grow the list without bound.
inline constexpr std::size_t kMaxClasses = 1024;

// One announced class as the player lists it.
struct PLAYER_CLASS_ENTRY {
    char classroomName[kNameBytes] = {};
    char teacherName[kNameBytes] = {};
    DWORD groupAddress = 0;  // network order, as announced
    DWORD classId = 0;
    DWORD flag = 0;
    DWORD groupPort = 0;  // network order, as announced
};

// The entries of a class list body that lie whole inside it, at most kMaxClasses.
std::vector<PLAYER_CLASS_ENTRY> ParseClassList(std::span<const BYTE> body);

struct ClassInformation {
    PLAYER_CLASS_ENTRY entry;  // flag 0
    bool open = false;
    // Closed classes: the admitted (host id, user name) pairs that lie whole inside the body
    // (84 + 36 n ≤ length; pairs beyond are not read).
    std::vector<std::pair<DWORD, std::string>> admitted;
};

// nullopt when the body is shorter than the fields up to the open flag (80 bytes).
std::optional<ClassInformation> ParseClassInformation(std::span<const BYTE> body);

// Whether this computer may list the class: open, or one admitted pair with host id = hostId
// and the user name equal (case-sensitive) to userName.
bool Admits(const ClassInformation& info, DWORD hostId, std::string_view userName);

// One received message after the player's header rules.
struct LivePacket {
    enum class Kind { kControl, kData };
    Kind kind = Kind::kControl;
    COMMAND_WORD word = 0;  // the server command's word, or the peer command's (inner) word
    // Control: the body after the word. Data: the sender id and the payload after it.
    std::span<const BYTE> body;
    DWORD sourceId = 0;          // data only
    std::span<const BYTE> data;  // data only: the payload after the sender id
    BYTE DeliveryClass() const { return WordClass(word); }
    BYTE Command() const { return WordCommand(word); }
    BYTE SubCode() const { return WordSubCode(word); }
    // The record message's wParam: channel byte (sub-code) << 16 | track code (command).
    DWORD RecordParam() const { return (static_cast<DWORD>(SubCode()) << 16) | Command(); }
    // Whether it is taken on the receive thread: video and voice, which keep their timing
    // there as the replay's do (the record sink's thread rule). The command decides, never the
    // delivery class the sender wrote; the rest goes to the interface thread.
    bool OnReceiveThread() const {
        return kind == Kind::kData && (Command() == 2 || Command() == 3);
    }
};

// Dropped (nullopt): shorter than 4 bytes, version other than 1, kinds other than a server
// command (1), a relay to a group carrying a peer command (3) or a peer command (4); a relay
// shorter than its 20-byte header or a peer command shorter than its 8-byte header (the
// sender id is never read beyond the message).
std::optional<LivePacket> ClassifyLivePacket(std::span<const BYTE> message);

// A video frame body as the player's video window takes it: at least the 5-byte head, a
// picture of 1 … 4096 × 1 … 4096.
inline constexpr std::size_t kVideoHeadBytes = 5;
inline constexpr int kMaxVideoSide = 4096;
struct VideoFrameHead {
    int codec = 0;
    int width = 0;
    int height = 0;
};
std::optional<VideoFrameHead> ReadVideoFrameHead(std::span<const BYTE> body);

}  // namespace live
